// Random-weight TDNN-F chain networks of a given shape, written in the
// binary network format: for benchmarks, fixtures and reference checks.
#ifndef KALDI_NNET3_NNET_RANDOM_TDNNF_H_
#define KALDI_NNET3_NNET_RANDOM_TDNNF_H_

#include <ostream>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {
namespace nnet3 {

// The layer list: inputs "input" and "ivector", an LDA-like fixed affine
// over Append(input(t-1), input(t), input(t+1), ivector), a ReLU /
// batch-norm / dropout layer, one TDNN-F layer per stride (linear Tdnn
// with offsets (-s, 0), affine Tdnn with offsets (0, s), ReLU, batch-norm,
// dropout, bypass Sum(Scale(bypass_scale, previous), dropout)), a linear
// prefinal layer, the prefinal chain block and the output affine.
struct RandomTdnnfConfig {
  int32 input_dim = 40;
  int32 ivector_dim = 100;  // 0: no i-vector input
  int32 hidden_dim = 1536;
  int32 bottleneck_dim = 160;
  int32 prefinal_dim = 256;
  int32 num_pdfs = 6024;
  std::vector<int32> strides = {1, 1, 1, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  BaseFloat bypass_scale = 0.75f;
};

// Writes "<Nnet3>" ... "</Nnet3>" (binary, without the "\0B" header):
// Gaussian weights of deviation 1/sqrt(fan-in), small random biases, and
// batch-norm statistics with count 1000, random means and variances.
void WriteRandomTdnnf(const RandomTdnnfConfig &config, uint32 seed, std::ostream &os);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_RANDOM_TDNNF_H_
