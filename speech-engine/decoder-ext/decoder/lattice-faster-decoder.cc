/*
 * Runs a beam search over an FST and turns the surviving tokens and links into lattices.
 * InitDecoding() seeds frame entry 0 with a start token; each later frame is an emitting step,
 * which returns a cost cutoff, followed by an epsilon step that takes it. The newest frame's
 * tokens are reachable both through the hash toks_, by state, and through active_toks_, which
 * keeps the lists of all frames. Pruning walks from newer frames to older ones, because a token's
 * extra cost is derived from its successors. FinalizeDecoding() empties the hash, so lattices can
 * still be read afterwards but the search cannot advance until InitDecoding() runs again.
 */
#include "decoder-ext/decoder/lattice-faster-decoder.h"

#include <algorithm>
#include <cmath>
#include "fstext/grammar-fst.h"

namespace kaldi {

namespace {

// Serves both as the starting value of minimum searches and as the extra cost of a token that no
// surviving path uses, which is the mark PruneTokensForFrame() frees tokens by.
constexpr BaseFloat kInfinity = std::numeric_limits<BaseFloat>::infinity();

// Points a copied token's backpointer at the copy of its source's target;
// plain tokens have none.
template <typename Map>
void RemapBackpointer(const Map &, decoder::StdToken *) {}

template <typename Map>
void RemapBackpointer(const Map &copy_of, decoder::BackpointerToken *copy) {
  // The start token has no predecessor, so null stays null.
  if (copy->backpointer == nullptr) return;
  decoder::BackpointerToken *const *target = copy_of.Find(copy->backpointer);
  // A backpointer to a token that is on none of the source's frame lists would have no copy to
  // point at.
  KALDI_ASSERT(target != nullptr);
  copy->backpointer = *target;
}

// The pool block size for a copy of a search with num_toks tokens: large
// enough that the copy takes its tokens, and about as many links, from a few
// blocks, and at most about a million bytes per block.
size_t CopyPoolBlockSize(int32 configured, int32 num_toks) {
  const int32 kMaxCopyBlock = 1 << 15;
  // The configured size is a floor and the cap applies to the token count alone. With 256
  // configured, 10 tokens give 256, 5000 give 5000 and 100000 give 32768.
  return static_cast<size_t>(std::max(configured, std::min(num_toks, kMaxCopyBlock)));
}

}  // namespace

template <typename FST, typename Token>
LatticeFasterDecoderTpl<FST, Token>::LatticeFasterDecoderTpl(
    const FST &fst, const LatticeFasterDecoderConfig &config)
    : fst_(&fst),
      delete_fst_(false),
      config_(config),
      num_toks_(0),
      warned_(false),
      decoding_finalized_(false),
      final_relative_cost_(kInfinity),
      final_best_cost_(kInfinity),
      token_pool_(config.memory_pool_tokens_block_size),
      forward_link_pool_(config.memory_pool_links_block_size) {
  config.Check();
  // Gives the hash its buckets before the first Insert(); PossiblyResizeHash() later only grows
  // it.
  toks_.SetSize(1000);
}

template <typename FST, typename Token>
LatticeFasterDecoderTpl<FST, Token>::LatticeFasterDecoderTpl(
    const LatticeFasterDecoderConfig &config, FST *fst)
    : fst_(fst),
      delete_fst_(true),
      config_(config),
      num_toks_(0),
      warned_(false),
      decoding_finalized_(false),
      final_relative_cost_(kInfinity),
      final_best_cost_(kInfinity),
      token_pool_(config.memory_pool_tokens_block_size),
      forward_link_pool_(config.memory_pool_links_block_size) {
  config.Check();
  toks_.SetSize(1000);
}

// The plain members are copied here, while the hash and the scratch vectors start empty. The pool
// sizes read config_, which works because config_ is declared before the pools and so is
// initialised first.
template <typename FST, typename Token>
LatticeFasterDecoderTpl<FST, Token>::LatticeFasterDecoderTpl(const LatticeFasterDecoderTpl &other)
    : active_toks_(other.active_toks_),
      fst_(other.fst_),
      delete_fst_(false),
      cost_offsets_(other.cost_offsets_),
      config_(other.config_),
      num_toks_(other.num_toks_),
      warned_(other.warned_),
      decoding_finalized_(other.decoding_finalized_),
      final_relative_cost_(other.final_relative_cost_),
      final_best_cost_(other.final_best_cost_),
      token_pool_(CopyPoolBlockSize(config_.memory_pool_tokens_block_size, other.num_toks_)),
      forward_link_pool_(CopyPoolBlockSize(config_.memory_pool_links_block_size, other.num_toks_)) {
  // active_toks_ still holds the source's heads until CopyTokenGraph replaces
  // them. Should it throw, the pools and the hash free their memory as
  // members, and the source is untouched.
  CopyTokenGraph(other);
}

template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::CopyTokenGraph(const LatticeFasterDecoderTpl &other) {
  // num_toks_ counts the tokens of all frames, so this is a generous size for a hash that holds
  // the newest frame alone. It is 0 for a source without tokens, and then no buckets are made.
  size_t hash_size =
      static_cast<size_t>(static_cast<BaseFloat>(other.num_toks_) * config_.hash_ratio);
  if (hash_size > toks_.Size()) toks_.SetSize(hash_size);

  // Maps each source token to its copy. The later passes translate links, backpointers, final
  // costs and hash values through it.
  decoder::PointerMap<const Token *, Token *> copy_of(static_cast<size_t>(other.num_toks_));

  // Tokens, frame by frame, in list order. Their links and backpointers still
  // point into the source until the passes below.
  for (size_t f = 0; f < active_toks_.size(); f++) {
    // Appending through a pointer to the last next field keeps the source's newest-first order,
    // which TopSortTokens() relies on for its provisional positions.
    Token **tail = &active_toks_[f].toks;
    *tail = nullptr;
    for (const Token *tok = other.active_toks_[f].toks; tok != nullptr; tok = tok->next) {
      // Copies the costs and also the source's links pointer, which the second pass needs as its
      // way into the source's link list.
      Token *copy = new (token_pool_.Allocate()) Token(*tok);
      copy->next = nullptr;
      copy_of[tok] = copy;
      *tail = copy;
      tail = &copy->next;
    }
  }
  // Links reach tokens of the next frame too, hence a pass of their own.
  for (size_t f = 0; f < active_toks_.size(); f++) {
    for (Token *tok = active_toks_[f].toks; tok != nullptr; tok = tok->next) {
      // tok is already the copy, but its links field still holds the source's list. It has to be
      // read before the field is reset below.
      const ForwardLinkT *source_link = tok->links;
      ForwardLinkT **tail = &tok->links;
      *tail = nullptr;
      for (; source_link != nullptr; source_link = source_link->next) {
        Token *const *target = copy_of.Find(source_link->next_tok);
        // Pruning removes a link before the token it leads to is freed, so each remaining link
        // must lead to a token that was copied.
        KALDI_ASSERT(target != nullptr);
        ForwardLinkT *copy = new (forward_link_pool_.Allocate())
            ForwardLinkT(*target, source_link->ilabel, source_link->olabel, source_link->graph_cost,
                         source_link->acoustic_cost, nullptr);
        *tail = copy;
        tail = &copy->next;
      }
      // Has to wait until the tokens are all copied: lists run newest first, so a backpointer
      // within a frame can lead to a token further down the list.
      RemapBackpointer(copy_of, tok);
    }
  }
  for (const auto &entry : other.final_costs_) {
    Token *const *copy = copy_of.Find(entry.first);
    // Finalizing can free tokens whose final costs stay in the map. Such a key is looked up but
    // not dereferenced, and its entry is left out of the copy.
    if (copy != nullptr) final_costs_[*copy] = entry.second;
  }
  // After finalization the source's hash is empty, so this loop does nothing and the copy is
  // finalized as well.
  for (const Elem *e = other.toks_.GetList(); e != nullptr; e = e->tail) {
    Token *const *copy = copy_of.Find(e->val);
    KALDI_ASSERT(copy != nullptr);
    toks_.Insert(e->key, *copy);
  }
}

template <typename FST, typename Token>
LatticeFasterDecoderTpl<FST, Token>::~LatticeFasterDecoderTpl() {
  // Hash elements are handed back first, then the tokens and links go to their pools; the pools
  // themselves are released as members after this body.
  DeleteElems(toks_.Clear());
  ClearActiveTokens();
  if (delete_fst_) delete fst_;
}

template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::InitDecoding() {
  // Works from any earlier state, including a half-decoded or finalized utterance. The elements
  // and tokens of the old search must go before the new start token is made, since
  // ClearActiveTokens() asserts that the token count drops to zero.
  DeleteElems(toks_.Clear());
  cost_offsets_.clear();
  ClearActiveTokens();
  warned_ = false;
  num_toks_ = 0;
  decoding_finalized_ = false;
  final_costs_.clear();
  // A copy of a never-initialised decoder has a hash without buckets.
  if (toks_.Size() == 0) toks_.SetSize(1000);
  StateId start_state = fst_->Start();
  // A graph without a start state cannot be searched.
  KALDI_ASSERT(start_state != fst::kNoStateId);
  active_toks_.resize(1);
  Token *start_tok = new (token_pool_.Allocate()) Token(0.0, 0.0, nullptr, nullptr, nullptr);
  active_toks_[0].toks = start_tok;
  toks_.Insert(start_state, start_tok);
  num_toks_++;
  // The start token costs 0, so the plain beam is the right absolute cutoff for its epsilon
  // closure.
  ProcessNonemitting(config_.beam);
}

template <typename FST, typename Token>
bool LatticeFasterDecoderTpl<FST, Token>::Decode(DecodableInterface *decodable) {
  InitDecoding();
  // The argument is the index of the last decoded frame, hence -1 before the first one.
  while (!decodable->IsLastFrame(NumFramesDecoded() - 1)) {
    // Pruning comes before the frame is decoded, so the newest entry holds a complete epsilon
    // closure by then. At frame 0 the call finds no earlier frames and does nothing.
    if (NumFramesDecoded() % config_.prune_interval == 0)
      PruneActiveTokens(config_.lattice_beam * config_.prune_scale);
    BaseFloat cost_cutoff = ProcessEmitting(decodable);
    ProcessNonemitting(cost_cutoff);
  }
  FinalizeDecoding();
  // FinalizeDecoding() has already pruned the last frame here, so the list is empty if no token
  // survived that pruning either.
  return !active_toks_.empty() && active_toks_.back().toks != nullptr;
}

template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::AdvanceDecoding(DecodableInterface *decodable,
                                                          int32 max_num_frames) {
  KALDI_ASSERT(!active_toks_.empty() && !decoding_finalized_ &&
               "You must call InitDecoding() before AdvanceDecoding");
  int32 num_frames_ready = decodable->NumFramesReady();
  // The decodable has to continue the same stream: it may not report fewer frames than have been
  // decoded already.
  KALDI_ASSERT(num_frames_ready >= NumFramesDecoded());
  int32 target_frames_decoded = num_frames_ready;
  // With 40 frames decoded, 100 ready and a limit of 25, decoding stops at 65. A limit of 0
  // decodes nothing, and a negative one means no limit.
  if (max_num_frames >= 0)
    target_frames_decoded = std::min(target_frames_decoded, NumFramesDecoded() + max_num_frames);
  while (NumFramesDecoded() < target_frames_decoded) {
    if (NumFramesDecoded() % config_.prune_interval == 0)
      PruneActiveTokens(config_.lattice_beam * config_.prune_scale);
    BaseFloat cost_cutoff = ProcessEmitting(decodable);
    ProcessNonemitting(cost_cutoff);
  }
}

// Prunes once from the last frame back to the first with the final costs taken into account. It
// can run once per InitDecoding(), since ComputeFinalCosts() asserts that the search is not yet
// finalized.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::FinalizeDecoding() {
  int32 final_frame_plus_one = NumFramesDecoded();
  PruneForwardLinksFinal();
  for (int32 f = final_frame_plus_one - 1; f >= 0; f--) {
    bool extra_costs_changed, links_pruned;
    // A tolerance of zero repeats the pass until the frame's extra costs stop changing, unlike
    // periodic pruning, which accepts small differences.
    PruneForwardLinks(f, &extra_costs_changed, &links_pruned, 0.0);
    // The tokens of entry f + 1 may be freed only now, when the links from entry f to the doomed
    // ones are gone. The other order would leave dangling next_tok pointers.
    PruneTokensForFrame(f + 1);
  }
  PruneTokensForFrame(0);
}

