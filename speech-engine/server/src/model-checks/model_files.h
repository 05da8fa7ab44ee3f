// The paths of the speech engine's model files under the model root, in the
// order start-up reads them.
#ifndef SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_FILES_H_
#define SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_FILES_H_

namespace speech_engine {

// Holds path suffixes that the checks append to the model root as they stand. Each starts with a
// slash, so a root that ends in one would give a double slash in the messages.
inline constexpr char kNontermPhonesOffsetFile[] = "/export/nonterm_phones_offset.int";
inline constexpr char kLdaMatrixFile[] = "/export/ivector_extractor/final.mat";
inline constexpr char kGlobalCmvnStatsFile[] = "/export/ivector_extractor/global_cmvn.stats";
inline constexpr char kDiagUbmFile[] = "/export/ivector_extractor/final.dubm";
inline constexpr char kIvectorExtractorFile[] = "/export/ivector_extractor/final.ie";
// This file holds both the transition model and the network, so messages about either of them name
// this path.
inline constexpr char kAcousticModelFile[] = "/export/final.mdl";
inline constexpr char kDecodingGraphFile[] = "/export/graph/HCLG.fst";
inline constexpr char kWordListFile[] = "/export/graph/words.txt";
inline constexpr char kDecodingLmFile[] = "/export/lang/const_arpa";
inline constexpr char kFinalLmFile[] = "/export/lang/final_const_arpa";
inline constexpr char kG2pModelFile[] = "/g2p/model.fst";
// The checks of pdf counts and of phone coverage name this file together with the acoustic model,
// because the two must come from the same tree.
inline constexpr char kTreeFile[] = "/export/tree";
inline constexpr char kDisambiguationFile[] = "/export/graph/phones/disambig.int";
inline constexpr char kLexiconFile[] = "/export/lang/lexicon.txt";
inline constexpr char kLeftContextPhonesFile[] = "/export/lang/phones/left_context_phones.int";
inline constexpr char kPhonesFile[] = "/export/lang/phones.txt";

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_MODEL_CHECKS_MODEL_FILES_H_
