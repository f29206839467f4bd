#pragma once

// OpenBLAS chooses its kernels for the processor once, when the process loads it, unless the
// environment pins them (OPENBLAS_CORETYPE), as some set up for older OpenBLAS builds. A pin
// to kernels for fewer vector instructions than the processor has only slows the products.

#include <string>
#include <string_view>

namespace vx::embeddings {

// The kernels OpenBLAS uses in this process ("Haswell", "Cooperlake", ...).
std::string blasKernelName();

// Whether an OPENBLAS_CORETYPE value names kernels for fewer vector instructions than this
// processor has (Haswell's on a processor with AVX-512). Names OpenBLAS does not know are not.
bool isNarrowerBlasPin(std::string_view coreType);

// For the first line of main: when the environment pins narrower kernels, starts this program
// again without the pin (same process, arguments and other variables). Returns when there is
// nothing to do, or when starting again failed (the program then runs on with the pin).
void restartWithoutNarrowerBlasPin(char* argv[]);

} // namespace vx::embeddings