template <typename FST, typename Token>
BaseFloat LatticeFasterDecoderTpl<FST, Token>::FinalRelativeCost() const {
  // The hash that ComputeFinalCosts() reads is empty after finalization, so the value saved at
  // that time is returned.
  if (decoding_finalized_) return final_relative_cost_;
  BaseFloat relative_cost;
  ComputeFinalCosts(nullptr, &relative_cost, nullptr);
  return relative_cost;
}

template <typename FST, typename Token>
bool LatticeFasterDecoderTpl<FST, Token>::GetBestPath(Lattice *olat, bool use_final_probs) const {
  Lattice raw_lat;
  // The result is judged by olat instead: a lattice given up on an empty frame has no start state
  // yet, so no path comes out of it.
  GetRawLattice(&raw_lat, use_final_probs);
  fst::ShortestPath(raw_lat, olat);
  return olat->NumStates() != 0;
}

template <typename FST, typename Token>
bool LatticeFasterDecoderTpl<FST, Token>::GetRawLattice(Lattice *ofst, bool use_final_probs) const {
  typedef LatticeArc::StateId LatticeStateId;
  // Finalizing has pruned tokens by their final costs, so a lattice that ignores those costs can
  // no longer be produced.
  if (decoding_finalized_ && !use_final_probs)
    KALDI_ERR << "You cannot call FinalizeDecoding() and then call "
              << "GetRawLattice() with use_final_probs == false";
  std::unordered_map<Token *, BaseFloat> final_costs_local;
  // Before finalization the final costs are computed afresh into the local map, which leaves the
  // search untouched and lets partial lattices be taken in mid-stream.
  const std::unordered_map<Token *, BaseFloat> &final_costs =
      decoding_finalized_ ? final_costs_ : final_costs_local;
  if (!decoding_finalized_ && use_final_probs)
    ComputeFinalCosts(&final_costs_local, nullptr, nullptr);

  ofst->DeleteStates();
  int32 num_frames = NumFramesDecoded();
  KALDI_ASSERT(num_frames > 0);
  decoder::PointerMap<const Token *, LatticeStateId> tok_map(static_cast<size_t>(num_toks_));
  ofst->ReserveStates(num_toks_);
  std::vector<Token *> token_list;
  TopSortScratch scratch;
  // States are created for all frames before any arc is added, because arcs also lead to the next
  // frame. Numbering frame by frame, sorted within each, makes arcs run from lower to higher state
  // numbers.
  for (int32 f = 0; f <= num_frames; f++) {
    if (active_toks_[f].toks == nullptr) {
      KALDI_WARN << "GetRawLattice: no tokens active on frame " << f << ": not producing lattice.";
      return false;
    }
    TopSortTokens(active_toks_[f].toks, &scratch, &token_list);
    // Tokens moved during sorting leave null gaps in the list.
    for (Token *tok : token_list)
      if (tok != nullptr) tok_map[tok] = ofst->AddState();
  }
  // The start token is the oldest of frame 0 and no epsilon link may lead back to it, so it
  // received state 0.
  ofst->SetStart(0);
  for (int32 f = 0; f <= num_frames; f++) {
    for (Token *tok = active_toks_[f].toks; tok != nullptr; tok = tok->next) {
      LatticeStateId cur_state = tok_map[tok];
      size_t num_links = 0;
      for (const ForwardLinkT *l = tok->links; l != nullptr; l = l->next) num_links++;
      ofst->ReserveArcs(cur_state, num_links);
      for (const ForwardLinkT *l = tok->links; l != nullptr; l = l->next) {
        const LatticeStateId *next_state = tok_map.Find(l->next_tok);
        KALDI_ASSERT(next_state != nullptr);
        BaseFloat cost_offset = 0.0;
        // Only emitting links carry the frame's shift, and it is undone here. A stored cost of
        // -1198 with an offset of -1200 gives back 2. Epsilon links have an acoustic cost of 0 and
        // stay as they are.
        if (l->ilabel != 0) {
          KALDI_ASSERT(f >= 0 && f < static_cast<int32>(cost_offsets_.size()));
          cost_offset = cost_offsets_[f];
        }
        ofst->AddArc(
            cur_state,
            LatticeArc(l->ilabel, l->olabel,
                       LatticeWeight(l->graph_cost, l->acoustic_cost - cost_offset), *next_state));
      }
      if (f == num_frames) {
        // An empty map means that no final state was active, and the last frame's tokens then all
        // become final with One. If the map has entries, tokens missing from it stay non-final.
        if (use_final_probs && !final_costs.empty()) {
          auto iter = final_costs.find(tok);
          if (iter != final_costs.end()) ofst->SetFinal(cur_state, LatticeWeight(iter->second, 0));
        } else {
          ofst->SetFinal(cur_state, LatticeWeight::One());
        }
      }
    }
  }
  return ofst->NumStates() > 0;
}

