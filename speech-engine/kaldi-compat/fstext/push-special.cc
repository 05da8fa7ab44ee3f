/*
 * Treats the FST as a matrix of probabilities exp(-weight) and reweights it with potentials taken
 * from its top eigenvector. The constructor gathers the arcs by destination, Iterate refines the
 * eigenvector estimate in occ_, and ModifyFst turns that into potentials and rewrites the weights
 * in place. Iterate must run before ModifyFst and needs the original weights, which both pred_ and
 * TestAccuracy use.
 */
#include "fstext/push-special.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/kaldi-error.h"

namespace fst {
namespace {

typedef StdArc::StateId StateId;

class PushSpecialClass {
 public:
  explicit PushSpecialClass(VectorFst<StdArc> *fst)
      : fst_(fst),
        num_states_(fst->NumStates()),
        start_(fst->Start()),
        occ_(num_states_, 1.0 / std::sqrt(static_cast<double>(num_states_))),
        pred_(num_states_) {
    for (StateId s = 0; s < num_states_; s++) {
      for (ArcIterator<VectorFst<StdArc>> aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
        const StdArc &arc = aiter.Value();
        pred_[arc.nextstate].emplace_back(s, std::exp(-arc.weight.Value()));
      }
      double final_prob = std::exp(-fst_->Final(s).Value());
      // A zero probability adds nothing to the sums, so non-final states get no entry.
      if (final_prob != 0.0) pred_[start_].emplace_back(s, final_prob);
    }
  }

  void Iterate(float delta) {
    int iter = 0;
    for (; iter < 200; iter++) {
      std::vector<double> new_occ(num_states_);
      // Power iteration on (M + 0.1 I): the added identity keeps simple
      // linear FSTs, whose eigenvalues share one magnitude, converging.
      for (StateId i = 0; i < num_states_; i++) new_occ[i] = 0.1 * occ_[i];
      // Each state collects the probability of its arcs times the old estimate at their
      // destinations, which is one matrix-vector product.
      for (StateId i = 0; i < num_states_; i++)
        for (const auto &pred : pred_[i]) new_occ[pred.first] += occ_[i] * pred.second;
      double sumsq = 0.0;
      for (StateId i = 0; i < num_states_; i++) sumsq += new_occ[i] * new_occ[i];
      // Rescaling to unit length keeps the estimate from overflowing or vanishing over many
      // rounds.
      double inv_lambda = 1.0 / std::sqrt(sumsq);
      for (StateId i = 0; i < num_states_; i++) occ_[i] = new_occ[i] * inv_lambda;
      // The accuracy test walks all arcs again, so it runs only every fifth round.
      if (iter % 5 == 0 && iter > 0 && TestAccuracy() <= delta) return;
    }
    KALDI_WARN << "push-special: finished " << iter
               << " iterations without converging.  Output will be inaccurate.";
  }

  void ModifyFst() {
    std::vector<double> potential(num_states_);
    for (StateId s = 0; s < num_states_; s++) {
      potential[s] = -std::log(occ_[s]);
      if (std::isnan(potential[s]) || std::isinf(potential[s]))
        KALDI_WARN << "NaN or inf found: " << potential[s];
    }
    for (StateId s = 0; s < num_states_; s++) {
      for (MutableArcIterator<VectorFst<StdArc>> aiter(fst_, s); !aiter.Done(); aiter.Next()) {
        StdArc arc = aiter.Value();
        // The probability is multiplied by occ_[next] / occ_[s]. If 0 goes to 1 with 0.5 and 1 is
        // final with 0.125, occ_[0] is twice occ_[1]: both become 0.25 and the path product stays
        // 0.0625.
        arc.weight =
            static_cast<float>(arc.weight.Value() + potential[arc.nextstate] - potential[s]);
        aiter.SetValue(arc);
      }
      // Adding the start potential cancels the one subtracted at the start of a path, so complete
      // path weights are unchanged even without convergence.
      TropicalWeight final_weight = fst_->Final(s);
      if (final_weight != TropicalWeight::Zero())
        fst_->SetFinal(s,
                       Times(final_weight, static_cast<float>(potential[start_] - potential[s])));
    }
  }

 private:
  // log(largest / smallest) over the states of the reweighted outgoing sums.
  double TestAccuracy() const {
    double min_sum = 0.0, max_sum = 0.0;
    for (StateId s = 0; s < num_states_; s++) {
      double sum = 0.0;
      for (ArcIterator<VectorFst<StdArc>> aiter(*fst_, s); !aiter.Done(); aiter.Next()) {
        const StdArc &arc = aiter.Value();
        // Computes what ModifyFst would produce, without changing the FST.
        sum += std::exp(-arc.weight.Value()) * occ_[arc.nextstate] / occ_[s];
      }
      sum += std::exp(-fst_->Final(s).Value()) * occ_[start_] / occ_[s];
      min_sum = s == 0 ? sum : std::min(min_sum, sum);
      max_sum = s == 0 ? sum : std::max(max_sum, sum);
    }
    // Zero when all sums agree, whatever their common value is.
    return std::log(max_sum / min_sum);
  }

  VectorFst<StdArc> *fst_;
  StateId num_states_;
  StateId start_;
  std::vector<double> occ_;  // current eigenvector estimate
  // pred_[t]: (source state, probability) of every arc into t; final
  // weights count as arcs into the start state.
  std::vector<std::vector<std::pair<StateId, double>>> pred_;
};

}  // namespace

void PushSpecial(VectorFst<StdArc> *fst, float delta) {
  // With no states, the initial estimate would divide by the square root of zero.
  if (fst->NumStates() == 0) return;
  PushSpecialClass pusher(fst);
  pusher.Iterate(delta);
  pusher.ModifyFst();
}

}  // namespace fst
