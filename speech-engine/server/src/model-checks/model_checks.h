// Checks that the model files of one directory fit together where the
// engine relies on it while serving, run once at start-up after every file
// has been read. Each check throws std::runtime_error with one line that
// names the files (the model root followed by their relative paths) and the
// numbers that do not fit, and returns when everything fits.
#ifndef SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_CHECKS_H_
#define SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_CHECKS_H_

#include <fst/fstlib.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/kaldi-types.h"
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "hmm/transition-model.h"
#include "lm/const-arpa-lm.h"
#include "nnet3/am-nnet-simple.h"
#include "tree/context-dep.h"

namespace speech_engine {

// Phone symbols of phones.txt and their ids.
using PhoneIds = std::unordered_map<std::string, kaldi::int32>;

// The tree, the transition model and the network's output count the same
// pdfs, and the tree has the left-biphone context (width 2, central
// position 1) that hint graphs are compiled with.
void CheckPdfCounts(const std::string &root, const kaldi::ContextDependency &tree,
                    const kaldi::TransitionModel &transition_model,
                    const kaldi::nnet3::AmNnetSimple &acoustic_model);

// The tree answers every left-biphone context of the transition model's
// phones with pdfs for which the transition model has transition states, as
// hint graphs need. Expects the tree's width and central position checked.
void CheckTreeCoversPhones(const std::string &root, const kaldi::ContextDependency &tree,
                           const kaldi::TransitionModel &transition_model);

// The network's input "input" takes the pipeline's MFCC and its input
// "ivector" the extractor's i-vectors.
void CheckNetworkInputs(const std::string &root, const kaldi::nnet3::AmNnetSimple &acoustic_model,
                        const kaldi::OnlineNnet2FeaturePipelineInfo &features);

// The i-vector files fit the MFCC and one another: 2 rows of CMVN statistics
// over the MFCC, an LDA matrix over 7 spliced MFCC frames (with or without
// an offset column) whose output dimension is the UBM's and the extractor's
// feature dimension, and as many UBM Gaussians as the extractor has.
void CheckIvectorExtractorFiles(const std::string &root,
                                const kaldi::OnlineNnet2FeaturePipelineInfo &features);

// The word list's ids are dense from 0 and its last three symbols are
// "#nonterm_begin", "#nonterm_end" and "#nonterm:hint", in that order.
void CheckWordListNonterminals(const std::string &root, const fst::SymbolTable &words);

// The language model of the file lm_file under root speaks the word list's
// ids: its sentence start and end are the list's "<s>" and "</s>", and each
// of its words, the unknown word included, is a word of the list.
void CheckLanguageModelWords(const std::string &root, const char *lm_file,
                             const kaldi::ConstArpaLm &lm, const fst::SymbolTable &words);

// phones.txt has the symbols hint graphs are built from: "SIL", "#1", and
// the nonterminals at their ids from the offset ("#nonterm_bos" + 0,
// "#nonterm_begin" + 1, "#nonterm_end" + 2, "#nonterm:hint" + 4); and every
// phone of the transition model is a symbol of phones.txt below the offset.
void CheckPhoneSymbols(const std::string &root, const PhoneIds &phone_ids,
                       kaldi::int32 nonterm_phones_offset,
                       const kaldi::TransitionModel &transition_model);

// Every disambiguation id is a symbol of phones.txt and not a phone of the
// transition model.
void CheckDisambiguationPhones(const std::string &root,
                               const std::vector<kaldi::int32> &disambiguation_ids,
                               const PhoneIds &phone_ids,
                               const kaldi::TransitionModel &transition_model);

// Every left-context phone is a symbol of phones.txt from 1 up to the
// nonterminal offset ("#nonterm_bos" itself stands for no left context).
void CheckLeftContextPhones(const std::string &root, const std::vector<kaldi::int32> &phones,
                            const PhoneIds &phone_ids, kaldi::int32 nonterm_phones_offset);

// The lexicon has pronunciations (a missing file has none), and each of
// their phones, with its word-position suffix, is a symbol of phones.txt.
void CheckLexicon(const std::string &root,
                  const std::unordered_map<std::string, std::string> &lexicon,
                  const PhoneIds &phone_ids);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_CHECKS_H_