template <typename FST, typename Token>
bool LatticeFasterDecoderTpl<FST, Token>::GetLattice(CompactLattice *ofst,
                                                     bool use_final_probs) const {
  Lattice raw_fst;
  GetRawLattice(&raw_fst, use_final_probs);
  // Determinization works on the input side, so the graph's output labels are moved there; the
  // former input labels end up as strings in the compact lattice's weights.
  fst::Invert(&raw_fst);
  fst::ArcSort(&raw_fst, fst::ILabelCompare<LatticeArc>());
  fst::DeterminizeLatticePrunedOptions lat_opts;
  lat_opts.max_mem = config_.det_opts.max_mem;
  fst::DeterminizeLatticePruned(raw_fst, config_.lattice_beam, ofst, lat_opts);
  fst::Connect(ofst);
  return ofst->NumStates() != 0;
}

// Grows the hash and never shrinks it. With a ratio of 2, 3000 tokens ask for 6000 buckets.
// HashList allows resizing only while it is empty, which is why ProcessEmitting() calls this after
// Clear().
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::PossiblyResizeHash(size_t num_toks) {
  size_t new_sz = static_cast<size_t>(static_cast<BaseFloat>(num_toks) * config_.hash_ratio);
  if (new_sz > toks_.Size()) toks_.SetSize(new_sz);
}

