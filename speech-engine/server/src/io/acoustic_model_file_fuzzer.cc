// Fuzzes the reading of final.mdl as start-up does it: the transition model
// and then the network from the same stream, the network readied for looped
// decoding and its looped computation compiled. The first byte selects
// whether the file starts with the transition model (even) or holds the
// network alone (odd); the rest is the file, whose "\0B" header selects
// binary mode.
#include <cstddef>
#include <cstdint>
#include <istream>

#include "base/kaldi-fuzz-util.h"
#include "hmm/transition-model.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  kaldi::ReadFuzzedModelFile(data, size, [](std::uint8_t selector, std::istream &is, bool binary) {
    if (selector % 2 == 0) {
      kaldi::TransitionModel transition_model;
      transition_model.Read(is, binary);
    }
    kaldi::nnet3::AmNnetSimple acoustic_model;
    acoustic_model.Read(is, binary);
    kaldi::nnet3::PrepareForLoopedDecoding(&acoustic_model.GetNnet());
    kaldi::nnet3::NnetSimpleLoopedComputationOptions options;
    options.frame_subsampling_factor = 3;
    options.acoustic_scale = 1.0;
    kaldi::nnet3::DecodableNnetSimpleLoopedInfo info(options, &acoustic_model);
  });
  return 0;
}
