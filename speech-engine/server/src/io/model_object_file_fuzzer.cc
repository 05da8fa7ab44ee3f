// Fuzzes the readers of the recognition library's model objects that
// start-up reads from their own files: the first byte selects the object
// (its value modulo the number of readers), the rest is the file, whose
// "\0B" header selects binary mode as KaldiFileStream tells it.
#include <cstddef>
#include <cstdint>
#include <istream>

#include "base/kaldi-fuzz-util.h"
#include "gmm/diag-gmm.h"
#include "hmm/transition-model.h"
#include "ivector/ivector-extractor.h"
#include "lm/const-arpa-lm.h"
#include "tree/context-dep.h"

namespace {

const kaldi::FuzzReader kReaders[] = {
    kaldi::ReadFuzzedObject<kaldi::DiagGmm>,
    kaldi::ReadFuzzedObject<kaldi::IvectorExtractor>,
    kaldi::ReadFuzzedObject<kaldi::TransitionModel>,
    kaldi::ReadFuzzedObject<kaldi::ContextDependency>,
    kaldi::ReadFuzzedObject<kaldi::ConstArpaLm>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  kaldi::ReadFuzzedModelFile(data, size, kReaders);
  return 0;
}