template <typename FST, typename Token>
typename LatticeFasterDecoderTpl<FST, Token>::Elem *
LatticeFasterDecoderTpl<FST, Token>::FindOrAddToken(StateId state, int32 frame_plus_one,
                                                    BaseFloat tot_cost, Token *backpointer,
                                                    bool *changed) {
  KALDI_ASSERT(frame_plus_one < static_cast<int32>(active_toks_.size()));
  Token *&toks = active_toks_[frame_plus_one].toks;
  // Does lookup and insertion in one step: an existing element comes back unchanged with its
  // token, a new one comes back with the null value just given.
  Elem *e_found = toks_.Insert(state, nullptr);
  if (e_found->val == nullptr) {
    // The new token becomes the head of its frame's list. Its extra cost of 0 is provisional and
    // keeps it alive until pruning works out the real value.
    Token *new_tok = new (token_pool_.Allocate()) Token(tot_cost, 0.0, nullptr, toks, backpointer);
    toks = new_tok;
    num_toks_++;
    e_found->val = new_tok;
    if (changed) *changed = true;
    return e_found;
  }
  Token *tok = e_found->val;
  // On equal costs the earlier token and backpointer stay, and *changed is false, which keeps
  // ProcessNonemitting() from queueing the state again for nothing.
  if (tok->tot_cost > tot_cost) {
    tok->tot_cost = tot_cost;
    tok->SetBackpointer(backpointer);
    if (changed) *changed = true;
  } else if (changed) {
    *changed = false;
  }
  return e_found;
}

template <typename FST, typename Token>
BaseFloat LatticeFasterDecoderTpl<FST, Token>::PruneLinksOfToken(Token *tok,
                                                                 BaseFloat tok_extra_cost,
                                                                 bool *links_pruned) {
  ForwardLinkT *prev_link = nullptr;
  for (ForwardLinkT *link = tok->links; link != nullptr;) {
    Token *next_tok = link->next_tok;
    // The extra cost of the best path through this link: what the successor already loses plus
    // what arriving by this link loses. With costs 50 + 3 + 1 into a successor at 52 whose extra
    // cost is 4, the result is 4 + 2 = 6, kept under a lattice beam of 10; a successor at 9 would
    // give 11 and the link goes. An infinite successor always drops the link.
    BaseFloat link_extra_cost =
        next_tok->extra_cost +
        ((tok->tot_cost + link->acoustic_cost + link->graph_cost) - next_tok->tot_cost);
    KALDI_ASSERT(link_extra_cost == link_extra_cost);  // not NaN
    if (link_extra_cost > config_.lattice_beam) {
      ForwardLinkT *next_link = link->next;
      if (prev_link != nullptr)
        prev_link->next = next_link;
      else
        tok->links = next_link;
      forward_link_pool_.Free(link);
      link = next_link;
      *links_pruned = true;
    } else {
      // Rounding can push the value slightly below zero. Clamping keeps extra costs non-negative,
      // and only a larger deviation is reported.
      if (link_extra_cost < 0.0) {
        if (link_extra_cost < -0.01) KALDI_WARN << "Negative extra_cost: " << link_extra_cost;
        link_extra_cost = 0.0;
      }
      if (link_extra_cost < tok_extra_cost) tok_extra_cost = link_extra_cost;
      prev_link = link;
      link = link->next;
    }
  }
  return tok_extra_cost;
}

