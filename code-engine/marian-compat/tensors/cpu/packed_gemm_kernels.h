#pragma once

#include "tensors/cpu/packed_gemm.h"

namespace marian {
namespace cpu {

// c[m, n] = a[m, k] · W + bias for W packed [k, n]; rows of a are k floats
// apart, rows of c n floats apart, bias has n values or is null. Both
// kernels sum each element over k in order; the AVX2 one with fused
// multiply-adds.
void multiplyPackedAvx2(const float* a, int m, const PackedMatrix& w, const float* bias, float* c);
void multiplyPackedPortable(const float* a, int m, const PackedMatrix& w, const float* bias,
                            float* c);

// True when the CPU runs the AVX2 kernel.
bool cpuHasAvx2Fma();

}  // namespace cpu
}  // namespace marian
