// The lanes for the AVX-512 foundation, built with its flags (CMakeLists.txt).
#include "render/orbits_kernel.h"

OrbitKernel OrbitKernelAvx512() { return OrbitKernel{kSet, kLanes, Follow}; }
