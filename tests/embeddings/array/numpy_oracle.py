# Runs a test's numpy script: reads the inputs from a safetensors file (parsed here, not by the
# code under test), runs the script with `inputs` and an empty `outputs` dict, and writes the
# outputs (float64 results rounded to float32) as safetensors.
#   python3 numpy_oracle.py inputs.safetensors outputs.safetensors script.py
import json
import struct
import sys

import numpy as np

TYPES = {"F32": np.float32, "F16": np.float16, "I32": np.int32, "U32": np.uint32, "BOOL": np.bool_}
NAMES = {np.dtype(np.float32): "F32", np.dtype(np.int32): "I32", np.dtype(np.uint32): "U32",
         np.dtype(np.bool_): "BOOL"}


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + length])
    base = 8 + length
    arrays = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        raw = data[base + begin:base + end]
        if info["dtype"] == "BF16":
            values = (np.frombuffer(raw, np.uint16).astype(np.uint32) << 16).view(np.float32)
        else:
            values = np.frombuffer(raw, TYPES[info["dtype"]])
        arrays[name] = values.reshape(info["shape"]).copy()
    return arrays


def save(path, arrays):
    header = {}
    blobs = []
    offset = 0
    for name, value in arrays.items():
        value = np.asarray(value)
        if value.dtype in (np.float64, np.float16):
            value = value.astype(np.float32)
        if value.dtype == np.int64:
            value = value.astype(np.int32)
        value = np.ascontiguousarray(value)
        blob = value.tobytes()
        header[name] = {"dtype": NAMES[value.dtype], "shape": list(value.shape),
                        "data_offsets": [offset, offset + len(blob)]}
        offset += len(blob)
        blobs.append(blob)
    text = json.dumps(header).encode()
    text += b" " * ((8 - len(text) % 8) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for blob in blobs:
            f.write(blob)


inputs = load(sys.argv[1])
outputs = {}
with open(sys.argv[3]) as script:
    exec(compile(script.read(), "script", "exec"))
save(sys.argv[2], outputs)
