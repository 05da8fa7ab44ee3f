/*
 * Checks the stream readers and writers against exact bytes, exact text and exact error messages,
 * all on in-memory string streams. Bytes spells out the expected or broken binary input, and
 * WriteBinary returns what a single WriteBasicType call writes, so layouts compare as plain
 * strings. A stream is read back in the order it was written, with the same types and mode.
 * Failing calls run inside ErrorOf, which returns the message of the error they raise.
 */
#include "base/io-funcs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/kaldi-error-test-util.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// Appends one char at a time, so zero bytes are kept where building from a C string would stop at
// the first; 0xFC becomes the char with that bit pattern.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Callers name T, as in WriteBinary<int8>(-1), because a bare literal would be deduced as int and
// change the size byte.
template <class T>
std::string WriteBinary(T value) {
  std::ostringstream os;
  WriteBasicType(os, true, value);
  return os.str();
}

TEST(IoFuncsTest, BinaryBasicTypesCarryTheirSizeByte) {
  EXPECT_EQ(WriteBinary<int32>(5), Bytes({0x04, 5, 0, 0, 0}));
  // Unsigned types carry their size negated: -4 is 0xFC as a byte, and -2 for the uint16 below is
  // 0xFE.
  EXPECT_EQ(WriteBinary<uint32>(5), Bytes({0xFC, 5, 0, 0, 0}));
  EXPECT_EQ(WriteBinary<int8>(-1), Bytes({0x01, 0xFF}));
  EXPECT_EQ(WriteBinary<uint16>(1), Bytes({0xFE, 1, 0}));
  EXPECT_EQ(WriteBinary<int64>(1), Bytes({0x08, 1, 0, 0, 0, 0, 0, 0, 0}));
  // 1.0f is 0x3F800000, stored low byte first. Its size byte is 4, the same as for int32, so that
  // byte alone does not tell the two apart.
  EXPECT_EQ(WriteBinary<float>(1.0f), Bytes({0x04, 0, 0, 0x80, 0x3F}));
  // A bool has no size byte, just a letter.
  EXPECT_EQ(WriteBinary<bool>(true), "T");
}

TEST(IoFuncsTest, RoundTripsInBothModes) {
  for (bool binary : {true, false}) {
    std::ostringstream os;
    WriteBasicType<int32>(os, binary, -17);
    // 200 lies outside the int8 range, and streaming a uint8 directly in text mode would print a
    // character instead of digits.
    WriteBasicType<uint8>(os, binary, 200);
    WriteBasicType<float>(os, binary, 0.1f);
    WriteBasicType<double>(os, binary, 2.5);
    WriteBasicType<bool>(os, binary, false);
    WriteToken(os, binary, "<Tok>");
    WriteIntegerVector<int32>(os, binary, {3, -1, 2});
    WriteIntegerVector<int32>(os, binary, {});
    WriteIntegerPairVector<int32>(os, binary, {{1, 2}, {3, 4}});
    std::istringstream is(os.str());
    int32 i;
    uint8 u;
    float f;
    double d;
    bool b;
    std::string tok;
    // Starts non-empty, so the check below fails if reading a vector of no elements leaves the old
    // contents in place.
    std::vector<int32> v, empty = {9};
    std::vector<std::pair<int32, int32>> pairs;
    ReadBasicType(is, binary, &i);
    ReadBasicType(is, binary, &u);
    ReadBasicType(is, binary, &f);
    ReadBasicType(is, binary, &d);
    ReadBasicType(is, binary, &b);
    ReadToken(is, binary, &tok);
    ReadIntegerVector(is, binary, &v);
    ReadIntegerVector(is, binary, &empty);
    ReadIntegerPairVector(is, binary, &pairs);
    EXPECT_EQ(i, -17);
    EXPECT_EQ(u, 200);
    // Compared exactly in text mode too, so the digits written must read back as the same float.
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(b);
    EXPECT_EQ(tok, "<Tok>");
    EXPECT_EQ(v, (std::vector<int32>{3, -1, 2}));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(pairs, (std::vector<std::pair<int32, int32>>{{1, 2}, {3, 4}}));
  }
}

TEST(IoFuncsTest, TextFormsAreKaldis) {
  std::ostringstream os;
  WriteIntegerVector<int32>(os, false, {1, 2, 3});
  WriteIntegerVector<int32>(os, false, {});
  WriteBasicType<int8>(os, false, -3);
  // A vector ends its line, while a single number is followed by a space that separates it from
  // the next item.
  EXPECT_EQ(os.str(), "[ 1 2 3 ]\n[ ]\n-3 ");
  std::vector<int32> v;
  std::istringstream is(" [\n4\t5 ]x");
  ReadIntegerVector(is, false, &v);
  EXPECT_EQ(v, (std::vector<int32>{4, 5}));
  // Reading stops right after the closing bracket, so whatever follows is left for the next
  // reader.
  EXPECT_EQ(is.peek(), 'x');
}

TEST(IoFuncsTest, BinaryFloatReadersConvertTheOtherWidth) {
  // The size byte, 8 and then 4, tells the reader which width was stored. 0.5 is exact in both
  // widths, so widening it loses nothing.
  std::istringstream is(WriteBinary<double>(0.1) + WriteBinary<float>(0.5f));
  float f;
  double d;
  ReadBasicType(is, true, &f);
  ReadBasicType(is, true, &d);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(d, 0.5);
}

