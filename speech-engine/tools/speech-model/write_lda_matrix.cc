#include <cmath>

#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// An affine transform of the spliced features: lda_dim rows, the spliced
// dimension plus one offset column.
void WriteLdaMatrix(const SpeechModelSpec &spec, const WriteOptions &options) {
  kaldi::int32 spliced = spec.mfcc_dim * (2 * spec.splice_context + 1);
  kaldi::Matrix<double> transform(spec.lda_dim, spliced + 1);
  FillGaussian(11, 1.0 / std::sqrt(static_cast<double>(spliced)), &transform);
  WriteLibraryObject(kaldi::Matrix<kaldi::BaseFloat>(transform), options.root,
                     "export/ivector_extractor/final.mat", options.binary);
}

}  // namespace speech_model
