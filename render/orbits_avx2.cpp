// The lanes for AVX2, built with its flags (CMakeLists.txt).
#include "render/orbits_kernel.h"

OrbitKernel OrbitKernelAvx2() { return OrbitKernel{kSet, kLanes, Follow}; }
