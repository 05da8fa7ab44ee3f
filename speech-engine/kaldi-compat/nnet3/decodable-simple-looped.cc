/*
 * Prepares what looped, chunk-by-chunk decoding shares: log priors, context sizes, the chunk
 * length and the compiled computation. Both constructors feed Init, which checks the options
 * first, rewrites the caller's network if it takes i-vectors, and compiles last. The nnet member
 * refers to that same network, so it shows the rewritten form.
 */
#include "nnet3/decodable-simple-looped.h"

#include <cmath>
#include <numeric>

#include "matrix/kaldi-blas.h"

#include "nnet3/nnet-utils.h"

namespace kaldi {
namespace nnet3 {

void NnetSimpleLoopedComputationOptions::Check() const {
  if (extra_left_context_initial < 0 || frame_subsampling_factor <= 0 || frames_per_chunk <= 0 ||
      acoustic_scale <= 0)
    KALDI_ERR << "Bad looped computation options: extra-left-context-initial "
              << extra_left_context_initial << ", frame-subsampling-factor "
              << frame_subsampling_factor << ", frames-per-chunk " << frames_per_chunk
              << ", acoustic-scale " << acoustic_scale;
}

DecodableNnetSimpleLoopedInfo::DecodableNnetSimpleLoopedInfo(
    const NnetSimpleLoopedComputationOptions &options, AmNnetSimple *am_nnet)
    : opts(options), nnet(am_nnet->GetNnet()) {
  Init(am_nnet->Priors(), &am_nnet->GetNnet());
}

DecodableNnetSimpleLoopedInfo::DecodableNnetSimpleLoopedInfo(
    const NnetSimpleLoopedComputationOptions &options, const Vector<BaseFloat> &priors,
    Nnet *network)
    : opts(options), nnet(*network) {
  Init(priors, network);
}

void DecodableNnetSimpleLoopedInfo::Init(const Vector<BaseFloat> &priors, Nnet *network) {
  opts.Check();
  // Chunk-sized products are far too small to gain from BLAS threads, which
  // only spin; streams decoded concurrently bring their own parallelism.
  openblas_set_num_threads(1);
  log_priors = priors;
  for (int32 i = 0; i < log_priors.Dim(); i++) log_priors(i) = std::log(log_priors(i));
  if (!IsSimpleNnet(*network)) KALDI_ERR << "The network is not a simple network";
  has_ivectors = network->InputDim("ivector") > 0;
  int32 left, right;
  ComputeSimpleNnetContext(*network, &left, &right);
  frames_left_context = left + opts.extra_left_context_initial;
  frames_right_context = right;
  // A chunk must hold whole subsampling steps and whole periods of the network, so its length is
  // rounded up to a common multiple. With factor 3 and modulus 2 the multiple is 6, and 20 frames
  // become (20 + 5) / 6 * 6 = 24.
  const int32 multiple = std::lcm(opts.frame_subsampling_factor, network->Modulus());
  frames_per_chunk = (opts.frames_per_chunk + multiple - 1) / multiple * multiple;
  output_dim = network->OutputDim("output");
  // This has to precede compilation, which reads the network, and it uses the rounded chunk length
  // so that one i-vector period spans exactly one chunk.
  if (has_ivectors) ModifyNnetIvectorPeriod(frames_per_chunk, network);
  CompileLooped(*network, frames_per_chunk, opts.frame_subsampling_factor, frames_left_context,
                frames_right_context, has_ivectors ? frames_per_chunk : 0, &computation);
}

void ModifyNnetIvectorPeriod(int32 ivector_period, Nnet *nnet) {
  // Changed lines are collected and applied together after the loop, so the network is not
  // modified while its nodes are being walked.
  std::vector<std::string> changed;
  for (int32 n = 0; n < nnet->NumNodes(); n++) {
    if (!nnet->IsComponentNode(n)) continue;
    std::string line = nnet->ConfigLine(n);
    const size_t begin = line.find("ReplaceIndex(");
    if (begin == std::string::npos) continue;
    const std::string tail = ", t, 0)";
    const size_t end = line.find(tail, begin);
    if (end == std::string::npos) KALDI_ERR << "Unexpected ReplaceIndex in network line: " << line;
    // The text between the opening parenthesis and the tail is X. With period 24,
    // "ReplaceIndex(ivector, t, 0)" becomes "Round(ivector, 24)", and the rest of the line is
    // kept. An existing Round is not updated by a later call with another period.
    const size_t arg = begin + std::string("ReplaceIndex(").size();
    line = line.substr(0, begin) + "Round(" + line.substr(arg, end - arg) + ", " +
           std::to_string(ivector_period) + ")" + line.substr(end + tail.size());
    changed.push_back(line);
  }
  nnet->ReadConfig(changed);
}

}  // namespace nnet3
}  // namespace kaldi
