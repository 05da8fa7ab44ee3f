// Options and shared, read-only information for decoding a simple network
// chunk by chunk (looped): context, chunk size, priors and the compiled
// computation.
#ifndef KALDI_NNET3_DECODABLE_SIMPLE_LOOPED_H_
#define KALDI_NNET3_DECODABLE_SIMPLE_LOOPED_H_

#include "matrix/kaldi-vector.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/nnet-computation.h"

namespace kaldi {
namespace nnet3 {

struct NnetSimpleLoopedComputationOptions {
  int32 extra_left_context_initial = 0;
  int32 frame_subsampling_factor = 1;
  int32 frames_per_chunk = 24;
  BaseFloat acoustic_scale = 0.1f;
  bool debug_computation = false;
  NnetComputeOptions compute_config;

  // Raises an error unless the extra left context is >= 0 and the
  // subsampling factor, the chunk size and the acoustic scale are > 0.
  void Check() const;
};

// Built once per model and shared by every decodable.
class DecodableNnetSimpleLoopedInfo {
 public:
  // Changes the network: each component node's first
  // "ReplaceIndex(X, t, 0)" becomes "Round(X, C)", so that frame t reads
  // the i-vector of time floor(t / C) C. Both arguments must outlive this.
  // Switches the process's BLAS to one thread.
  DecodableNnetSimpleLoopedInfo(const NnetSimpleLoopedComputationOptions &opts, AmNnetSimple *nnet);
  DecodableNnetSimpleLoopedInfo(const NnetSimpleLoopedComputationOptions &opts,
                                const Vector<BaseFloat> &priors, Nnet *nnet);

  NnetSimpleLoopedComputationOptions opts;
  const Nnet &nnet;
  Vector<BaseFloat> log_priors;  // empty when there are no priors
  bool has_ivectors;
  int32 frames_left_context;   // L: model left context + extra initial context
  int32 frames_right_context;  // R
  int32 frames_per_chunk;      // C: a multiple of the subsampling factor
  int32 output_dim;
  NnetComputation computation;

 private:
  void Init(const Vector<BaseFloat> &priors, Nnet *nnet);
};

// Replaces, in each component-node line, the first "ReplaceIndex(X, t, 0)"
// by "Round(X, period)". Raises an error for a ReplaceIndex of another form.
void ModifyNnetIvectorPeriod(int32 ivector_period, Nnet *nnet);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_DECODABLE_SIMPLE_LOOPED_H_
