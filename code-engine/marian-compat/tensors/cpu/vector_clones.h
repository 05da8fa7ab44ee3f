#pragma once

// Compiles a function twice, for AVX2 and for the baseline instruction set,
// and picks the clone the CPU runs when the program loads. Loops the
// compiler vectorizes then use eight-float registers where available; the
// arithmetic per element stays the same, so both clones give equal results.
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
