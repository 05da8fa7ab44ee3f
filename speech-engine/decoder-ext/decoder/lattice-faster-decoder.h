// Beam-search decoder over an FST that keeps every frame's tokens and links,
// so that a state-level lattice of the search can be taken at any time. A
// decoder can be deep-copied, which is what checkpointing a streaming search
// relies on.
#ifndef KALDI_DECODER_LATTICE_FASTER_DECODER_H_
#define KALDI_DECODER_LATTICE_FASTER_DECODER_H_

#include <fst/fstlib.h>

#include <limits>
#include <unordered_map>
#include <vector>

#include "base/kaldi-common.h"
#include "decoder-ext/decoder/pointer-map.h"
#include "itf/decodable-itf.h"
#include "lat/determinize-lattice-pruned.h"
#include "lat/kaldi-lattice.h"
#include "util/hash-list.h"

namespace kaldi {

struct LatticeFasterDecoderConfig {
  BaseFloat beam = 16.0;
  int32 max_active = std::numeric_limits<int32>::max();
  int32 min_active = 200;
  BaseFloat lattice_beam = 10.0;
  int32 prune_interval = 25;
  bool determinize_lattice = true;  // read by the decoder wrappers only
  BaseFloat beam_delta = 0.5;
  BaseFloat hash_ratio = 2.0;
  // Periodic pruning uses the tolerance lattice_beam * prune_scale.
  BaseFloat prune_scale = 0.1;
  int32 memory_pool_tokens_block_size = 256;
  int32 memory_pool_links_block_size = 256;
  // Options for the determinization that callers run on the raw lattice.
  fst::DeterminizeLatticePhonePrunedOptions det_opts;

  // Asserts that the values are usable.
  void Check() const {
    KALDI_ASSERT(beam > 0.0 && max_active > 1 && lattice_beam > 0.0 && min_active <= max_active &&
                 prune_interval > 0 && beam_delta > 0.0 && hash_ratio >= 1.0 && prune_scale > 0.0 &&
                 prune_scale < 1.0);
  }
};

namespace decoder {

// A link from a token to a token of the same frame (epsilon, ilabel 0) or of
// the next frame (emitting). acoustic_cost is stored shifted by the frame's
// cost offset.
template <typename Token>
struct ForwardLink {
  Token *next_tok;
  int32 ilabel;
  int32 olabel;
  BaseFloat graph_cost;
  BaseFloat acoustic_cost;
  ForwardLink *next;  // next link of the same source token

  ForwardLink(Token *next_tok, int32 ilabel, int32 olabel, BaseFloat graph_cost,
              BaseFloat acoustic_cost, ForwardLink *next)
      : next_tok(next_tok),
        ilabel(ilabel),
        olabel(olabel),
        graph_cost(graph_cost),
        acoustic_cost(acoustic_cost),
        next(next) {}
};

struct StdToken {
  typedef StdToken Token;
  typedef ForwardLink<Token> ForwardLinkT;

  BaseFloat tot_cost;    // best cost from the start (shifted by cost offsets)
  BaseFloat extra_cost;  // how much worse than the best complete path, >= 0
  ForwardLinkT *links;
  Token *next;  // next token of the same frame

  // The plain token keeps no backpointer.
  void SetBackpointer(Token *) {}

  StdToken(BaseFloat tot_cost, BaseFloat extra_cost, ForwardLinkT *links, Token *next, Token *)
      : tot_cost(tot_cost), extra_cost(extra_cost), links(links), next(next) {}
};

struct BackpointerToken {
  typedef BackpointerToken Token;
  typedef ForwardLink<Token> ForwardLinkT;

  BaseFloat tot_cost;
  BaseFloat extra_cost;
  ForwardLinkT *links;
  Token *next;
  Token *backpointer;  // the token tot_cost came from; null for the start

  void SetBackpointer(Token *b) { backpointer = b; }

  BackpointerToken(BaseFloat tot_cost, BaseFloat extra_cost, ForwardLinkT *links, Token *next,
                   Token *backpointer)
      : tot_cost(tot_cost),
        extra_cost(extra_cost),
        links(links),
        next(next),
        backpointer(backpointer) {}
};

}  // namespace decoder

template <typename FST, typename Token = decoder::StdToken>
class LatticeFasterDecoderTpl {
 public:
  typedef FST Fst;
  typedef typename FST::Arc Arc;
  typedef typename Arc::Label Label;
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Weight Weight;
  typedef decoder::ForwardLink<Token> ForwardLinkT;

  // Decodes over fst, which the caller keeps alive and owns.
  LatticeFasterDecoderTpl(const FST &fst, const LatticeFasterDecoderConfig &config);

  // Takes ownership of fst and deletes it when destroyed.
  LatticeFasterDecoderTpl(const LatticeFasterDecoderConfig &config, FST *fst);

  // Deep copy of the whole search: every frame's tokens and links, the token
  // hash of the newest frame, the cost offsets and flags. The copy shares only
  // the decoding graph, which it never owns; afterwards either decoder may go
  // on, be finalized or be destroyed without affecting the other.
  LatticeFasterDecoderTpl(const LatticeFasterDecoderTpl &other);

  LatticeFasterDecoderTpl &operator=(const LatticeFasterDecoderTpl &) = delete;

  ~LatticeFasterDecoderTpl();

  void SetOptions(const LatticeFasterDecoderConfig &config) { config_ = config; }
  const LatticeFasterDecoderConfig &GetOptions() const { return config_; }

  // Decodes the whole of a decodable that knows its last frame, then
  // finalizes. Returns whether any token survived to the end.
  bool Decode(DecodableInterface *decodable);

