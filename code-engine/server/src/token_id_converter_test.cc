#include "token_id_converter.h"

#include <gtest/gtest.h>

#include "model_root.h"
#include "temporary_file.h"

namespace code_engine {
namespace {

using code_engine_testing::FixtureModelDir;

using TokenFile = code_engine_testing::TemporaryFile;

struct CodingCase {
  const char* tokens;  // the token list's content
  const char* text;
  const char* encoded;  // map-mode Encode(text)
  const char* ids;
  const char* decoded;  // Decode(ids)
};

TEST(TokenIdConverterTest, MapModeEncodesAndDecodesThroughTheTokenList) {
  const CodingCase cases[] = {
      {"if\nx\n==\n", "if x", " 2 3", "4 2", " == if"},
      // The empty piece between two spaces and an unknown token both give 1;
      // a leading space decodes as an empty first piece.
      {"if\nx\n==\n", "if  y", " 2 1 1", " 2", " <UNK> if"},
      {"if\nx\n==\n", "", " 1", "", " <UNK>"},
      // Tabs and line feeds stay inside pieces.
      {"if\nx\n", "if\tx\nif", " 1", "2\t3", " <UNK>"},
      // Line 10 gets id 12; a repeated token keeps its first id, while the
      // later line's id still decodes to it.
      {"a\nb\nc\nd\ne\na\nf\ng\nh\ni\nj\n", "j a", " 12 2", "7 12", " a j"},
      // An empty line at position 3 is the empty token, id 5.
      {"if\nx\n==\n\n", "if  x", " 2 5 3", "5 2", "  if"},
      // No final line feed: the last token is kept; a final one adds none.
      {"if\nx", "x", " 3", "4", " <UNK>"},
      // Carriage-return line ends stay in the tokens.
      {"if\r\nx\r\n", "if", " 1", "2", " if\r"},
  };
  for (const CodingCase& c : cases) {
    SCOPED_TRACE(std::string("tokens ") + c.tokens + " text " + c.text);
    TokenFile tokens(c.tokens);
    TokenIdConverter converter(tokens.path());
    EXPECT_EQ(converter.Encode(std::string(c.text)), c.encoded);
    EXPECT_EQ(converter.Decode(c.ids), c.decoded);
  }
}

TEST(TokenIdConverterTest, ListFormEncodesEachElementInOrder) {
  TokenFile tokens("if\nx\n==\n");
  TokenIdConverter converter(tokens.path());
  EXPECT_EQ(converter.Encode(std::vector<std::string>{"x", "", "if =="}),
            (std::vector<std::string>{" 3", " 1", " 2 4"}));
  EXPECT_TRUE(converter.Encode(std::vector<std::string>{}).empty());
}

TEST(TokenIdConverterTest, MissingFilesAreNoError) {
  TokenIdConverter map_mode("/nonexistent/tokens.txt");
  EXPECT_EQ(map_mode.Encode(std::string("if x")), " 1 1");
  EXPECT_EQ(map_mode.Decode("2"), " <UNK>");

  TokenIdConverter no_model(FixtureModelDir(MODEL_CONTEXTUAL_LANGUAGE_MODEL) + "tokens.txt",
                            "/nonexistent/vocab.spm");
  EXPECT_EQ(no_model.Encode(std::string("if x")), "");
  EXPECT_EQ(no_model.Decode("2 25"), " if x");
  EXPECT_EQ(no_model.PieceCount(), 0u);
}

// Models the SentencePiece library refuses by an error or by an exception.
TEST(TokenIdConverterTest, AModelThatDoesNotLoadEncodesNothing) {
  const std::string tokens = FixtureModelDir(MODEL_CONTEXTUAL_LANGUAGE_MODEL) + "tokens.txt";
  const std::string empty_piece(
      "\x0a\x0d\x0a\x04</s>\x15\0\0\0\0\x18\x03\x0a\x0e\x0a\x05<unk>\x15\0\0\0\0\x18\x02"
      "\x0a\x0c\x0a\x05\xe2\x96\x81p2\x15\x18\x07\x13\xc0\x0a\x0c\x0a\x05\0\x96\x81t3\x15<t\xee"
      "1",
      59);
  for (const std::string& model : {std::string("not a model"), empty_piece}) {
    TokenFile file(model, ".spm");
    TokenIdConverter converter(tokens, file.path());
    EXPECT_EQ(converter.PieceCount(), 0u);
    EXPECT_EQ(converter.Encode(std::string("if x")), "");
  }
}

TEST(TokenIdConverterTest, SentencePieceModeEncodesWithThePieceIds) {
  const std::string dir = FixtureModelDir(MODEL_CONTEXTUAL_LANGUAGE_MODEL);
  TokenIdConverter converter(dir + "tokens.txt", dir + "vocab.spm");
  // Piece ids equal the token-list ids for this model; unknown words give
  // 1 and runs of spaces are one separator.
  EXPECT_EQ(converter.Encode(std::string("if x == y")), " 2 25 17 26");
  EXPECT_EQ(converter.Encode(std::string("print ( foo )")), " 29 7 1 8");
  EXPECT_EQ(converter.Encode(std::string("  if   x ")), " 2 25");
  EXPECT_EQ(converter.Encode(std::string("")), "");
  // Decoding still goes through the token list.
  EXPECT_EQ(converter.Decode("2 25 99"), " if x <UNK>");
}

}  // namespace
}  // namespace code_engine
