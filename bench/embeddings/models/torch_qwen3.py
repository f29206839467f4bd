# The Qwen3 architecture in torch, for the speed comparison of embeddings_models_bench: reads
# the benchmark's 4-bit weights and token ids from a safetensors file, dequantises the weights
# to float32 (then converts them to the configuration's "dtype", float32 or bfloat16), runs the
# forward pass "repeats" times after a short warm-up on the given number of threads, and prints
# the best time and the process's peak resident memory.
#   /usr/bin/python3 torch_qwen3.py weights.safetensors THREADS CONFIG_JSON
import json
import resource
import struct
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

TYPES = {"F32": np.float32, "I32": np.int32, "U32": np.uint32}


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
        arrays[name] = np.frombuffer(data[base + begin:base + end], TYPES[info["dtype"]]).reshape(info["shape"])
    return arrays


def dequantise(packed, scales, biases, group):
    rows = packed.shape[0]
    shifts = np.arange(8, dtype=np.uint32) * 4
    codes = ((packed[:, :, None] >> shifts) & 15).reshape(rows, -1).astype(np.float32)
    k = codes.shape[1]
    w = codes.reshape(rows, k // group, group) * scales[:, :, None] + biases[:, :, None]
    return torch.from_numpy(np.ascontiguousarray(w.reshape(rows, k)))


raw = load(sys.argv[1])
torch.set_num_threads(int(sys.argv[2]))
config = json.loads(sys.argv[3])
group = config["group_size"]
dtype = {"float32": torch.float32, "bfloat16": torch.bfloat16}[config.get("dtype", "float32")]
W = {}
for name, value in raw.items():
    if name.endswith(".scales") or name.endswith(".biases") or name == "input_ids":
        continue
    layer = name[:-len(".weight")]
    if layer + ".scales" in raw:
        W[name] = dequantise(value, raw[layer + ".scales"], raw[layer + ".biases"], group).to(dtype)
    else:
        W[name] = torch.from_numpy(value.copy()).to(dtype)
ids = torch.from_numpy(raw["input_ids"].astype(np.int64))
del raw

H, KV, D = config["heads"], config["kv_heads"], config["head_dim"]
eps, theta = config["eps"], config["theta"]


def rms(x, w):
    return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + eps) * w


def rope(x, cos, sin):
    a, b = x[..., :D // 2], x[..., D // 2:]
    return torch.cat([a * cos - b * sin, a * sin + b * cos], -1)


def forward(ids):
    B, L = ids.shape
    inv = theta ** (-torch.arange(0, D // 2, dtype=torch.float32) * 2.0 / D)
    angle = torch.arange(L, dtype=torch.float32)[:, None] * inv[None, :]
    cos, sin = angle.cos().to(dtype), angle.sin().to(dtype)
    causal = torch.full((L, L), float("-inf")).triu(1).to(dtype)
    x = F.embedding(ids, W["model.embed_tokens.weight"])
    for i in range(config["layers"]):
        p = "model.layers.%d." % i
        h = rms(x, W[p + "input_layernorm.weight"])
        q = rms(F.linear(h, W[p + "self_attn.q_proj.weight"]).view(B, L, H, D), W[p + "self_attn.q_norm.weight"])
        k = rms(F.linear(h, W[p + "self_attn.k_proj.weight"]).view(B, L, KV, D), W[p + "self_attn.k_norm.weight"])
        v = F.linear(h, W[p + "self_attn.v_proj.weight"]).view(B, L, KV, D).transpose(1, 2)
        q = rope(q.transpose(1, 2), cos, sin)
        k = rope(k.transpose(1, 2), cos, sin)
        k = k.repeat_interleave(H // KV, dim=1)
        v = v.repeat_interleave(H // KV, dim=1)
        scores = torch.softmax(q @ k.transpose(-1, -2) * D ** -0.5 + causal, dim=-1)
        o = (scores @ v).transpose(1, 2).reshape(B, L, H * D)
        x = x + F.linear(o, W[p + "self_attn.o_proj.weight"])
        h = rms(x, W[p + "post_attention_layernorm.weight"])
        x = x + F.linear(F.silu(F.linear(h, W[p + "mlp.gate_proj.weight"])) * F.linear(h, W[p + "mlp.up_proj.weight"]),
                         W[p + "mlp.down_proj.weight"])
    x = rms(x, W["model.norm.weight"])
    return F.normalize(x[:, -1], dim=-1)


with torch.inference_mode():
    forward(ids[:1, :16])
    best = None
    for _ in range(int(config.get("repeats", 1))):
        start = time.perf_counter()
        out = forward(ids)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print(json.dumps({"seconds": best, "rows": int(out.shape[0]), "peak_megabytes": peak}))
