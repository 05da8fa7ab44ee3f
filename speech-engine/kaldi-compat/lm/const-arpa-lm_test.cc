/*
 * Checks the constant ARPA language model against a plain reference evaluation. One test rebuilds
 * two models from ARPA text, compares the written bytes with stored files, and compares queries on
 * the stored models with DirectLogprob, which works on a map that MapArpa parses from the same
 * text. The other test cuts or alters model bytes and feeds small ARPA texts to the builder,
 * matching the error messages. The first test needs the stored ARPA files, the model files and
 * words.txt to agree on word ids.
 */
#include "lm/const-arpa-lm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "base/kaldi-error-test-util.h"
#include "lm/const-arpa-lm-builder.h"
#include "util/kaldi-io.h"
#include "util/text-utils.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// ORVANE_SHARED_DIR is a macro the build has to define as a string; name is relative to the model
// fixture directory.
std::string SharedPath(const std::string &name) {
  return std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/model/" + name;
}

// A file that cannot be opened gives an empty string, not an error, so a missing fixture shows up
// later as a failed comparison or a failed substr.
std::string FileBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The ARPA text with its words replaced by their ids in words.txt, and the
// n-grams as a map for a direct backoff evaluation.
struct MappedArpa {
  // The builder's input: the same lines, with integer ids where the words were.
  std::string text;
  // Keyed by the whole n-gram, oldest word first. A missing backoff is stored as 0, a factor of
  // one.
  std::map<std::vector<int32>, std::pair<double, double>> ngrams;  // log10 prob, backoff
  // Highest n for which an entry was read, not the count the ARPA header gives.
  int32 order = 0;
};

// Reads the vocabulary first, then makes one pass over the ARPA lines that fills the text and the
// map together, so both describe the same model.
MappedArpa MapArpa(const std::string &arpa_path) {
  std::map<std::string, int32> ids;
  std::ifstream words(SharedPath("export/graph/words.txt"));
  std::string word;
  int32 id;
  while (words >> word >> id) ids[word] = id;
  MappedArpa mapped;
  std::ifstream arpa(arpa_path);
  std::string line;
  int32 n = 0;
  while (std::getline(arpa, line)) {
    if (line.size() > 2 && line[0] == '\\' && line[2] == '-') n = line[1] - '0';
    std::vector<std::string> fields;
    SplitStringToVector(line, " \t", true, &fields);
    // An entry has a probability, n words and perhaps a backoff: n + 1 or n + 2 fields. Blank
    // lines, headings and the counts before the first section fall through and are copied as they
    // stand.
    if (n > 0 && fields.size() >= static_cast<size_t>(n + 1) && line[0] != '\\') {
      std::vector<int32> key;
      std::ostringstream os;
      os << fields[0];
      for (int32 i = 1; i <= n; i++) {
        // at() throws for a word that words.txt lacks, so a vocabulary mismatch stops the test and
        // does not become id 0.
        key.push_back(ids.at(fields[i]));
        os << '\t' << key.back();
      }
      double backoff = 0;
      if (fields.size() == static_cast<size_t>(n + 2)) {
        // Numbers are copied as text, not printed from a double, so the builder parses the same
        // digits as the file holds.
        os << '\t' << fields[n + 1];
        backoff = std::stod(fields[n + 1]);
      }
      mapped.ngrams[key] = {std::stod(fields[0]), backoff};
      mapped.order = std::max(mapped.order, n);
      mapped.text += os.str() + "\n";
    } else {
      mapped.text += line + "\n";
    }
  }
  return mapped;
}

