// What the processor offers beyond the instruction set the program is built for, asked once at
// run time so kernels can choose a wider path.
#pragma once

// True when the processor and the system run AVX2 code; false on other architectures.
bool cpu_has_avx2();
