/*
 * Accumulates weighted frames into the linear and quadratic terms of a Gaussian posterior over the
 * i-vector and solves for its mean. The constructor puts the prior into both terms, AccStats adds
 * data and Scale fades it; these two then correct the prior's share to suit the new frame count.
 * GetIvector only reads the terms, and Write and Read carry the whole state as tagged fields in a
 * fixed order.
 */
#include "ivector/online-ivector-estimation-stats.h"

#include <algorithm>
#include <unordered_map>

#include "base/io-funcs.h"

namespace kaldi {

OnlineIvectorEstimationStats::OnlineIvectorEstimationStats(int32 ivector_dim,
                                                           BaseFloat prior_offset,
                                                           BaseFloat max_count)
    : prior_offset_(prior_offset),
      max_count_(max_count),
      num_frames_(0.0),
      quadratic_term_(ivector_dim),
      linear_term_(ivector_dim) {
  // The prior is a Gaussian of unit precision with mean [offset, 0, ...], hence the identity in
  // the quadratic term and the offset in element 0 of the linear one. With dimension 0 there is no
  // element 0 to write.
  if (ivector_dim != 0) {
    linear_term_(0) += prior_offset;
    quadratic_term_.AddToDiag(1.0);
  }
}

// Stays at 1 up to max_count and then grows linearly: with max_count 100, 50 frames give 1 and 250
// give 2.5. It divides by max_count_, so callers must rule out 0 first.
double OnlineIvectorEstimationStats::PriorScale(double num_frames) const {
  return std::max(num_frames, max_count_) / max_count_;
}

void OnlineIvectorEstimationStats::AccStats(
    const IvectorExtractor &extractor, const MatrixBase<BaseFloat> &features,
    const std::vector<std::vector<std::pair<int32, BaseFloat> > > &gauss_post) {
  KALDI_ASSERT(extractor.IvectorDim() == this->IvectorDim());
  KALDI_ASSERT(!extractor.IvectorDependentWeights());
  KALDI_ASSERT(static_cast<size_t>(features.NumRows()) == gauss_post.size());
  int32 feat_dim = features.NumCols(), num_frames = features.NumRows();
  KALDI_ASSERT(feat_dim == extractor.FeatDim());

  // Per Gaussian: the summed posterior and the posterior-weighted feature sum.
  std::unordered_map<int32, std::pair<BaseFloat, Vector<double> > > gauss_stats;
  Vector<double> feat(feat_dim);
  for (int32 t = 0; t < num_frames; t++) {
    feat.CopyFromVec(features.Row(t));
    for (const std::pair<int32, BaseFloat> &entry : gauss_post[t]) {
      KALDI_ASSERT(entry.first >= 0 && entry.first < extractor.NumGauss());
      // Grouping by Gaussian lets the matrix products below run once per Gaussian seen in the
      // batch instead of once per posterior entry. A new map entry starts with weight 0 and an
      // empty vector, which is sized on first use.
      std::pair<BaseFloat, Vector<double> > &stats = gauss_stats[entry.first];
      if (stats.second.Dim() == 0) stats.second.Resize(feat_dim);
      stats.first += entry.second;
      stats.second.AddVec(entry.second, feat);
    }
  }

  int32 ivector_dim = IvectorDim(), quadratic_dim = ivector_dim * (ivector_dim + 1) / 2;
  // A view of the quadratic term's packed storage, so adding a row of U, which has the same
  // layout, updates the matrix in place.
  SubVector<double> quadratic_term_vec(quadratic_term_.Data(), quadratic_dim);
  double tot_weight = 0.0;
  Vector<double> sigma_inv_x(feat_dim);
  for (const auto &entry : gauss_stats) {
    int32 g = entry.first;
    double weight = entry.second.first;
    tot_weight += weight;
    // L += M_g^T (Sigma_g^-1 x_g); Q += weight U_g.
    sigma_inv_x.AddSpVec(1.0, extractor.SigmaInv(g), entry.second.second, 0.0);
    linear_term_.AddMatVec(1.0, extractor.M(g), kTrans, sigma_inv_x, 1.0);
    SubVector<float> U_g(extractor.U(), g);
    quadratic_term_vec.AddVec(weight, U_g);
  }
  double old_num_frames = num_frames_, new_num_frames = num_frames_ + tot_weight;
  num_frames_ = new_num_frames;
  if (max_count_ != 0.0) {
    // The terms already hold the prior at its old scale, so only the difference is added. With
    // max_count 100, going from 80 to 150 frames moves the scale from 1 to 1.5 and adds 0.5 of the
    // prior.
    double prior_scale_change = PriorScale(new_num_frames) - PriorScale(old_num_frames);
    if (prior_scale_change != 0.0) {
      linear_term_(0) += prior_offset_ * prior_scale_change;
      quadratic_term_.AddToDiag(prior_scale_change);
    }
  }
}

void OnlineIvectorEstimationStats::GetIvector(int32 num_cg_iters,
                                              VectorBase<double> *ivector) const {
  KALDI_ASSERT(ivector != nullptr && ivector->Dim() == this->IvectorDim());
  if (num_frames_ > 0.0) {
    if ((*ivector)(0) == 0.0) (*ivector)(0) = prior_offset_;
    LinearCgdOptions opts;
    opts.max_iters = num_cg_iters;
    // Conjugate gradient needs a positive definite matrix; with non-negative posteriors the
    // prior's share on the diagonal ensures that.
    LinearCgd(opts, quadratic_term_, linear_term_, ivector);
  } else {
    ivector->SetZero();
    (*ivector)(0) = prior_offset_;
  }
}

void OnlineIvectorEstimationStats::Scale(double scale) {
  KALDI_ASSERT(scale >= 0.0 && scale <= 1.0);
  double old_num_frames = num_frames_;
  num_frames_ *= scale;
  quadratic_term_.Scale(scale);
  linear_term_.Scale(scale);
  // Restore the prior term to the weight it should have at the new count.
  double old_prior_scale = scale * (max_count_ == 0.0 ? 1.0 : PriorScale(old_num_frames)),
         new_prior_scale = max_count_ == 0.0 ? 1.0 : PriorScale(num_frames_),
         prior_scale_change = new_prior_scale - old_prior_scale;
  // Scaling the terms shrank the prior along with the data. With max_count 100, 200 frames and
  // scale 0.25, the prior falls from 2 to 0.5, the new count of 50 calls for 1, and 0.5 is put
  // back. A scale of 0 leaves the prior alone.
  if (prior_scale_change != 0.0) {
    linear_term_(0) += prior_offset_ * prior_scale_change;
    quadratic_term_.AddToDiag(prior_scale_change);
  }
}

void OnlineIvectorEstimationStats::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<OnlineIvectorEstimationStats>");
  WriteToken(os, binary, "<PriorOffset>");
  WriteBasicType(os, binary, prior_offset_);
  WriteToken(os, binary, "<MaxCount>");
  WriteBasicType(os, binary, max_count_);
  WriteToken(os, binary, "<NumFrames>");
  WriteBasicType(os, binary, num_frames_);
  WriteToken(os, binary, "<QuadraticTerm>");
  quadratic_term_.Write(os, binary);
  WriteToken(os, binary, "<LinearTerm>");
  linear_term_.Write(os, binary);
  WriteToken(os, binary, "</OnlineIvectorEstimationStats>");
}

void OnlineIvectorEstimationStats::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "<OnlineIvectorEstimationStats>");
  ExpectToken(is, binary, "<PriorOffset>");
  ReadBasicType(is, binary, &prior_offset_);
  std::string tok;
  ReadToken(is, binary, &tok);
  // The max count is optional on input; without it the limit is off. One token has been consumed
  // to find out, so the other branch must check that same token instead of expecting a further
  // one.
  if (tok == "<MaxCount>") {
    ReadBasicType(is, binary, &max_count_);
    ExpectToken(is, binary, "<NumFrames>");
  } else {
    max_count_ = 0.0;
    if (tok != "<NumFrames>") KALDI_ERR << "Expected token <NumFrames>, got " << tok;
  }
  ReadBasicType(is, binary, &num_frames_);
  ExpectToken(is, binary, "<QuadraticTerm>");
  quadratic_term_.Read(is, binary);
  ExpectToken(is, binary, "<LinearTerm>");
  linear_term_.Read(is, binary);
  ExpectToken(is, binary, "</OnlineIvectorEstimationStats>");
}

}  // namespace kaldi
