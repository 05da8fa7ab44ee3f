/*
 * Builds a diagonal Gaussian mixture over lda_dim features and writes it to final.dubm, in binary
 * or text form as the options say.
 */
#include "gmm/diag-gmm.h"
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// Equal weights, random means, unit variances.
void WriteDiagUbm(const SpeechModelSpec &spec, const WriteOptions &options) {
  kaldi::Vector<kaldi::BaseFloat> weights(spec.num_gauss);
  // With num_gauss 4 each weight is 0.25, so they sum to one.
  weights.Set(1.0 / spec.num_gauss);
  kaldi::Matrix<double> means(spec.num_gauss, spec.lda_dim);
  FillGaussian(13, 1.0, &means);
  kaldi::Matrix<kaldi::BaseFloat> vars(spec.num_gauss, spec.lda_dim);
  vars.Set(1.0);
  kaldi::DiagGmm ubm;
  ubm.SetParameters(weights, kaldi::Matrix<kaldi::BaseFloat>(means), vars);
  WriteLibraryObject(ubm, options.root, "export/ivector_extractor/final.dubm", options.binary);
}

}  // namespace speech_model
