/*
 * Compares loaded model files with one another and throws on the first disagreement in sizes, ids
 * or symbols. The checks share no state: each reads the objects it is given, and root serves only
 * to build the messages. The three checks of phone id lists go through FirstMisfit, each with its
 * own rule as the predicate. CheckPdfCounts has to run before CheckTreeCoversPhones, which queries
 * the tree with two-phone contexts and would ask the wrong question of a tree of another shape.
 */
#include "model_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "model_files.h"

namespace speech_engine {

namespace {

using kaldi::int32;

// The lines start alike so that a refusal is recognisable as one.
[[noreturn]] void Refuse(const std::string &what) {
  throw std::runtime_error("Inconsistent model directory: " + what);
}

// Turns the map from symbols to ids into a set of its ids, so that an id can be looked up without
// scanning the map. Symbols that share an id collapse into one entry.
std::unordered_set<int32> IdsOf(const PhoneIds &phone_ids) {
  std::unordered_set<int32> ids;
  for (const auto &entry : phone_ids) ids.insert(entry.second);
  return ids;
}

// The first of `listed` that is not an id of phones.txt or that `fits`
// rejects.
template <class Fits>
std::optional<int32> FirstMisfit(const std::vector<int32> &listed, const PhoneIds &phone_ids,
                                 Fits fits) {
  // Built once per call, so each listed id costs one lookup. `fits` is asked only about ids that
  // phones.txt has, and an empty list has no misfit.
  const std::unordered_set<int32> ids = IdsOf(phone_ids);
  for (int32 id : listed)
    if (ids.count(id) == 0 || !fits(id)) return id;
  return std::nullopt;
}

// The id of `symbol` in phones.txt, or -1.
int32 PhoneIdOf(const PhoneIds &phone_ids, const std::string &symbol) {
  auto found = phone_ids.find(symbol);
  return found == phone_ids.end() ? -1 : found->second;
}

}  // namespace

void CheckPdfCounts(const std::string &root, const kaldi::ContextDependency &tree,
                    const kaldi::TransitionModel &transition_model,
                    const kaldi::nnet3::AmNnetSimple &acoustic_model) {
  const int32 tree_pdfs = tree.NumPdfs();
  // Two comparisons with the tree's count establish that all three are equal. A tree with 3000
  // pdfs needs a transition model with 3000 and a network with 3000 outputs.
  if (tree_pdfs != transition_model.NumPdfs() || tree_pdfs != acoustic_model.NumPdfs()) {
    std::ostringstream what;
    what << root << kTreeFile << " has " << tree_pdfs << " pdfs, the transition model of " << root
         << kAcousticModelFile << " " << transition_model.NumPdfs() << " and its network "
         << acoustic_model.NumPdfs() << " outputs";
    Refuse(what.str());
  }
  // Width 2 with central position 1 means that a context is {left, phone}, the order in which
  // CheckTreeCoversPhones passes it to the tree.
  if (tree.ContextWidth() != 2 || tree.CentralPosition() != 1) {
    std::ostringstream what;
    what << root << kTreeFile << " has context width " << tree.ContextWidth()
         << " and central position " << tree.CentralPosition()
         << "; hint graphs need a left-biphone tree (2 and 1)";
    Refuse(what.str());
  }
}

// Collects the combinations the transition model has, then asks the tree about each ordered pair
// of phones and looks up what it answers. The work grows with the square of the number of phones:
// 100 phones make 10,000 contexts.
void CheckTreeCoversPhones(const std::string &root, const kaldi::ContextDependency &tree,
                           const kaldi::TransitionModel &transition_model) {
  // (phone, HMM state, forward pdf, self-loop pdf) of every transition state.
  std::set<std::array<int32, 4>> tuples;
  // Transition states are numbered from 1, hence the inclusive upper bound.
  for (int32 state = 1; state <= transition_model.NumTransitionStates(); state++)
    tuples.insert({transition_model.TransitionStateToPhone(state),
                   transition_model.TransitionStateToHmmState(state),
                   transition_model.TransitionStateToForwardPdf(state),
                   transition_model.TransitionStateToSelfLoopPdf(state)});
  const kaldi::HmmTopology &topology = transition_model.GetTopo();
  const std::vector<int32> &phones = transition_model.GetPhones();
  for (int32 phone : phones) {
    const kaldi::HmmTopology::TopologyEntry &entry = topology.TopologyForPhone(phone);
    // Indexed by pdf class and reused for each left phone. The HMM states are looked at only when
    // the tree has answered for all classes, so no pdf left over from an earlier context is read.
    std::vector<int32> pdfs(topology.NumPdfClasses(phone));
    for (int32 left : phones) {
      bool covered = true;
      // Having covered in the condition ends the loop at the first class the tree has no answer
      // for, and also skips the loop after it.
      for (size_t pdf_class = 0; covered && pdf_class < pdfs.size(); pdf_class++)
        covered = tree.Compute({left, phone}, static_cast<int32>(pdf_class), &pdfs[pdf_class]);
      for (size_t state = 0; covered && state < entry.size(); state++) {
        const kaldi::HmmTopology::HmmState &hmm_state = entry[state];
        // A state without a pdf class, such as the final state of a topology, emits nothing and
        // has no pdfs to look up. kNoPdf is no valid index into pdfs either.
        if (hmm_state.forward_pdf_class == kaldi::kNoPdf) continue;
        // The forward and the self-loop pdf must occur together in one transition state, not
        // merely each in some state. If the tree gives phone 7 the pdfs {12, 30} and HMM state 0
        // has forward class 0 and self-loop class 1, the set must hold {7, 0, 12, 30}.
        covered = tuples.count({phone, static_cast<int32>(state), pdfs[hmm_state.forward_pdf_class],
                                pdfs[hmm_state.self_loop_pdf_class]}) > 0;
      }
      if (!covered) {
        std::ostringstream what;
        what << root << kTreeFile << " gives phone " << phone << " after phone " << left
             << " no pdfs that the transition model of " << root << kAcousticModelFile << " has";
        Refuse(what.str());
      }
    }
  }
}

void CheckNetworkInputs(const std::string &root, const kaldi::nnet3::AmNnetSimple &acoustic_model,
                        const kaldi::OnlineNnet2FeaturePipelineInfo &features) {
  const kaldi::nnet3::Nnet &network = acoustic_model.GetNnet();
  const int32 mfcc_dim = features.mfcc_opts.num_ceps;
  // InputDim gives -1 for an input the network does not have, so a missing input is refused here
  // as a mismatch and appears as -1 in the message.
  if (network.InputDim("input") != mfcc_dim) {
    std::ostringstream what;
    what << "the network of " << root << kAcousticModelFile << " takes "
         << network.InputDim("input") << " features at its input \"input\", but the MFCC has "
         << mfcc_dim;
    Refuse(what.str());
  }
  if (network.InputDim("ivector") != features.IvectorDim()) {
    std::ostringstream what;
    what << "the network of " << root << kAcousticModelFile << " takes i-vectors of "
         << network.InputDim("ivector") << " at its input \"ivector\", but " << root
         << kIvectorExtractorFile << " gives " << features.IvectorDim();
    Refuse(what.str());
  }
}

void CheckIvectorExtractorFiles(const std::string &root,
                                const kaldi::OnlineNnet2FeaturePipelineInfo &features) {
  const kaldi::OnlineIvectorExtractionInfo &ivectors = features.ivector_extractor_info;
  const int32 mfcc_dim = features.mfcc_opts.num_ceps;
  // One stream serves all the branches: Refuse does not return, so at most one message is ever
  // written to it.
  std::ostringstream what;
  const kaldi::Matrix<double> &stats = ivectors.global_cmvn_stats;
  // Row 0 holds sums and row 1 sums of squares, and the extra last column holds the frame count.
  // For 40 coefficients that makes 2 x 41.
  if (stats.NumRows() != 2 || stats.NumCols() != mfcc_dim + 1) {
    what << root << kGlobalCmvnStatsFile << " is " << stats.NumRows() << " x " << stats.NumCols()
         << ", but statistics of the " << mfcc_dim << " MFCC are 2 x " << mfcc_dim + 1;
    Refuse(what.str());
  }
  // The frame itself and its neighbours on both sides: 40 coefficients with 3 frames of context on
  // each side give 40 * (3 + 1 + 3) = 280 columns.
  const int32 spliced_dim =
      mfcc_dim * (ivectors.splice_opts.left_context + 1 + ivectors.splice_opts.right_context);
  const kaldi::Matrix<kaldi::BaseFloat> &lda = ivectors.lda_mat;
  // In that example 281 columns pass as well; the last one is then a constant offset added to the
  // linear transform.
  if (lda.NumCols() != spliced_dim && lda.NumCols() != spliced_dim + 1) {
    what << root << kLdaMatrixFile << " has " << lda.NumCols()
         << " columns, but the spliced MFCC has " << spliced_dim << " (" << spliced_dim + 1
         << " with an offset)";
    Refuse(what.str());
  }
  // The number of rows is the dimension of the transformed feature, which both the UBM and the
  // extractor take as input.
  if (lda.NumRows() != ivectors.diag_ubm.Dim() || lda.NumRows() != ivectors.extractor.FeatDim()) {
    what << root << kLdaMatrixFile << " gives " << lda.NumRows() << " dimensions, " << root
         << kDiagUbmFile << " takes " << ivectors.diag_ubm.Dim() << " and " << root
         << kIvectorExtractorFile << " " << ivectors.extractor.FeatDim();
    Refuse(what.str());
  }
  // The posteriors of the UBM's Gaussians are used for the extractor's Gaussians of the same
  // index, so the counts must agree.
  if (ivectors.diag_ubm.NumGauss() != ivectors.extractor.NumGauss()) {
    what << root << kDiagUbmFile << " has " << ivectors.diag_ubm.NumGauss() << " Gaussians, but "
         << root << kIvectorExtractorFile << " " << ivectors.extractor.NumGauss();
    Refuse(what.str());
  }
}

void CheckWordListNonterminals(const std::string &root, const fst::SymbolTable &words) {
  const int64_t size = static_cast<int64_t>(words.NumSymbols());
  const char *const nonterminals[] = {"#nonterm_begin", "#nonterm_end", "#nonterm:hint"};
  // AvailableKey is one above the highest id, so a gap makes it larger than the number of symbols:
  // the ids 0, 1, 2 and 4 are 4 symbols with the next free id 5 and are refused. The size test
  // keeps size - 3 from going below 0 in the loop.
  bool fits = words.AvailableKey() == size && size >= 3;
  // With 1000 symbols this compares the ids 997, 998 and 999, and stops at the first that differs.
  for (int64_t i = 0; fits && i < 3; i++) fits = words.Find(size - 3 + i) == nonterminals[i];
  if (!fits) {
    std::ostringstream what;
    what << root << kWordListFile << " (" << size << " symbols, next free id "
         << words.AvailableKey()
         << ") does not number its words from 0 without gaps and end in #nonterm_begin, "
            "#nonterm_end, #nonterm:hint";
    Refuse(what.str());
  }
}

void CheckLanguageModelWords(const std::string &root, const char *lm_file,
                             const kaldi::ConstArpaLm &lm, const fst::SymbolTable &words) {
  // Find gives -1 for a symbol the list lacks, and the message then shows that value.
  const int64_t bos = words.Find("<s>"), eos = words.Find("</s>");
  const int64_t size = static_cast<int64_t>(words.NumSymbols());
  // The number of words is only an upper limit: the language model may have fewer words than the
  // list, but not more.
  if (lm.BosSymbol() != bos || lm.EosSymbol() != eos || lm.NumWords() > size) {
    std::ostringstream what;
    what << root << lm_file << " has sentence start " << lm.BosSymbol() << ", end "
         << lm.EosSymbol() << " and " << lm.NumWords() << " words, but " << root << kWordListFile
         << " has <s> " << bos << ", </s> " << eos << " and " << size << " words";
    Refuse(what.str());
  }
}

void CheckPhoneSymbols(const std::string &root, const PhoneIds &phone_ids,
                       int32 nonterm_phones_offset,
                       const kaldi::TransitionModel &transition_model) {
  // The numbers are distances from the offset, not positions in this array: an offset of 200 calls
  // for the ids 200, 201, 202 and 204.
  const std::pair<const char *, int32> nonterminals[] = {
      {"#nonterm_bos", 0}, {"#nonterm_begin", 1}, {"#nonterm_end", 2}, {"#nonterm:hint", 4}};
  for (const auto &[symbol, offset] : nonterminals) {
    const int32 id = PhoneIdOf(phone_ids, symbol);
    // A missing symbol has the id -1, which a non-negative offset cannot produce, so one
    // comparison covers both absence and a wrong id.
    if (id != nonterm_phones_offset + offset) {
      std::ostringstream what;
      what << root << kPhonesFile << " gives " << symbol << " the id " << id << ", but " << root
           << kNontermPhonesOffsetFile << " (" << nonterm_phones_offset << ") makes it "
           << nonterm_phones_offset + offset;
      Refuse(what.str());
    }
  }
  for (const char *symbol : {"SIL", "#1"}) {
    // These two only have to exist; their ids are not tied to the offset.
    if (PhoneIdOf(phone_ids, symbol) < 0)
      Refuse(root + kPhonesFile + " lacks the symbol " + symbol + " that hint graphs use");
  }
  // The bound is strict because the offset itself is the id of #nonterm_bos, as checked above.
  const std::optional<int32> phone =
      FirstMisfit(transition_model.GetPhones(), phone_ids,
                  [&](int32 id) { return id < nonterm_phones_offset; });
  if (phone) {
    std::ostringstream what;
    what << "phone " << *phone << " of the transition model of " << root << kAcousticModelFile
         << " is not a phone of " << root << kPhonesFile << " below the nonterminal offset "
         << nonterm_phones_offset;
    Refuse(what.str());
  }
}

void CheckDisambiguationPhones(const std::string &root,
                               const std::vector<int32> &disambiguation_ids,
                               const PhoneIds &phone_ids,
                               const kaldi::TransitionModel &transition_model) {
  const std::vector<int32> &phones = transition_model.GetPhones();
  // The binary search needs the phones in ascending order, which is how Kaldi's topology keeps
  // them. Finding the id means that it is a real phone, so the result is negated.
  const std::optional<int32> id = FirstMisfit(disambiguation_ids, phone_ids, [&](int32 id) {
    return !std::binary_search(phones.begin(), phones.end(), id);
  });
  if (id) {
    std::ostringstream what;
    what << "disambiguation id " << *id << " of " << root << kDisambiguationFile
         << " is not a symbol of " << root << kPhonesFile
         << " or is a phone of the transition model of " << root << kAcousticModelFile;
    Refuse(what.str());
  }
}

void CheckLeftContextPhones(const std::string &root, const std::vector<int32> &phones,
                            const PhoneIds &phone_ids, int32 nonterm_phones_offset) {
  // Both ends are included: with an offset of 200 the ids 1 and 200 pass, while 0, which is
  // epsilon, and 201 do not.
  const std::optional<int32> phone = FirstMisfit(
      phones, phone_ids, [&](int32 id) { return id >= 1 && id <= nonterm_phones_offset; });
  if (phone) {
    std::ostringstream what;
    what << "left-context phone " << *phone << " of " << root << kLeftContextPhonesFile
         << " is not a symbol of " << root << kPhonesFile << " from 1 to the offset "
         << nonterm_phones_offset;
    Refuse(what.str());
  }
}

void CheckLexicon(const std::string &root,
                  const std::unordered_map<std::string, std::string> &lexicon,
                  const PhoneIds &phone_ids) {
  // An empty map would go through the loop below without a single comparison, so it needs its own
  // refusal.
  if (lexicon.empty()) Refuse(root + kLexiconFile + " is missing or has no pronunciation");
  // The map is unordered, so when several words have unknown phones it is not fixed which one the
  // message names.
  for (const auto &[word, pronunciation] : lexicon) {
    std::istringstream phones(pronunciation);
    std::string phone;
    // Splits at runs of whitespace and compares whole tokens: where phones.txt has only AH_B, a
    // plain AH is refused.
    while (phones >> phone) {
      if (phone_ids.count(phone) == 0) {
        std::ostringstream what;
        what << "the pronunciation of " << word << " in " << root << kLexiconFile << " uses "
             << phone << ", which " << root << kPhonesFile << " lacks";
        Refuse(what.str());
      }
    }
  }
}

}  // namespace speech_engine
