// The demo model directory with one file damaged or taken from another
// model, loaded in-process the way start-up loads it: each copy either loads
// and recognizes as the whole directory does, or is refused with one line
// that names the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "loaded_demo_model.h"
#include "tone_audio.h"
#include "write_demo_model.h"

namespace demo_model {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The words spoken and the hint word that is outside the vocabulary.
const std::vector<std::string> kSpokenWords = {"open", "kotlin"};
// The sole hint, and also the second spoken word, so the expected transcript depends on the hint
// graph as well as on the vocabulary.
const std::vector<std::string> kHints = {"kotlin"};

// Written once per process, on first use, and then shared by all cases. Treat it as read-only: a
// case damages its own copy, and a change made here would leak into the cases after it.
const fs::path &DemoModelRoot() {
  static const fs::path root = [] {
    fs::path path = fs::path(testing::TempDir()) / "model_directory_checks_test_demo";
    fs::remove_all(path);
    WriteDemoModel(path.string());
    return path;
  }();
  return root;
}

// A file of the toolkit-generated model, whose files fit one another but
// not the demo model's.
std::string OtherModelFile(const std::string &relative) {
  return kaldi::FixturePath("model/" + relative);
}

// Binary mode keeps the bytes as they are, which the byte offsets of FlippedBit depend on. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the content is on disk before the
// model is loaded.
void WriteFile(const fs::path &path, const std::string &content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Changes the file at the path it is given.
using Damage = std::function<void(const fs::path &)>;

Damage Removed() {
  return [](const fs::path &path) { fs::remove(path); };
}

// The content is captured by value, because the returned function is stored in kCases and runs
// long after the argument is gone.
Damage Replaced(const std::string &content) {
  return [content](const fs::path &path) { WriteFile(path, content); };
}

// Keeps the first half, rounded down: 101 bytes become 50. The header survives in a file of some
// length, so the reader has to notice the missing end.
Damage Truncated() {
  return [](const fs::path &path) {
    const std::string content = ReadFile(path);
    WriteFile(path, content.substr(0, content.size() / 2));
  };
}

// Inverts one bit and keeps the size, so the damage shows in the content alone. With bit 1 the
// mask is 1 << 1 = 2, and a byte of 5 becomes 7.
Damage FlippedBit(size_t byte, int bit) {
  return [byte, bit](const fs::path &path) {
    std::string content = ReadFile(path);
    // A fatal failure leaves just this function; the test stops because it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_LT(byte, content.size());
    content[byte] = static_cast<char>(content[byte] ^ (1 << bit));
    WriteFile(path, content);
  };
}

// The file put in place is well formed, so it has to be refused for not fitting the rest of the
// model.
Damage TakenFrom(const std::string &other) {
  return [other](const fs::path &path) {
    fs::copy_file(other, path, fs::copy_options::overwrite_existing);
  };
}

// Replaces the first occurrence of `from`, which the file must hold.
Damage Edited(const std::string &from, const std::string &to) {
  return [from, to](const fs::path &path) {
    std::string content = ReadFile(path);
    const size_t at = content.find(from);
    // Without this check an edit that matches nothing would leave the file intact, and the case
    // would test an undamaged model.
    ASSERT_NE(at, std::string::npos) << path << " lacks " << from;
    WriteFile(path, content.replace(at, from.size(), to));
  };
}

// What loading the damaged copy must lead to; the test has one branch for each value.
enum class Outcome {
  kRefused,             // loading throws one line that names the file
  kRecognizes,          // loads and recognizes the spoken words
  kServesWithoutWords,  // loads and answers, with no words to name
};

// One row of the table. The name also becomes part of a directory name and of the test's name, so
// it must be unique and made of letters, digits and underscores.
struct DamageCase {
  const char *name;
  const char *file;  // under the model root
  Damage damage;
  Outcome outcome;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

// The best transcript the model gives for the spoken words with the hint.
std::string BestTranscript(const LoadedDemoModel &model) {
  // Takes the path of a stream: start an utterance with the hint graph, feed the audio, ask for
  // the lattice, then build the reply from it. The same hints go to both ends, since the reply has
  // to name the words that the graph added.
  speech_engine::Recognizer recognizer(model.config());
  recognizer.Init(model.HintFsts(kHints));
  recognizer.ProcessAudio(ToFloat(SynthesizeWords(kSpokenWords, {})));
  std::optional<kaldi::Lattice> lattice;
  // The result arrives through the callback, and lattice is read as soon as GetResponse returns.
  // It stays empty if no lattice is delivered.
  recognizer.GetResponse(
      [&](std::optional<kaldi::Lattice> result) { lattice = std::move(result); });
  speech_engine::AlternativesResponse reply = model.Alternatives(kHints, std::move(lattice));
  // A reply without alternatives counts as an empty transcript.
  return reply.alternatives_size() > 0 ? reply.alternatives(0).transcript() : "";
}

class ModelDirectoryChecksTest : public testing::TestWithParam<DamageCase> {};

TEST_P(ModelDirectoryChecksTest, LoadsAndRecognizesOrRefusesNamingTheFile) {
  const DamageCase &c = GetParam();
  // A directory of its own for each case, cleared first because a run that was cut short may have
  // left one behind.
  const fs::path root = fs::path(testing::TempDir()) / (std::string("model_checks_") + c.name);
  fs::remove_all(root);
  fs::copy(DemoModelRoot(), root, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(c.damage(root / c.file));
  // LoadedDemoModel cannot be copied, so it is built in place. If its constructor throws, the
  // optional stays empty, which is how the checks below tell a refusal from a load.
  std::optional<LoadedDemoModel> model;
  std::string error;
  try {
    model.emplace(root.string());
  } catch (const std::runtime_error &e) {
    error = e.what();
  }
  switch (c.outcome) {
    case Outcome::kRefused:
      EXPECT_FALSE(model.has_value()) << "loaded";
      // The full path is required, not just the file name, so a message about another file or
      // another copy does not pass.
      EXPECT_THAT(error, HasSubstr((root / c.file).string()));
      EXPECT_THAT(error, Not(HasSubstr("\n")));
      break;
    case Outcome::kRecognizes:
      ASSERT_TRUE(model.has_value()) << error;
      EXPECT_EQ(BestTranscript(*model), "open kotlin");
      break;
    case Outcome::kServesWithoutWords:
      ASSERT_TRUE(model.has_value()) << error;
      // Looks just for the vocabulary word, whose name has to come from words.txt; what becomes of
      // the hint word is left open.
      EXPECT_THAT(BestTranscript(*model), Not(HasSubstr("open")));
      break;
  }
  // The model goes before its directory, so that it is not left holding files that are being
  // deleted.
  model.reset();
  fs::remove_all(root);
}

// Paths relative to a model root. Each one locates the file to damage and the path expected in the
// error, and some also name the counterpart in the other model, so both models need the same
// layout.
const char kOffset[] = "export/nonterm_phones_offset.int";
const char kLdaMatrix[] = "export/ivector_extractor/final.mat";
const char kCmvnStats[] = "export/ivector_extractor/global_cmvn.stats";
const char kUbm[] = "export/ivector_extractor/final.dubm";
const char kExtractor[] = "export/ivector_extractor/final.ie";
const char kAcousticModel[] = "export/final.mdl";
const char kGraph[] = "export/graph/HCLG.fst";
const char kWords[] = "export/graph/words.txt";
const char kDecodingLm[] = "export/lang/const_arpa";
const char kFinalLm[] = "export/lang/final_const_arpa";
const char kG2pModel[] = "g2p/model.fst";
const char kTree[] = "export/tree";
const char kDisambiguation[] = "export/graph/phones/disambig.int";
const char kLexicon[] = "export/lang/lexicon.txt";
const char kLeftContext[] = "export/lang/phones/left_context_phones.int";
const char kPhones[] = "export/lang/phones.txt";

// Apart from the intact control, a case changes one file, by breaking its format, by removing it,
// or by giving it valid content that contradicts the other files. Byte offsets, ids and edited
// strings such as "#nonterm_begin 19" are tied to what WriteDemoModel writes and need revising
// when its output changes.
const DamageCase kCases[] = {
    {"intact", kWords, [](const fs::path &) {}, Outcome::kRecognizes},
    {"offset_off_by_one", kOffset, Replaced("65\n"), Outcome::kRefused},
    {"offset_missing", kOffset, Removed(), Outcome::kRefused},
    {"lda_matrix_truncated", kLdaMatrix, Truncated(), Outcome::kRefused},
    {"lda_matrix_of_other_model", kLdaMatrix, TakenFrom(OtherModelFile(kLdaMatrix)),
     Outcome::kRefused},
    {"cmvn_stats_of_wrong_size", kCmvnStats, Replaced("[ 1 2\n 3 4 ]\n"), Outcome::kRefused},
    {"ubm_truncated", kUbm, Truncated(), Outcome::kRefused},
    {"ubm_of_other_model", kUbm, TakenFrom(OtherModelFile(kUbm)), Outcome::kRefused},
    {"extractor_truncated", kExtractor, Truncated(), Outcome::kRefused},
    {"extractor_of_other_model", kExtractor, TakenFrom(OtherModelFile(kExtractor)),
     Outcome::kRefused},
    {"acoustic_model_truncated", kAcousticModel, Truncated(), Outcome::kRefused},
    {"acoustic_model_of_other_model", kAcousticModel, TakenFrom(OtherModelFile(kAcousticModel)),
     Outcome::kRefused},
    {"graph_arc_table_bit", kGraph, FlippedBit(975, 0), Outcome::kRefused},
    {"graph_final_weight_bit", kGraph, FlippedBit(245, 1), Outcome::kRefused},
    {"graph_truncated", kGraph, Truncated(), Outcome::kRefused},
    {"graph_of_other_model", kGraph, TakenFrom(OtherModelFile(kGraph)), Outcome::kRefused},
    {"words_missing", kWords, Removed(), Outcome::kServesWithoutWords},
    {"words_without_nonterminals", kWords, Edited("#nonterm_begin 19\n", ""), Outcome::kRefused},
    {"words_of_other_model", kWords, TakenFrom(OtherModelFile(kWords)), Outcome::kRefused},
    {"decoding_lm_truncated", kDecodingLm, Truncated(), Outcome::kRefused},
    {"decoding_lm_of_other_model", kDecodingLm, TakenFrom(OtherModelFile(kDecodingLm)),
     Outcome::kRefused},
    {"final_lm_truncated", kFinalLm, Truncated(), Outcome::kRefused},
    {"final_lm_of_other_model", kFinalLm, TakenFrom(OtherModelFile(kFinalLm)), Outcome::kRefused},
    {"g2p_model_truncated", kG2pModel, Truncated(), Outcome::kRefused},
    {"g2p_model_missing", kG2pModel, Removed(), Outcome::kRefused},
    {"tree_truncated", kTree, Truncated(), Outcome::kRefused},
    {"tree_missing", kTree, Removed(), Outcome::kRefused},
    {"tree_leaf_without_transition_state", kTree, FlippedBit(60, 0), Outcome::kRefused},
    {"tree_of_other_model", kTree, TakenFrom(OtherModelFile(kTree)), Outcome::kRefused},
    {"disambiguation_empty", kDisambiguation, Replaced(""), Outcome::kRefused},
    {"disambiguation_missing", kDisambiguation, Removed(), Outcome::kRefused},
    {"disambiguation_outside_phones", kDisambiguation, Replaced("54\n1000\n"), Outcome::kRefused},
    {"disambiguation_is_a_phone", kDisambiguation, Replaced("3\n54\n"), Outcome::kRefused},
    {"lexicon_missing", kLexicon, Removed(), Outcome::kRefused},
    {"lexicon_empty", kLexicon, Replaced(""), Outcome::kRefused},
    {"lexicon_unknown_phone", kLexicon, Edited("close T2", "close X9"), Outcome::kRefused},
    {"left_context_empty", kLeftContext, Replaced("\n"), Outcome::kRefused},
    {"left_context_missing", kLeftContext, Removed(), Outcome::kRefused},
    {"left_context_outside_phones", kLeftContext, Replaced("3\n999\n"), Outcome::kRefused},
    {"phones_of_other_model", kPhones, TakenFrom(OtherModelFile(kPhones)), Outcome::kRefused},
    {"phones_without_hint_nonterminal", kPhones, Edited("#nonterm:hint", "#nonterm:other"),
     Outcome::kRefused},
    {"phones_truncated", kPhones, Truncated(), Outcome::kRefused},
    {"phones_missing", kPhones, Removed(), Outcome::kRefused},
};

INSTANTIATE_TEST_SUITE_P(DemoModelFiles, ModelDirectoryChecksTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DamageCase> &info) {
                           // Names the test after its case instead of its index, so that a single
                           // case can be picked with a filter.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace demo_model
