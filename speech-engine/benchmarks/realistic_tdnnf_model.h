// A speech model directory of realistic size with a random-weight TDNN-F
// acoustic model, for benchmarks: 15 TDNN-F layers 1536 wide with 160-dim
// bottlenecks and 6000 outputs (scaled into a trained model's range) over
// 40 MFCC and 100 i-vector inputs. The other files are the fixture tool's
// realistic ones (a word-loop graph and bigram and trigram models over 150
// generated words, a 512-Gaussian i-vector extractor) and the test
// grapheme-to-phoneme model.
#ifndef SPEECH_ENGINE_BENCHMARKS_REALISTIC_TDNNF_MODEL_H_
#define SPEECH_ENGINE_BENCHMARKS_REALISTIC_TDNNF_MODEL_H_

#include <string>

namespace speech_load {

// Writes the directory under root (the value for SPEECH_ENGINE_MODELS).
// Raises a Kaldi error when a file cannot be written.
void WriteRealisticTdnnfModel(const std::string &root);

// The directory in the build tree, written by the first call when it is not
// there yet; later runs reuse it (delete it to write it again).
const std::string &RealisticTdnnfModelRoot();

}  // namespace speech_load

#endif  // SPEECH_ENGINE_BENCHMARKS_REALISTIC_TDNNF_MODEL_H_