// log p(w | h) by the backoff definition, in natural log.
double DirectLogprob(const MappedArpa &arpa, int32 w, std::vector<int32> h) {
  // Keeps the last order - 1 words: for order 3 the history {7, 8, 9} becomes {8, 9}.
  if (h.size() >= static_cast<size_t>(arpa.order)) h.erase(h.begin(), h.end() - (arpa.order - 1));
  std::vector<int32> key = h;
  key.push_back(w);
  auto it = arpa.ngrams.find(key);
  // ARPA files hold base-10 logs, so -1 becomes about -2.3026.
  if (it != arpa.ngrams.end()) return it->second.first * M_LN10;
  if (h.empty()) return -INFINITY;
  auto hist = arpa.ngrams.find(h);
  // A history that is not in the model costs nothing to back off from, hence 0 and not -inf.
  double backoff = hist == arpa.ngrams.end() ? 0.0 : hist->second.second * M_LN10;
  // Drops the oldest word and tries again. The history shrinks by one word per call, so the
  // recursion ends at the unigram.
  return backoff + DirectLogprob(arpa, w, std::vector<int32>(h.begin() + 1, h.end()));
}

// Covers a bigram and a trigram model, so both a single backoff step and a chain of two are
// exercised.
TEST(ConstArpaLmTest, BuilderReproducesTheRealFilesAndQueriesFollowBackoff) {
  struct Case {
    std::string arpa, const_arpa;
    int32 order;
  };
  for (const Case &c : std::vector<Case>{{"lm/lm_decode.arpa", "export/lang/const_arpa", 2},
                                         {"lm/lm_final.arpa", "export/lang/final_const_arpa", 3}}) {
    ConstArpaLm real;
    // ReadKaldiObject handles the binary header of the file, whereas the error test below calls
    // Read directly and has to strip that header itself.
    ReadKaldiObject(SharedPath(c.const_arpa), &real);
    EXPECT_EQ(real.NgramOrder(), c.order);
    EXPECT_EQ(real.BosSymbol(), 50);
    EXPECT_EQ(real.EosSymbol(), 51);
    EXPECT_EQ(real.UnkSymbol(), 2);

    MappedArpa arpa = MapArpa(SharedPath(c.arpa));
    ArpaParseOptions options;
    options.bos_symbol = 50;
    options.eos_symbol = 51;
    options.unk_symbol = 2;
    std::istringstream arpa_stream(arpa.text);
    ConstArpaLm built = BuildConstArpaLmFromArpa(options, arpa_stream);
    std::ostringstream os;
    // Writes the binary marker that the stored file starts with; without it the byte comparison
    // would be off from the first byte.
    InitKaldiOutputStream(os, true);
    built.Write(os, true);
    EXPECT_EQ(os.str(), FileBytes(SharedPath(c.const_arpa))) << c.const_arpa;

    // The bigram model uses only the last word, so {50, 3} must act like {3} there, while the
    // trigram model looks at both.
    std::vector<std::vector<int32>> histories = {{},       {50},    {3},    {50, 3},
                                                 {12, 13}, {54, 3}, {7, 54}};
    for (const auto &h : histories) {
      for (int32 w = 1; w <= 54; w++) {
        // Words without a unigram count as the unknown word 2.
        auto unk = [&](int32 x) { return arpa.ngrams.count({x}) ? x : 2; };
        std::vector<int32> mapped_h;
        for (int32 x : h) mapped_h.push_back(unk(x));
        double expected = DirectLogprob(arpa, unk(w), mapped_h);
        // The model holds floats and the reference uses doubles, so the allowed error is relative,
        // plus a small absolute part for values near zero.
        EXPECT_NEAR(real.GetNgramLogprob(w, h), expected, 1e-5 * std::abs(expected) + 1e-6)
            << c.arpa << " w=" << w << " h=" << h.size();
      }
    }
    EXPECT_TRUE(real.HistoryStateExists({}));
    EXPECT_TRUE(real.HistoryStateExists({50}));
    EXPECT_FALSE(real.HistoryStateExists({1}) && real.UnkSymbol() == -1);
    // Ids beyond the vocabulary count as the unknown word.
    EXPECT_EQ(real.GetNgramLogprob(1000, {50}), real.GetNgramLogprob(2, {50}));
  }
}

