// The lanes for the x86-64 baseline (SSE2), built with its flags (CMakeLists.txt).
#include "render/orbits_kernel.h"

OrbitKernel OrbitKernelSse2() { return OrbitKernel{kSet, kLanes, Follow}; }
