/*
 * Checks how vocabularies are read from YAML, JSON and plain text, and how they map words to ids
 * and back. Each test writes small files through writeTemp(), and most load them with loaded(),
 * which parses the options, builds a vocabulary for stream 0 and fills it. The expected ids and
 * message fragments fix the behaviour that callers of the vocabulary rely on.
 */
#include "data/vocab.h"

#include <fstream>

#include <gtest/gtest.h>

#include "marian/throws_with.h"

namespace marian {
namespace {

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the path is returned. Reusing a name overwrites the earlier file.
std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

Ptr<Vocab> loaded(const std::string& path, size_t maxSize = 0, const std::string& options = "") {
  auto parsed = New<Options>();
  parsed->parse(options);
  auto vocab = New<Vocab>(parsed, 0);
  vocab->load(path, maxSize);
  return vocab;
}

TEST(VocabTest, YamlVocabularyEncodesAndDecodes) {
  auto path = writeTemp("v.yml", "</s>: 0\n<unk>: 1\nif: 2\nx: 3\n\"12\": 5\nfar: 9\n");
  auto vocab = loaded(path);
  // The size is the largest id plus one, 9 + 1, although only six tokens are listed.
  EXPECT_EQ(vocab->size(), 10u);
  EXPECT_EQ(vocab->getEosId(), Word::fromWordIndex(0));
  EXPECT_EQ(vocab->getUnkId(), Word::fromWordIndex(1));
  // Only spaces separate tokens, so "x\t" keeps its tab and becomes unknown (1) instead of 3. The
  // final 0 is the appended end of sentence; the earlier 0 comes from the literal "</s>".
  Words words = vocab->encode("  if x\t 12 </s> nope ");
  std::vector<WordIndex> ids;
  for (Word w : words) ids.push_back(w.toWordIndex());
  EXPECT_EQ(ids, (std::vector<WordIndex>{2, 1, 5, 0, 1, 0}));
  EXPECT_EQ(vocab->encode("", true).size(), 1u);
  // Id 0 is dropped as end of sentence, and the gap at id 4 decodes to an empty token, which
  // leaves two spaces in the result.
  EXPECT_EQ(vocab->decode({Word::fromWordIndex(2), Word::fromWordIndex(0), Word::fromWordIndex(4),
                           Word::fromWordIndex(3)}),
            "if  x");  // id 4 is a gap
}

TEST(VocabTest, SizeLimitDropsHighIdsAndLoadReportsTheLimit) {
  auto path = writeTemp("limit.yml", "</s>: 0\n<unk>: 1\nif: 2\nx: 3\nfar: 9\n");
  auto parsed = New<Options>();
  Vocab vocab(parsed, 0);
  // A limit of 3 keeps ids 0 to 2, so "x" with id 3 falls back to the unknown id.
  EXPECT_EQ(vocab.load(path, 3), 3u);
  EXPECT_EQ(vocab.size(), 3u);
  EXPECT_EQ(vocab["x"], vocab.getUnkId());
}

TEST(VocabTest, LegacyYamlIdsZeroAndOneWinAndTextFilesUseLineNumbers) {
  // Here "</s>" is listed with id 4, yet the entry at id 0 decides the end-of-sentence id.
  auto legacy = loaded(writeTemp("legacy.json", "{\"eos\": 0, \"UNK\": 1, \"</s>\": 4, \"a\": 2}"));
  EXPECT_EQ(legacy->getEosId(), Word::fromWordIndex(0));
  EXPECT_EQ(legacy->getUnkId(), Word::fromWordIndex(1));
  // Line numbers count from 0, and the carriage return after "a" must not become part of the
  // token.
  auto text = loaded(writeTemp("plain.txt", "a\r\n</s>\n<unk>\n"));
  EXPECT_EQ(text->getEosId(), Word::fromWordIndex(1));
  EXPECT_EQ(text->encode("a")[0], Word::fromWordIndex(0));
}

TEST(VocabTest, BadVocabulariesThrowWithMarianMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/v.yml", "DefaultVocabulary file /nonexistent/v.yml does not exist"},
      {writeTemp("noeos.yml", "<unk>: 1\na: 0\n"), "is expected to contain an entry for </s>"},
      {writeTemp("empty-line.txt", "a\n\nb\n"), "must not contain empty lines"},
      {writeTemp("dup.txt", "a\nb\na\n"), "Duplicate vocabulary entry a"},
      {writeTemp("list.yml", "[a, b]\n"), "is not a YAML map of token to id"},
      {writeTemp("unclosed.yml", "a: [0\n"), "is not a YAML map of token to id"},
      {writeTemp("word-id.yml", "</s>: 0\n<unk>: one\n"), "the id of '<unk>' is not a number"},
      {writeTemp("negative.yml", "</s>: 0\n<unk>: -1\n"), "the id of '<unk>' is not a number"},
      {writeTemp("shared-id.yml", "</s>: 0\n<unk>: 1\na: 1\n"), "the same id 1"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(marian_testing::ThrowsWith<InputError>([&] { loaded(c.first); }, c.second))
        << c.first;
  // A class vocabulary loads without the special entries, and its end-of-sentence id then stays
  // NONE.
  auto classes = loaded(writeTemp("classes.yml", "a: 0\nb: 1\n"), 0, "input-types: [class]\n");
  EXPECT_EQ(classes->getEosId(), Word::NONE);
}

TEST(VocabDeathTest, AnIdBeyondTheTableAborts) {
  auto vocab = loaded(writeTemp("small.yml", "</s>: 0\n<unk>: 1\n"));
  EXPECT_DEATH(vocab->decode({Word::fromWordIndex(7)}), "Unknown word id: 7");
}

}  // namespace
}  // namespace marian