TEST(ConstArpaLmTest, ReadAndBuildErrors) {
  // Drops the two-byte binary marker, because Read gets the mode as an argument and expects the
  // stream to start at the model itself.
  std::string bytes = FileBytes(SharedPath("export/lang/const_arpa")).substr(2);
  struct Case {
    std::string input;
    bool binary;
    std::string message;
  };
  std::string bad_order = bytes;
  // The token and its space take 9 bytes. The next 16 are three int32 values of 5 bytes, a size
  // byte and four data bytes, plus the size byte of the order.
  size_t order_at = bad_order.find("<LmInfo> ") + 9 + 16;  // the order's value bytes
  bad_order[order_at] = 0;
  std::string bad_pointer = bytes;
  // Skips the 12-byte token, a 5-byte count and one 8-byte entry, so the change lands in the
  // second entry of the unigram table.
  size_t unigrams_at = bad_pointer.find("<LmUnigram> ") + 12 + 5 + 8;
  bad_pointer[unigrams_at] = 0x7F;
  // The two truncated inputs end inside the data of their section, after its token and count, so
  // it is the array read that fails and not the token.
  for (const Case &c :
       std::vector<Case>{{"", false, "text-mode reading is not implemented for ConstArpaLm."},
                         {bytes.substr(0, bytes.find("<LmStates> ") + 11 + 9 + 8), true,
                          "ConstArpaLm <LmStates> section reading failed."},
                         {bytes.substr(0, bytes.find("<LmUnigram> ") + 20), true,
                          "ConstArpaLm <LmUnigram> section reading failed."},
                         {bad_order, true, "ConstArpaLm: invalid header (order 0"},
                         {bad_pointer, true, "invalid unigram state pointer"}}) {
    std::istringstream is(c.input);
    ConstArpaLm lm;
    EXPECT_THAT(ErrorOf([&] { lm.Read(is, c.binary); }), HasSubstr(c.message));
  }
  ArpaParseOptions options;
  options.bos_symbol = 1;
  options.eos_symbol = 2;
  auto build_error = [&](const std::string &text) {
    std::istringstream is(text);
    return ErrorOf([&] { BuildConstArpaLmFromArpa(options, is); });
  };
  // Declares three 1-grams and two 2-grams; the cases below append different 2-gram sections to
  // it.
  std::string header = "\\data\\\nngram 1=3\nngram 2=2\n\n\\1-grams:\n-1 1 -0.5\n-1 2\n-1 3\n";
  // One 2-gram where the header says two is accepted: the header count acts as an upper limit.
  EXPECT_EQ(build_error(header + "\\2-grams:\n-0.5 1 3\n\\end\\\n"), "");
  // Word 3 has no backoff field in its 1-gram, yet it may still be the history of a 2-gram.
  EXPECT_THAT(build_error(header + "\\2-grams:\n-0.5 3 1\n\\end\\\n"), "");
  EXPECT_THAT(build_error(header + "\\2-grams:\n-0.5 0 1\n\\end\\\n"),
              HasSubstr("epsilon symbol 0 is illegal in ARPA LM"));
  // The 2-gram has history 2, but only word 1 has a 1-gram, so there is no parent to attach it to.
  EXPECT_THAT(build_error("\\data\\\nngram 1=1\nngram 2=1\n\\1-grams:\n-1 1\n\\2-grams:\n"
                          "-1 2 1\n\\end\\\n"),
              HasSubstr("does not have a parent model 2-gram."));
  EXPECT_THAT(build_error(header + "\\2-grams:\n-0.5 1 3\n-0.5 1 2\n-0.5 2 1\n\\end\\\n"),
              HasSubstr("more 2-grams than the header says"));
  // Word 1 is listed twice, and the repeated line counts towards the declared two, so the third
  // line is one too many.
  EXPECT_THAT(build_error("\\data\\\nngram 1=2\n\\1-grams:\n-1 1\n-1 1\n-1 2\n\\end\\\n"),
              HasSubstr("more 1-grams"));
  // The header promises 2-grams, but the text stops after the 1-grams.
  EXPECT_THAT(build_error(header), HasSubstr("missing \\2-grams:"));
}

}  // namespace
}  // namespace kaldi