// Recomputes the extra costs of one frame from its links. Epsilon links join tokens of the same
// list, so one pass may use stale successor values; passes repeat until no token moves by more
// than delta.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::PruneForwardLinks(int32 frame_plus_one,
                                                            bool *extra_costs_changed,
                                                            bool *links_pruned, BaseFloat delta) {
  *extra_costs_changed = false;
  *links_pruned = false;
  KALDI_ASSERT(frame_plus_one >= 0 && frame_plus_one < static_cast<int32>(active_toks_.size()));
  if (active_toks_[frame_plus_one].toks == nullptr && !warned_) {
    KALDI_WARN << "No tokens alive [doing pruning].. warning first time only for each utterance";
    warned_ = true;
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (Token *tok = active_toks_[frame_plus_one].toks; tok != nullptr; tok = tok->next) {
      // Starting from infinity means that a token whose links are all dropped ends up infinite and
      // is ready to be freed.
      BaseFloat tok_extra_cost = PruneLinksOfToken(tok, kInfinity, links_pruned);
      // For a token that was infinite and stays so, the difference is NaN and the comparison
      // false, so the loop still ends.
      if (std::fabs(tok_extra_cost - tok->extra_cost) > delta) changed = true;
      tok->extra_cost = tok_extra_cost;
    }
    if (changed) *extra_costs_changed = true;
  }
}

// The last frame has no successors to take extra costs from, so they start from each token's own
// final cost. Epsilon links within the frame can still lower them.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::PruneForwardLinksFinal() {
  KALDI_ASSERT(!active_toks_.empty());
  int32 frame_plus_one = static_cast<int32>(active_toks_.size()) - 1;
  if (active_toks_[frame_plus_one].toks == nullptr) KALDI_WARN << "No tokens alive at end of file";

  // Must come before the flag is set and the hash is emptied: the function asserts the former and
  // reads the latter.
  ComputeFinalCosts(&final_costs_, &final_relative_cost_, &final_best_cost_);
  decoding_finalized_ = true;
  DeleteElems(toks_.Clear());

  const BaseFloat delta = 1.0e-05;
  bool changed = true;
  while (changed) {
    changed = false;
    for (Token *tok = active_toks_[frame_plus_one].toks; tok != nullptr; tok = tok->next) {
      BaseFloat final_cost;
      if (final_costs_.empty()) {
        // With no final state active, final_best_cost_ is the plain best cost, and tokens compete
        // on their cost alone.
        final_cost = 0.0;
      } else {
        auto iter = final_costs_.find(tok);
        final_cost = iter != final_costs_.end() ? iter->second : kInfinity;
      }
      // With a best complete cost of 100, a token at 105 with final cost 3 starts at 8. A
      // non-final token starts at infinity and survives only through a kept epsilon link.
      BaseFloat tok_extra_cost = tok->tot_cost + final_cost - final_best_cost_;
      bool links_pruned = false;
      tok_extra_cost = PruneLinksOfToken(tok, tok_extra_cost, &links_pruned);
      // Ending here can itself be too expensive, a case link pruning does not catch. Infinity
      // makes PruneTokensForFrame() free the token.
      if (tok_extra_cost > config_.lattice_beam) tok_extra_cost = kInfinity;
      if (!ApproxEqual(tok->extra_cost, tok_extra_cost, delta)) changed = true;
      tok->extra_cost = tok_extra_cost;
    }
  }
}

// Frees the tokens marked with infinite extra cost. The caller must first have pruned the links of
// the previous entry, which could otherwise still point at them.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::PruneTokensForFrame(int32 frame_plus_one) {
  KALDI_ASSERT(frame_plus_one >= 0 && frame_plus_one < static_cast<int32>(active_toks_.size()));
  Token *&toks = active_toks_[frame_plus_one].toks;
  if (toks == nullptr) KALDI_WARN << "No tokens alive [doing pruning]";
  Token *prev_tok = nullptr;
  for (Token *tok = toks, *next_tok; tok != nullptr; tok = next_tok) {
    // Read before the token may go back to the pool.
    next_tok = tok->next;
    if (tok->extra_cost == kInfinity) {  // such a token has no links left
      if (prev_tok != nullptr)
        prev_tok->next = next_tok;
      else
        toks = next_tok;
      token_pool_.Free(tok);
      num_toks_--;
    } else {
      prev_tok = tok;
    }
  }
}

// Goes backwards and revisits only frames whose flags ask for it, so old frames that have settled
// cost almost nothing. New entries start with both flags set. With a lattice beam of 10 and a
// scale of 0.1 the tolerance is 1.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::PruneActiveTokens(BaseFloat delta) {
  int32 cur_frame_plus_one = NumFramesDecoded();
  for (int32 f = cur_frame_plus_one - 1; f >= 0; f--) {
    if (active_toks_[f].must_prune_forward_links) {
      bool extra_costs_changed = false, links_pruned = false;
      PruneForwardLinks(f, &extra_costs_changed, &links_pruned, delta);
      // Links of the previous entry were judged by the old extra costs, so that entry has to be
      // examined again.
      if (extra_costs_changed && f > 0) active_toks_[f - 1].must_prune_forward_links = true;
      if (links_pruned) active_toks_[f].must_prune_tokens = true;
      active_toks_[f].must_prune_forward_links = false;
    }
    // The newest entry is left out: its tokens have no successors yet, so nothing is known about
    // their extra costs, and the hash still points at them.
    if (f + 1 < cur_frame_plus_one && active_toks_[f + 1].must_prune_tokens) {
      PruneTokensForFrame(f + 1);
      active_toks_[f + 1].must_prune_tokens = false;
    }
  }
}

