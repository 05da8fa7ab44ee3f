/*
 * Reads the best path out of the decoder's tokens by following backpointers from the last frame.
 * BestPathEnd picks the cheapest last-frame token, TraceBackBestPath turns one step back into an
 * arc, and GetBestPath repeats that step until the token is null. An iterator holds a bare token
 * pointer, so it is good only while the decoder keeps that token.
 */
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"

#include <limits>

#include "fstext/grammar-fst.h"

namespace kaldi {

template <typename FST>
bool LatticeFasterOnlineDecoderTpl<FST>::GetBestPath(Lattice *olat, bool use_final_probs) const {
  olat->DeleteStates();
  BaseFloat final_graph_cost;
  BestPathIterator iter = BestPathEnd(use_final_probs, &final_graph_cost);
  if (iter.Done()) return false;
  LatticeArc::StateId state = olat->AddState();
  olat->SetFinal(state, LatticeWeight(final_graph_cost, 0.0));
  // The path is built from its end: state 0 is final, and each new state points to the one before.
  // The start token adds an epsilon arc, so a path of two links has three arcs and starts at state
  // 3.
  while (!iter.Done()) {
    LatticeArc arc;
    iter = TraceBackBestPath(iter, &arc);
    arc.nextstate = state;
    LatticeArc::StateId new_state = olat->AddState();
    olat->AddArc(new_state, arc);
    state = new_state;
  }
  olat->SetStart(state);
  return true;
}

template <typename FST>
typename LatticeFasterOnlineDecoderTpl<FST>::BestPathIterator
LatticeFasterOnlineDecoderTpl<FST>::BestPathEnd(bool use_final_probs,
                                                BaseFloat *final_cost_out) const {
  if (this->decoding_finalized_ && !use_final_probs)
    KALDI_ERR << "You cannot call FinalizeDecoding() and then call "
              << "BestPathEnd() with use_final_probs == false";
  KALDI_ASSERT(this->NumFramesDecoded() > 0 &&
               "You cannot call BestPathEnd if no frames were decoded.");
  std::unordered_map<Token *, BaseFloat> final_costs_local;
  // After finalization the stored costs are used. Otherwise the local map is filled on request,
  // and stays empty when use_final_probs is false.
  const std::unordered_map<Token *, BaseFloat> &final_costs =
      this->decoding_finalized_ ? this->final_costs_ : final_costs_local;
  if (!this->decoding_finalized_ && use_final_probs)
    this->ComputeFinalCosts(&final_costs_local, nullptr, nullptr);

  BaseFloat best_cost = std::numeric_limits<BaseFloat>::infinity();
  BaseFloat best_final_cost = 0;
  Token *best_tok = nullptr;
  for (Token *tok = this->active_toks_.back().toks; tok != nullptr; tok = tok->next) {
    BaseFloat cost = tok->tot_cost, final_cost = 0.0;
    if (use_final_probs && !final_costs.empty()) {
      auto iter = final_costs.find(tok);
      if (iter != final_costs.end()) {
        final_cost = iter->second;
        cost += final_cost;
      } else {
        // Some final state is active, so a token without a final cost is ruled out: infinity never
        // passes the strict comparison below.
        cost = std::numeric_limits<BaseFloat>::infinity();
      }
    }
    if (cost < best_cost) {
      best_cost = cost;
      best_tok = tok;
      best_final_cost = final_cost;
    }
  }
  if (best_tok == nullptr) KALDI_WARN << "No final token found.";
  if (final_cost_out != nullptr) *final_cost_out = best_final_cost;
  return BestPathIterator(best_tok, this->NumFramesDecoded() - 1);
}

template <typename FST>
typename LatticeFasterOnlineDecoderTpl<FST>::BestPathIterator
LatticeFasterOnlineDecoderTpl<FST>::TraceBackBestPath(BestPathIterator iter,
                                                      LatticeArc *oarc) const {
  KALDI_ASSERT(!iter.Done() && oarc != nullptr);
  Token *tok = static_cast<Token *>(iter.tok);
  int32 cur_t = iter.frame, step_t = 0;
  if (tok->backpointer == nullptr) {
    *oarc = LatticeArc(0, 0, LatticeWeight::One(), fst::kNoStateId);
    return BestPathIterator(nullptr, cur_t);
  }
  // Among the predecessor's links into tok, the first cheapest one.
  const typename Base::ForwardLinkT *best = nullptr;
  for (const auto *link = tok->backpointer->links; link != nullptr; link = link->next) {
    if (link->next_tok != tok) continue;
    // Links between the same two tokens are all emitting or all epsilon, so they carry the same
    // frame offset and compare fairly without removing it.
    if (best == nullptr ||
        link->graph_cost + link->acoustic_cost < best->graph_cost + best->acoustic_cost)
      best = link;
  }
  if (best == nullptr)
    KALDI_ERR << "Error tracing best-path back (likely bug in token-pruning algorithm)";
  BaseFloat acoustic_cost = best->acoustic_cost;
  // Only an emitting link used up a frame, so only it moves the index back and has an offset to
  // remove: a stored 4.5 with offset 3 gives 1.5.
  if (best->ilabel != 0) {
    KALDI_ASSERT(cur_t >= 0 && static_cast<size_t>(cur_t) < this->cost_offsets_.size());
    acoustic_cost -= this->cost_offsets_[cur_t];
    step_t = -1;
  }
  oarc->ilabel = best->ilabel;
  oarc->olabel = best->olabel;
  oarc->weight = LatticeWeight(best->graph_cost, acoustic_cost);
  return BestPathIterator(tok->backpointer, cur_t + step_t);
}

// The member definitions are in this source file, so a graph type needs an instantiation here to
// link.
template class LatticeFasterOnlineDecoderTpl<fst::Fst<fst::StdArc> >;
template class LatticeFasterOnlineDecoderTpl<fst::VectorFst<fst::StdArc> >;
template class LatticeFasterOnlineDecoderTpl<fst::ConstFst<fst::StdArc> >;
template class LatticeFasterOnlineDecoderTpl<fst::ConstGrammarFst>;
template class LatticeFasterOnlineDecoderTpl<fst::VectorGrammarFst>;

}  // namespace kaldi
