/*
 * Builds an i-vector extractor with one projection and one inverse covariance per Gaussian and
 * writes it to final.ie.
 */
#include "ivector/ivector-extractor.h"
#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

// Random projections whose first column carries the prior offset's scale,
// and well-conditioned inverse covariances.
void WriteIvectorExtractor(const SpeechModelSpec &spec, const WriteOptions &options) {
  kaldi::Vector<double> w_vec(spec.num_gauss);
  w_vec.Set(1.0 / spec.num_gauss);
  std::vector<kaldi::Matrix<double>> M;
  std::vector<kaldi::SpMatrix<double>> sigma_inv;
  for (kaldi::int32 i = 0; i < spec.num_gauss; i++) {
    kaldi::Matrix<double> projection(spec.lda_dim, spec.ivector_dim);
    FillGaussian(100 + i, 0.1, &projection);
    // The prior mean of the i-vector is the offset in dimension 0, so this column gets multiplied
    // by it again: with offset 100, an entry of 0.1 becomes 0.001 and still adds 0.1 to the
    // Gaussian's mean.
    for (kaldi::int32 d = 0; d < spec.lda_dim; d++) projection(d, 0) /= spec.ivector_prior_offset;
    M.push_back(projection);
    kaldi::Matrix<double> A(spec.lda_dim, spec.lda_dim);
    FillGaussian(200 + i, 0.3, &A);
    kaldi::SpMatrix<double> s(spec.lda_dim);
    s.AddMat2(1.0, A, kaldi::kNoTrans, 0.0);
    // A times its transpose may be singular; adding the identity lifts the eigenvalues to at least
    // 1.
    s.AddToDiag(1.0);
    sigma_inv.push_back(s);
  }
  kaldi::IvectorExtractor extractor;
  extractor.SetParameters(w_vec, M, sigma_inv, spec.ivector_prior_offset);
  WriteLibraryObject(extractor, options.root, "export/ivector_extractor/final.ie", options.binary);
}

}  // namespace speech_model