// Reads the tokens through the hash because the graph state, the hash key, is not stored in the
// token itself.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::ComputeFinalCosts(
    std::unordered_map<Token *, BaseFloat> *final_costs, BaseFloat *final_relative_cost,
    BaseFloat *final_best_cost) const {
  KALDI_ASSERT(!decoding_finalized_);
  if (final_costs != nullptr) final_costs->clear();
  BaseFloat best_cost = kInfinity, best_cost_with_final = kInfinity;
  for (const Elem *e = toks_.GetList(); e != nullptr; e = e->tail) {
    BaseFloat final_cost = fst_->Final(e->key).Value();
    BaseFloat cost = e->val->tot_cost, cost_with_final = cost + final_cost;
    best_cost = std::min(cost, best_cost);
    best_cost_with_final = std::min(cost_with_final, best_cost_with_final);
    // States that are not final are left out, so an empty map tells callers that no final state is
    // active.
    if (final_costs != nullptr && final_cost != kInfinity) (*final_costs)[e->val] = final_cost;
  }
  if (final_relative_cost != nullptr) {
    // Without tokens both values are infinite and their difference would be NaN. If only the final
    // one is infinite, the subtraction gives infinity by itself. A best cost of 100 and a best
    // final cost of 103 give 3.
    if (best_cost == kInfinity && best_cost_with_final == kInfinity)
      *final_relative_cost = kInfinity;
    else
      *final_relative_cost = best_cost_with_final - best_cost;
  }
  if (final_best_cost != nullptr)
    *final_best_cost = best_cost_with_final != kInfinity ? best_cost_with_final : best_cost;
}

// Chooses the beam cutoff unless max_active makes it tighter or min_active looser. The adaptive
// beam reports the width really used, plus beam_delta when a limit decided, and ProcessEmitting()
// applies it to the next frame.
template <typename FST, typename Token>
BaseFloat LatticeFasterDecoderTpl<FST, Token>::GetCutoff(Elem *list_head, size_t *tok_count,
                                                         BaseFloat *adaptive_beam,
                                                         Elem **best_elem) {
  BaseFloat best_weight = kInfinity;
  size_t count = 0;
  // Without limits on the count no ranking is needed, so the costs are not collected.
  if (config_.max_active == std::numeric_limits<int32>::max() && config_.min_active == 0) {
    for (Elem *e = list_head; e != nullptr; e = e->tail, count++) {
      BaseFloat w = e->val->tot_cost;
      if (w < best_weight) {
        best_weight = w;
        if (best_elem) *best_elem = e;
      }
    }
    if (tok_count != nullptr) *tok_count = count;
    if (adaptive_beam != nullptr) *adaptive_beam = config_.beam;
    return best_weight + config_.beam;
  }
  tmp_array_.clear();
  for (Elem *e = list_head; e != nullptr; e = e->tail, count++) {
    BaseFloat w = e->val->tot_cost;
    tmp_array_.push_back(w);
    if (w < best_weight) {
      best_weight = w;
      if (best_elem) *best_elem = e;
    }
  }
  if (tok_count != nullptr) *tok_count = count;

  BaseFloat beam_cutoff = best_weight + config_.beam, min_active_cutoff = kInfinity,
            max_active_cutoff = kInfinity;
  size_t max_active = static_cast<size_t>(config_.max_active);
  size_t min_active = static_cast<size_t>(config_.min_active);
  if (tmp_array_.size() > max_active) {
    // A partial sort is enough to find the cutoff. With costs 10, 11, 12, 13, max_active 2 and a
    // beam of 16, index 2 holds 12; that beats 26, and the adaptive beam becomes 12 - 10 + 0.5 =
    // 2.5 with the default beam_delta.
    std::nth_element(tmp_array_.begin(), tmp_array_.begin() + max_active, tmp_array_.end());
    max_active_cutoff = tmp_array_[max_active];
  }
  if (max_active_cutoff < beam_cutoff) {
    if (adaptive_beam) *adaptive_beam = max_active_cutoff - best_weight + config_.beam_delta;
    return max_active_cutoff;
  }
  // With no more than min_active tokens the cutoff stays infinite, so none of them is dropped and
  // the adaptive beam is infinite too.
  if (tmp_array_.size() > min_active) {
    if (min_active == 0) {
      min_active_cutoff = best_weight;
    } else {
      // If the first partial sort ran, the cheapest max_active costs already lie in front, so only
      // that part is searched. When both limits are equal the range needs no work, as the wanted
      // element is already in place.
      std::nth_element(
          tmp_array_.begin(), tmp_array_.begin() + min_active,
          tmp_array_.size() > max_active ? tmp_array_.begin() + max_active : tmp_array_.end());
      min_active_cutoff = tmp_array_[min_active];
    }
  }
  if (min_active_cutoff > beam_cutoff) {
    if (adaptive_beam) *adaptive_beam = min_active_cutoff - best_weight + config_.beam_delta;
    return min_active_cutoff;
  }
  if (adaptive_beam) *adaptive_beam = config_.beam;
  return beam_cutoff;
}

