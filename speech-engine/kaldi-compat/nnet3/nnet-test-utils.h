// Helpers shared by the network tests: the real reference files.
#ifndef KALDI_NNET3_NNET_TEST_UTILS_H_
#define KALDI_NNET3_NNET_TEST_UTILS_H_

#include <string>

#include "matrix/kaldi-matrix.h"
#include "nnet3/am-nnet-simple.h"

namespace kaldi {
namespace nnet3 {

// Path of a file under the shared fixtures' kaldi-generated folder.
std::string KaldiGeneratedPath(const std::string &relative);

// The whole file as bytes.
std::string ReadFileBytes(const std::string &path);

// The bytes of the real model file from its network on (the transition
// model before it is skipped).
std::string RealModelNnetBytes();

// Reads the real acoustic model, then applies test modes and the affine and
// scale collapse as the speech engine does at start-up.
void ReadRealDecodingModel(AmNnetSimple *am_nnet);

// A matrix or vector from a text archive holding one entry ("key [ ... ]"),
// or from a plain text matrix when `has_key` is false.
Matrix<BaseFloat> ReadTextArchiveMatrix(const std::string &path, bool has_key = true);
Vector<BaseFloat> ReadTextArchiveVector(const std::string &path);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_TEST_UTILS_H_
