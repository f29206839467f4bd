// Started by BlasKernelsTest: does what the application does first, then prints the kernels
// OpenBLAS chose and whether the environment still pins them.
#include "embeddings/array/BlasKernels.h"

#include <cstdio>
#include <cstdlib>

int main(int, char* argv[])
{
    vx::embeddings::restartWithoutNarrowerBlasPin(argv);
    const char* pinned = std::getenv("OPENBLAS_CORETYPE");
    std::printf("%s %s\n", vx::embeddings::blasKernelName().c_str(), pinned ? pinned : "-");
    return 0;
}