  // True if a final state was active on the last frame.
  bool ReachedFinal() const {
    return FinalRelativeCost() != std::numeric_limits<BaseFloat>::infinity();
  }

  // Best path through the raw lattice (final costs included if
  // use_final_probs and a final state was reached). False if empty.
  bool GetBestPath(Lattice *ofst, bool use_final_probs = true) const;

  // State-level lattice of the search: one state per token, frame by frame;
  // emitting arcs carry the unshifted acoustic cost. With use_final_probs,
  // only tokens in final states are final when any is; otherwise every
  // last-frame token is final with One. False if some frame has no tokens.
  // REQUIRES: NumFramesDecoded() > 0; not use_final_probs == false after
  // FinalizeDecoding().
  bool GetRawLattice(Lattice *ofst, bool use_final_probs = true) const;

  // The raw lattice determinized (pruned to lattice_beam) as a compact
  // lattice. Returns whether it has states.
  bool GetLattice(CompactLattice *ofst, bool use_final_probs = true) const;

  // Starts a new utterance: frees every token and expands the start state's
  // epsilon closure.
  void InitDecoding();

  // Decodes every frame the decodable has ready, or at most max_num_frames
  // more if that is >= 0. REQUIRES: InitDecoding() and not finalized.
  void AdvanceDecoding(DecodableInterface *decodable, int32 max_num_frames = -1);

  // Final pruning with the final costs; afterwards the search cannot advance.
  void FinalizeDecoding();

  // (best cost with final cost) - (best cost), +inf if no final state is
  // active.
  BaseFloat FinalRelativeCost() const;

  // Frames decoded since InitDecoding(); -1 if never initialised.
  int32 NumFramesDecoded() const { return static_cast<int32>(active_toks_.size()) - 1; }

 protected:
  typedef HashList<StateId, Token *> HashListT;
  typedef typename HashListT::Elem Elem;

  // The tokens of one frame (newest first) and whether they await pruning.
  struct TokenList {
    Token *toks = nullptr;
    bool must_prune_forward_links = true;
    bool must_prune_tokens = true;
  };

  void DeleteElems(Elem *list);
  void ClearActiveTokens();
  void PossiblyResizeHash(size_t num_toks);

  // Finds the token for state on frame entry frame_plus_one or adds it with
  // tot_cost; lowers its cost (and backpointer) when tot_cost is better.
  // *changed (if given) tells whether the token is new or improved.
  Elem *FindOrAddToken(StateId state, int32 frame_plus_one, BaseFloat tot_cost, Token *backpointer,
                       bool *changed);

  // Drops tok's forward links whose extra cost exceeds the lattice beam
  // (setting *links_pruned if any went) and returns the least of
  // tok_extra_cost and the kept links' extra costs (negative ones as 0).
  BaseFloat PruneLinksOfToken(Token *tok, BaseFloat tok_extra_cost, bool *links_pruned);
  void PruneForwardLinks(int32 frame_plus_one, bool *extra_costs_changed, bool *links_pruned,
                         BaseFloat delta);
  void PruneForwardLinksFinal();
  void PruneTokensForFrame(int32 frame_plus_one);
  void PruneActiveTokens(BaseFloat delta);

  void ComputeFinalCosts(std::unordered_map<Token *, BaseFloat> *final_costs,
                         BaseFloat *final_relative_cost, BaseFloat *final_best_cost) const;

  // Cutoff for expanding the tokens of list_head (beam, max/min active).
  BaseFloat GetCutoff(Elem *list_head, size_t *tok_count, BaseFloat *adaptive_beam,
                      Elem **best_elem);

  BaseFloat ProcessEmitting(DecodableInterface *decodable);
  void ProcessNonemitting(BaseFloat cutoff);

  void DeleteForwardLinks(Token *tok);

  // TopSortTokens' working memory, kept across the frames of one lattice.
  struct TopSortScratch {
    struct Position {
      int32 pos;
      bool marked;  // moved within the current round and not visited since
    };
    decoder::PointerMap<Token *, Position> positions{0};
    std::vector<Token *> tokens;
    std::vector<Token *> to_visit;
    std::vector<Token *> next_round;
  };

  // Orders a frame's tokens so that epsilon links go forward; oldest first
  // where the links allow.
  static void TopSortTokens(Token *tok_list, TopSortScratch *scratch,
                            std::vector<Token *> *topsorted_list);

  HashListT toks_;                      // the newest frame's tokens by state
  std::vector<TokenList> active_toks_;  // index f: tokens after f frames
  std::vector<const Elem *> queue_;     // scratch for ProcessNonemitting
  std::vector<BaseFloat> tmp_array_;    // scratch for GetCutoff
  const FST *fst_;
  bool delete_fst_;
  std::vector<BaseFloat> cost_offsets_;  // per decoded frame
  LatticeFasterDecoderConfig config_;
  int32 num_toks_;  // tokens on all frame lists
  bool warned_;
  bool decoding_finalized_;
  std::unordered_map<Token *, BaseFloat> final_costs_;  // set when finalized
  BaseFloat final_relative_cost_;
  BaseFloat final_best_cost_;
  fst::MemoryPool<Token> token_pool_;
  fst::MemoryPool<ForwardLinkT> forward_link_pool_;

 private:
  // Rebuilds every token, link and hash element of other in this decoder.
  void CopyTokenGraph(const LatticeFasterDecoderTpl &other);
};

typedef LatticeFasterDecoderTpl<fst::StdFst, decoder::StdToken> LatticeFasterDecoder;

}  // namespace kaldi

#endif  // KALDI_DECODER_LATTICE_FASTER_DECODER_H_
