#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// Row 0: feature sums and the frame count; row 1: sums of squares and 0.
void WriteGlobalCmvnStats(const SpeechModelSpec &spec, const WriteOptions &options) {
  const double count = 1000.0;
  kaldi::Matrix<double> means(1, spec.mfcc_dim);
  FillGaussian(12, 1.0, &means);
  kaldi::Matrix<double> stats(2, spec.mfcc_dim + 1);
  for (kaldi::int32 d = 0; d < spec.mfcc_dim; d++) {
    stats(0, d) = count * means(0, d);
    stats(1, d) = count * (1.0 + means(0, d) * means(0, d));
  }
  stats(0, spec.mfcc_dim) = count;
  WriteLibraryObject(stats, options.root, "export/ivector_extractor/global_cmvn.stats", false);
}

}  // namespace speech_model