// Moves the search over one frame of audio: expands the emitting arcs of the newest tokens into a
// new entry and returns the cutoff that ProcessNonemitting() must be given next.
template <typename FST, typename Token>
BaseFloat LatticeFasterDecoderTpl<FST, Token>::ProcessEmitting(DecodableInterface *decodable) {
  KALDI_ASSERT(!active_toks_.empty());
  int32 frame = static_cast<int32>(active_toks_.size()) - 1;  // decodable frame index
  active_toks_.resize(active_toks_.size() + 1);

  // Detaches the old elements from the hash so that it can be filled with the new frame's states.
  // The tokens themselves stay on their frame list.
  Elem *final_toks = toks_.Clear();
  Elem *best_elem = nullptr;
  BaseFloat adaptive_beam;
  size_t tok_cnt;
  BaseFloat cur_cutoff = GetCutoff(final_toks, &tok_cnt, &adaptive_beam, &best_elem);
  PossiblyResizeHash(tok_cnt);

  // A first bound on the next frame's cutoff from the best token's arcs; the
  // costs are shifted by the best cost to keep them small.
  BaseFloat next_cutoff = kInfinity;
  BaseFloat cost_offset = 0.0;
  if (best_elem) {
    Token *tok = best_elem->val;
    // A best cost of 1200 gives an offset of -1200. An arc with log-likelihood -2 and weight 0.5
    // then has acoustic cost -1198 and yields a total of 2.5, so float precision does not fade
    // over long input.
    cost_offset = -tok->tot_cost;
    for (fst::ArcIterator<FST> aiter(*fst_, best_elem->key); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      if (arc.ilabel != 0) {
        BaseFloat new_weight = arc.weight.Value() + cost_offset -
                               decodable->LogLikelihood(frame, arc.ilabel) + tok->tot_cost;
        if (new_weight + adaptive_beam < next_cutoff) next_cutoff = new_weight + adaptive_beam;
      }
    }
  }
  cost_offsets_.resize(frame + 1, 0.0);
  // Stored per frame so that GetRawLattice() can take the shift out of the links again.
  cost_offsets_[frame] = cost_offset;

  for (Elem *e = final_toks, *e_tail; e != nullptr; e = e_tail) {
    Token *tok = e->val;
    if (tok->tot_cost <= cur_cutoff) {
      for (fst::ArcIterator<FST> aiter(*fst_, e->key); !aiter.Done(); aiter.Next()) {
        const Arc &arc = aiter.Value();
        if (arc.ilabel == 0) continue;
        BaseFloat ac_cost = cost_offset - decodable->LogLikelihood(frame, arc.ilabel),
                  graph_cost = arc.weight.Value(), cur_cost = tok->tot_cost,
                  tot_cost = cur_cost + ac_cost + graph_cost;
        if (tot_cost >= next_cutoff) continue;
        // The bound only tightens during the loop. Tokens added early may therefore lie above the
        // value finally returned; ProcessNonemitting() does not expand those.
        if (tot_cost + adaptive_beam < next_cutoff) next_cutoff = tot_cost + adaptive_beam;
        Elem *e_next = FindOrAddToken(arc.nextstate, frame + 1, tot_cost, tok, nullptr);
        tok->links = new (forward_link_pool_.Allocate())
            ForwardLinkT(e_next->val, arc.ilabel, arc.olabel, graph_cost, ac_cost, tok->links);
      }
    }
    // The tail has to be read before Delete() takes the element back.
    e_tail = e->tail;
    toks_.Delete(e);
  }
  return next_cutoff;
}

template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::DeleteForwardLinks(Token *tok) {
  // The following link is read before the current one returns to the pool.
  for (ForwardLinkT *l = tok->links, *m; l != nullptr; l = m) {
    m = l->next;
    forward_link_pool_.Free(l);
  }
  tok->links = nullptr;
}

// Follows epsilon arcs within the newest entry until no token improves. It must run before the
// next emitting step, while the tokens have no emitting links that DeleteForwardLinks() would
// destroy.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::ProcessNonemitting(BaseFloat cutoff) {
  KALDI_ASSERT(!active_toks_.empty());
  // This is -1 when called from InitDecoding(), so that frame + 1 names entry 0.
  int32 frame = static_cast<int32>(active_toks_.size()) - 2;
  KALDI_ASSERT(queue_.empty());
  if (toks_.GetList() == nullptr && !warned_) {
    KALDI_WARN << "Error, no surviving tokens: frame is " << frame;
    warned_ = true;
  }
  for (const Elem *e = toks_.GetList(); e != nullptr; e = e->tail)
    if (fst_->NumInputEpsilons(e->key) != 0) queue_.push_back(e);

  while (!queue_.empty()) {
    // An element can be queued more than once; it is expanded with the cost its token has at that
    // moment.
    const Elem *e = queue_.back();
    queue_.pop_back();
    Token *tok = e->val;
    BaseFloat cur_cost = tok->tot_cost;
    if (cur_cost >= cutoff) continue;
    // Links are regenerated from the token's current cost.
    DeleteForwardLinks(tok);
    for (fst::ArcIterator<FST> aiter(*fst_, e->key); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      if (arc.ilabel != 0) continue;
      BaseFloat graph_cost = arc.weight.Value(), tot_cost = cur_cost + graph_cost;
      if (tot_cost < cutoff) {
        bool changed;
        Elem *e_new = FindOrAddToken(arc.nextstate, frame + 1, tot_cost, tok, &changed);
        tok->links = new (forward_link_pool_.Allocate())
            ForwardLinkT(e_new->val, 0, arc.olabel, graph_cost, 0, tok->links);
        // An improved token has to be expanded again, since its successors were reached at the
        // old, higher cost. States without epsilon arcs need no visit.
        if (changed && fst_->NumInputEpsilons(arc.nextstate) != 0) queue_.push_back(e_new);
      }
    }
  }
}

