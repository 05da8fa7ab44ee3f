// Fuzzes the readers of the matrix module and of the basic types: the first
// byte selects the object (its value modulo the number of readers), the rest
// is a model file whose "\0B" header selects binary mode.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/io-funcs.h"
#include "base/kaldi-fuzz-util.h"
#include "matrix/compressed-matrix.h"
#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"
#include "matrix/sp-matrix.h"
#include "matrix/tp-matrix.h"

namespace {

void ReadCompressed(std::istream &is, bool binary) {
  kaldi::CompressedMatrix compressed;
  compressed.Read(is, binary);
  kaldi::Matrix<float> matrix(compressed);
}

template <class Integer>
void ReadIntegers(std::istream &is, bool binary) {
  std::vector<Integer> values;
  kaldi::ReadIntegerVector(is, binary, &values);
}

void ReadIntegerPairs(std::istream &is, bool binary) {
  std::vector<std::pair<kaldi::int32, kaldi::int32> > pairs;
  kaldi::ReadIntegerPairVector(is, binary, &pairs);
}

void ReadTokens(std::istream &is, bool binary) {
  std::string token;
  kaldi::ReadToken(is, binary, &token);
  kaldi::ExpectToken(is, binary, "<Token>");
  float f;
  double d;
  kaldi::int32 i;
  bool b;
  kaldi::ReadBasicType(is, binary, &f);
  kaldi::ReadBasicType(is, binary, &d);
  kaldi::ReadBasicType(is, binary, &i);
  kaldi::ReadBasicType(is, binary, &b);
}

const kaldi::FuzzReader kReaders[] = {
    kaldi::ReadFuzzedObject<kaldi::Matrix<float> >,
    kaldi::ReadFuzzedObject<kaldi::Matrix<double> >,
    kaldi::ReadFuzzedObject<kaldi::Vector<float> >,
    kaldi::ReadFuzzedObject<kaldi::Vector<double> >,
    kaldi::ReadFuzzedObject<kaldi::SpMatrix<float> >,
    kaldi::ReadFuzzedObject<kaldi::SpMatrix<double> >,
    kaldi::ReadFuzzedObject<kaldi::TpMatrix<float> >,
    ReadCompressed,
    ReadIntegers<kaldi::int32>,
    ReadIntegers<kaldi::int8>,
    ReadIntegerPairs,
    ReadTokens,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  kaldi::ReadFuzzedModelFile(data, size, kReaders);
  return 0;
}
