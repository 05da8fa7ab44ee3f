/*
 * Loads reference data from disk for tests, either as raw bytes, as a matrix or vector, or as a
 * complete acoustic model. The model path goes from the file's bytes to the part holding the
 * network, then through parsing and decoding preparation. A file that cannot be opened raises an
 * error.
 */
#include "nnet3/nnet-test-utils.h"

#include <fstream>
#include <sstream>

#include "nnet3/nnet-utils.h"

namespace kaldi {
namespace nnet3 {

std::string KaldiGeneratedPath(const std::string &relative) {
  return std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/" + relative;
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) KALDI_ERR << "Cannot open " << path;
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string RealModelNnetBytes() {
  const std::string all = ReadFileBytes(KaldiGeneratedPath("model/export/final.mdl"));
  // The marker itself stays in the result, because the model reader starts from it.
  const size_t begin = all.find("<Nnet3> ");
  if (begin == std::string::npos) KALDI_ERR << "final.mdl holds no network";
  return all.substr(begin);
}

void ReadRealDecodingModel(AmNnetSimple *am_nnet) {
  std::istringstream is(RealModelNnetBytes());
  // Parsing starts at the network marker, so binary mode is stated explicitly.
  am_nnet->Read(is, true);
  PrepareForLoopedDecoding(&am_nnet->GetNnet());
}

Matrix<BaseFloat> ReadTextArchiveMatrix(const std::string &path, bool has_key) {
  std::ifstream is(path);
  if (!is) KALDI_ERR << "Cannot open " << path;
  std::string key;
  // Consumes the key up to the whitespace, leaving the stream just before the matrix.
  if (has_key) is >> key;
  Matrix<BaseFloat> matrix;
  matrix.Read(is, false);
  return matrix;
}

Vector<BaseFloat> ReadTextArchiveVector(const std::string &path) {
  std::ifstream is(path);
  if (!is) KALDI_ERR << "Cannot open " << path;
  std::string key;
  is >> key;
  Vector<BaseFloat> vector;
  vector.Read(is, false);
  return vector;
}

}  // namespace nnet3
}  // namespace kaldi