TEST(IoFuncsTest, ErrorsNameWhatWentWrong) {
  struct Case {
    std::string input;
    bool binary;
    std::function<void(std::istream &, bool)> read;
    std::string message;
  };
  auto read_int = [](std::istream &is, bool b) {
    int32 i;
    ReadBasicType(is, b, &i);
  };
  auto read_float = [](std::istream &is, bool b) {
    float f;
    ReadBasicType(is, b, &f);
  };
  auto read_bool = [](std::istream &is, bool b) {
    bool x;
    ReadBasicType(is, b, &x);
  };
  auto read_vec = [](std::istream &is, bool b) {
    std::vector<int32> v;
    ReadIntegerVector(is, b, &v);
  };
  auto read_tok = [](std::istream &is, bool b) {
    std::string t;
    ReadToken(is, b, &t);
  };
  auto expect_tok = [](std::istream &is, bool b) { ExpectToken(is, b, "<Dim>"); };
  // The broken binary vectors differ in where they fail: a size byte of 8 for int32 elements, a
  // count of 9 with two bytes behind it, and a count of four 0xFF bytes, which is -1 as an int32.
  // In the text case "1 2 ]", 49 is the character code of the '1' found in place of the bracket.
  std::vector<Case> cases = {
      {"", true, read_int, "ReadBasicType: encountered end of stream."},
      {Bytes({0xFC, 1, 0, 0, 0}), true, read_int,
       "ReadBasicType: did not get expected integer type, -4 vs. 4.  You can change this code "
       "to successfully read it later, if needed."},
      {Bytes({0x04, 1, 0}), true, read_int, "Read failure in ReadBasicType"},
      {"abc", false, read_int, "Read failure in ReadBasicType"},
      {Bytes({0x02, 1, 0}), true, read_float, "ReadBasicType: expected float, saw 2"},
      {"inf ", false, read_float, "ReadBasicType: failed to read"},
      {"X", false, read_bool, "Read failure in ReadBasicType<bool>"},
      {Bytes({0x08, 0, 0, 0, 0}), true, read_vec,
       "ReadIntegerVector: expected to see type of size 4, saw instead 8"},
      {Bytes({0x04, 9, 0, 0, 0, 1, 0}), true, read_vec, "ReadIntegerVector: read failure"},
      {Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF}), true, read_vec, "ReadIntegerVector: read failure"},
      {"1 2 ]", false, read_vec, "ReadIntegerVector: expected to see [, saw 49"},
      {"[ 1 x ]", false, read_vec, "ReadIntegerVector: read failure"},
      {"[ 1 2", false, read_vec, "ReadIntegerVector: read failure"},
      {"", false, read_tok, "ReadToken, failed to read token at file position"},
      {"abc", false, read_tok, "ReadToken, expected space after token"},
      {"<Dim>", false, expect_tok,
       "Failed to read token [started at file position 0], expected <Dim>"},
      {"<Dum> ", true, expect_tok, "Expected token \"<Dim>\", got instead \"<Dum>\"."},
  };
  for (const Case &c : cases) {
    std::istringstream is(c.input);
    // A reader that raises nothing yields "", which contains none of these messages, so a missing
    // error fails as well. Substrings are enough because some messages go on with details such as
    // a position.
    EXPECT_THAT(ErrorOf([&] { c.read(is, c.binary); }), HasSubstr(c.message)) << c.message;
  }
}

TEST(IoFuncsTest, ExpectTokenAcceptsAMissingOpeningBracket) {
  std::istringstream is("Dim> 3");
  ExpectToken(is, false, "<Dim>");
  // Reading the number shows that the shortened token was consumed whole and the stream stands at
  // what follows it.
  int32 i;
  ReadBasicType(is, false, &i);
  EXPECT_EQ(i, 3);
}

TEST(IoFuncsTest, PeekAndPeekToken) {
  std::istringstream text("  <Foo> ");
  EXPECT_EQ(PeekToken(text, false), 'F');
  // PeekToken looked past the bracket to return 'F', yet the bracket is still there to be read.
  EXPECT_EQ(Peek(text, false), '<');
  std::istringstream binary(" x");
  // In binary mode a space is data, so it is returned and not skipped.
  EXPECT_EQ(Peek(binary, true), ' ');
  std::istringstream empty("");
  EXPECT_EQ(Peek(empty, true), -1);
}

TEST(IoFuncsTest, WriteTokenRejectsInvalidTokens) {
  std::ostringstream os;
  EXPECT_EQ(ErrorOf([&] { WriteToken(os, true, ""); }), "Token is empty (not a valid token)");
  EXPECT_EQ(ErrorOf([&] { WriteToken(os, true, "a b"); }),
            "Token is not a valid token (contains space): 'a b'");
}

TEST(IoFuncsTest, StreamHeader) {
  struct Case {
    std::string content;
    bool ok;
    bool binary;
    int next;
  };
  // A zero byte and 'B' mean binary, and both are consumed. Without a leading zero byte the stream
  // is text and stays untouched, even when empty. A zero byte followed by something else is
  // rejected, with the read position left after the zero.
  for (const Case &c : std::vector<Case>{{Bytes({0, 'B', 'x'}), true, true, 'x'},
                                         {"<x", true, false, '<'},
                                         {"", true, false, -1},
                                         {Bytes({0, 'C'}), false, false, 'C'}}) {
    std::istringstream is(c.content);
    bool binary = false;
    EXPECT_EQ(InitKaldiInputStream(is, &binary), c.ok);
    EXPECT_EQ(binary, c.binary);
    EXPECT_EQ(is.peek(), c.next);
  }
  std::ostringstream os;
  InitKaldiOutputStream(os, true);
  EXPECT_EQ(os.str(), Bytes({0, 'B'}));
}

}  // namespace
}  // namespace kaldi