// Returns the hash elements only; their tokens belong to the frame lists and are left alone.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::DeleteElems(Elem *list) {
  for (Elem *e = list, *e_tail; e != nullptr; e = e_tail) {
    e_tail = e->tail;
    toks_.Delete(e);
  }
}

// Callers empty the hash first, as its elements would otherwise point at freed tokens.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::ClearActiveTokens() {
  for (TokenList &list : active_toks_) {
    for (Token *tok = list.toks, *next_tok; tok != nullptr; tok = next_tok) {
      DeleteForwardLinks(tok);
      next_tok = tok->next;
      token_pool_.Free(tok);
      num_toks_--;
    }
  }
  active_toks_.clear();
  // Catches a token that was counted but is on no list, or the reverse.
  KALDI_ASSERT(num_toks_ == 0);
}

// With A, B and C created in that order and an epsilon link from C to B, B moves from position 1
// to 3. The result has four slots: A, null, C, B.
template <typename FST, typename Token>
void LatticeFasterDecoderTpl<FST, Token>::TopSortTokens(Token *tok_list, TopSortScratch *scratch,
                                                        std::vector<Token *> *topsorted_list) {
  // Provisional positions: oldest token first. An epsilon link to a token at
  // an earlier position moves that token to the end, and it is revisited.
  std::vector<Token *> &tokens = scratch->tokens;
  tokens.clear();
  for (Token *tok = tok_list; tok != nullptr; tok = tok->next) tokens.push_back(tok);
  // The list runs newest first, and creation order is already close to the wanted order, which
  // keeps the number of moves low.
  std::reverse(tokens.begin(), tokens.end());
  decoder::PointerMap<Token *, typename TopSortScratch::Position> &token2pos = scratch->positions;
  token2pos.Reset(tokens.size());
  int32 cur_pos = 0;
  for (Token *tok : tokens) token2pos[tok] = {cur_pos++, false};

  std::vector<Token *> &to_visit = scratch->to_visit;
  std::vector<Token *> &next_round = scratch->next_round;
  to_visit = tokens;
  const size_t max_loop = 1000000;
  size_t loop_count = 0;
  while (!to_visit.empty()) {
    // An epsilon cycle would keep moving its tokens to the end without stopping; the limit on
    // rounds turns that into a failure.
    KALDI_ASSERT(loop_count++ < max_loop &&
                 "Epsilon loops exist in your decoding graph (this is not allowed!)");
    next_round.clear();
    for (Token *tok : to_visit) {
      typename TopSortScratch::Position *position = token2pos.Find(tok);
      const int32 pos = position->pos;
      for (const ForwardLinkT *link = tok->links; link != nullptr; link = link->next) {
        if (link->ilabel != 0) continue;
        typename TopSortScratch::Position *following = token2pos.Find(link->next_tok);
        if (following != nullptr && following->pos < pos) {
          following->pos = cur_pos++;
          if (!following->marked) {
            following->marked = true;
            next_round.push_back(link->next_tok);
          }
        }
      }
      // Clears the mark because the links were just checked against the current position. A token
      // moved earlier in this round has thus been handled already.
      position->marked = false;
    }
    // Tokens unmarked again within the round (visited after being moved)
    // need no further visit.
    to_visit.clear();
    for (Token *tok : next_round)
      if (token2pos.Find(tok)->marked) to_visit.push_back(tok);
    // Marks must start out clear in the next round, or a token moved again would not be queued.
    for (Token *tok : next_round) token2pos.Find(tok)->marked = false;
  }
  // One slot per position ever handed out, so abandoned positions stay null and callers have to
  // skip them.
  topsorted_list->assign(cur_pos, nullptr);
  token2pos.ForEach(
      [topsorted_list](Token *tok, const typename TopSortScratch::Position &position) {
        (*topsorted_list)[position.pos] = tok;
      });
}

// Every FST type the decoder runs over, with both token types.
#define INSTANTIATE_LATTICE_FASTER_DECODER(FST)                   \
  template class LatticeFasterDecoderTpl<FST, decoder::StdToken>; \
  template class LatticeFasterDecoderTpl<FST, decoder::BackpointerToken>;

// The member functions are defined in this source file, so other code can link only against the
// types instantiated here. A new graph type needs its own line.
INSTANTIATE_LATTICE_FASTER_DECODER(fst::Fst<fst::StdArc>)
INSTANTIATE_LATTICE_FASTER_DECODER(fst::VectorFst<fst::StdArc>)
INSTANTIATE_LATTICE_FASTER_DECODER(fst::ConstFst<fst::StdArc>)
INSTANTIATE_LATTICE_FASTER_DECODER(fst::ConstGrammarFst)
INSTANTIATE_LATTICE_FASTER_DECODER(fst::VectorGrammarFst)

}  // namespace kaldi
