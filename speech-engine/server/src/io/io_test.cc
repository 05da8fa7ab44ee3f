/*
 * Exercises the readers of io.h by writing small files, reading them back and comparing values,
 * stream positions and exact Kaldi error texts. The fixture supplies the scratch paths, a way to
 * collect a raised error's message and a two-state graph that the FST tests serialize. One test
 * overwrites single length and count fields in that graph's bytes, so its offsets depend on the
 * OpenFst layout and on the graph's shape. The last test reads fixture files under
 * ORVANE_SHARED_DIR and checks known sizes and entries.
 */
#include "io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "base/kaldi-error.h"
#include "matrix/kaldi-matrix.h"
#include "stderr_capture.h"

namespace speech_engine {
namespace {

using testing::HasSubstr;

// Scratch names carry a fixed prefix and nothing unique to a test or process, so writing a name
// again replaces the earlier file, as the loops over "mode" and "ints" do.
class IoTest : public testing::Test {
 protected:
  std::string Path(const std::string &name) { return testing::TempDir() + "/io_test_" + name; }
  std::string WriteFile(const std::string &name, const std::string &content) {
    std::string path = Path(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it. Binary mode and the string's own length keep embedded zero
    // bytes.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The message of the Kaldi error that f raises, or "".
  template <class F>
  std::string ErrorOf(F f) {
    // The capture has to exist before f runs, because Kaldi logs the message to stderr before it
    // throws.
    orvane_testing::StderrCapture capture;
    try {
      f();
    } catch (const kaldi::KaldiFatalError &e) {
      std::string line = capture.Text();
      // The log line wraps the message in a severity and source prefix, so it contains the message
      // rather than equals it.
      EXPECT_THAT(line, HasSubstr(e.KaldiMessage()));
      return e.KaldiMessage();
    }
    return "";
  }
  // State 0 is the start and has one arc to state 1, which is final with weight 0.25. The counts,
  // weights and byte offsets expected below rest on this shape.
  fst::StdVectorFst TwoStateFst() {
    fst::StdVectorFst f;
    f.AddState();
    f.AddState();
    f.SetStart(0);
    f.AddArc(0, fst::StdArc(1, 2, 0.5, 1));
    f.SetFinal(1, 0.25);
    return f;
  }
};

TEST_F(IoTest, KaldiFileStreamDetectsTheMode) {
  struct Case {
    std::string content;
    bool binary;
    int next;
  };
  // The explicit length 4 is needed because a string built from the bare literal would end at its
  // leading zero byte. Expecting 'x' next proves that both header bytes were consumed, while '<'
  // proves that a text file loses nothing.
  std::vector<Case> cases = {
      {std::string("\0Bxy", 4), true, 'x'}, {"<Tok> 1", false, '<'}, {"", false, EOF}};
  for (const Case &c : cases) {
    // Starts as the opposite of the expected mode, so a reader that left the flag alone would
    // fail.
    bool binary = !c.binary;
    auto stream = KaldiFileStream(WriteFile("mode", c.content), &binary);
    EXPECT_EQ(binary, c.binary);
    EXPECT_EQ(stream->peek(), c.next);
  }
  bool binary = true;
  // A stream that failed to open peeks EOF, which is not zero, so the reader takes its text branch
  // and raises nothing.
  auto missing = KaldiFileStream(Path("missing"), &binary);
  EXPECT_FALSE(binary);
  EXPECT_EQ(missing->peek(), EOF);
  std::string bad = WriteFile("bad_header", std::string("\0C", 2));
  EXPECT_THAT(ErrorOf([&] { KaldiFileStream(bad, &binary); }), HasSubstr(bad));
}

TEST_F(IoTest, IntegerFiles) {
  struct Case {
    std::string content;
    std::vector<kaldi::int32> values;
  };
  // Reading stops at the first failed extraction and does not resume: 99999999999 exceeds the
  // int32 maximum of 2147483647, so only the 1 before it is kept and the 2 is not reached. In
  // "8abc 9" the 8 ends at the letter, where the next extraction fails.
  std::vector<Case> cases = {
      {"3 1 2\n", {3, 1, 2}},    {"4\n5\nx\n6\n", {4, 5}}, {"7", {7}}, {"1 99999999999 2", {1}},
      {"5 3 5 1", {5, 3, 5, 1}}, {"8abc 9", {8}},          {"", {}}};
  for (const Case &c : cases) {
    // The old 42 must vanish, since the reader replaces the list rather than appending to it.
    std::vector<kaldi::int32> out = {42};
    ReadIntegerVectorFile(WriteFile("ints", c.content), &out);
    EXPECT_EQ(out, c.values) << c.content;
  }
  std::vector<kaldi::int32> out = {1};
  ReadIntegerVectorFile(Path("missing"), &out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadIntegerFile(WriteFile("offset", "12 13\n")), 12);
  std::string empty = WriteFile("empty", "x\n");
  EXPECT_EQ(ErrorOf([&] { ReadIntegerFile(empty); }), "No integer could be read from " + empty);
}

TEST_F(IoTest, FstReaders) {
  std::string const_path = Path("const.fst");
  ASSERT_TRUE(fst::ConstFst<fst::StdArc>(TwoStateFst()).Write(const_path));
  // The file already holds the constant type, so this takes the path that hands over the FST as
  // read, without converting it.
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> read = ReadConstFstFile(const_path);
  EXPECT_EQ(read->NumStates(), 2);
  EXPECT_EQ(read->Final(1), fst::TropicalWeight(0.25));

  std::string vector_path = Path("vector.fst");
  ASSERT_TRUE(TwoStateFst().Write(vector_path));
  // The generic reader keeps the stored type; the next check goes through the conversion and shows
  // that the arc survives it.
  EXPECT_EQ(ReadFstKaldiGenericFile(vector_path)->Type(), "vector");
  EXPECT_EQ(ReadConstFstFile(vector_path)->NumArcs(0), 1u);

  std::string log_path = Path("log.fst");
  // The header of this file is readable and names the arc type "log", so the refusal comes from
  // the comparison with the standard arc type, not from a failed read.
  fst::VectorFst<fst::LogArc> log_fst;
  log_fst.AddState();
  log_fst.SetStart(0);
  ASSERT_TRUE(log_fst.Write(log_path));
  std::string missing = Path("missing.fst");
  std::ifstream const_file(const_path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string const_bytes((std::istreambuf_iterator<char>(const_file)),
                          std::istreambuf_iterator<char>());
  // The arcs come last in a constant FST and take 16 bytes each, so dropping 10 bytes leaves 6 of
  // the only arc. The header stays whole, which is why the error expected is the one for the body.
  std::string truncated =
      WriteFile("truncated.fst", const_bytes.substr(0, const_bytes.size() - 10));
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(missing); }),
            "Reading FST: error reading FST header from " + missing);
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(log_path); }),
            "FST with arc type log is not supported.");
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(truncated); }),
            "Could not read fst from " + truncated);

  // Converting a graph with states but no start state reads past them.
  fst::StdVectorFst no_start = TwoStateFst();
  no_start.SetStart(fst::kNoStateId);
  const std::string no_start_path = Path("no_start.fst");
  ASSERT_TRUE(no_start.Write(no_start_path));
  // This message comes from the state check that ReadConstFstFile makes just before converting a
  // graph of another type, so the file has to be a vector FST to reach it.
  EXPECT_EQ(ErrorOf([&] { ReadConstFstFile(no_start_path); }),
            "Could not read fst from " + no_start_path + ": it has 2 states and no start state");
}

// Writes `value` over the 8 bytes at `offset` of `bytes`.
std::string WithInt64At(std::string bytes, size_t offset, std::int64_t value) {
  // Copied bytewise because the offset need not be aligned, and in the host's byte order, as
  // OpenFst writes its integers. The 8 bytes from the offset on must lie inside the string.
  std::memcpy(&bytes[offset], &value, sizeof(value));
  return bytes;
}

// Files whose lengths or counts claim more than the file holds are refused
// before the FST library allocates for them, with a warning that says what
// is wrong and an error that names the file.
TEST_F(IoTest, FstFilesWhoseCountsDoNotFitAreRefused) {
  fst::StdVectorFst with_symbols = TwoStateFst();
  fst::SymbolTable symbols;
  symbols.AddSymbol("<eps>");
  symbols.AddSymbol("a");
  // The table is written between the header and the states, which gives the symbol count a place
  // that can be computed.
  with_symbols.SetInputSymbols(&symbols);
  std::ostringstream vector_stream, const_stream, symbols_stream;
  ASSERT_TRUE(TwoStateFst().Write(vector_stream, fst::FstWriteOptions()));
  ASSERT_TRUE(
      fst::ConstFst<fst::StdArc>(TwoStateFst()).Write(const_stream, fst::FstWriteOptions()));
  ASSERT_TRUE(with_symbols.Write(symbols_stream, fst::FstWriteOptions()));
  const std::string vector_bytes = vector_stream.str(), const_bytes = const_stream.str();
  const std::string symbols_bytes = symbols_stream.str();
  // Header offsets: magic 4, type string 4 + n, "standard" 12, version 4,
  // flags 4, properties 8, then start, numstates and numarcs of 8 bytes. A
  // vector state is its final weight and an 8-byte arc count; a symbol
  // table starts with its magic, name, and next key before its count.
  const size_t const_states = 49, vector_states = 50;
  // For "const" the start state is at 4 + 9 + 12 + 4 + 4 + 8 = 41 and numstates at 49; "vector" is
  // one letter longer, hence 50. That header ends at 50 + 16 = 66, where the symbol table begins,
  // so its count is at 82 plus the length of its name.
  const size_t symbol_count = vector_states + 16 + 4 + 4 + symbols.Name().size() + 8;
  // This is 1099511627776, the number the expected warnings quote.
  const std::int64_t huge = std::int64_t{1} << 40;
  std::string huge_type = const_bytes;
  // The type's length follows the 4-byte magic number. These bytes are 0x7FFFFFF0 in little-endian
  // order, or 2147483632, still positive as an int32.
  huge_type.replace(4, 4, "\xF0\xFF\xFF\x7F");
  const std::string read_error = "Could not read fst from ";
  struct Case {
    std::string name, bytes, error, fault;
  };
  // Each case damages one field. Start state 7 fails because only 0 and 1 exist, and offset 50 +
  // 16 + 4 = 70 is state 0's arc count, just after its 4-byte weight. Only the type length belongs
  // to the header, so only that case expects the header error.
  for (const Case &c : std::vector<Case>{
           {"const_states", WithInt64At(const_bytes, const_states, huge), read_error,
            "numstates is 1099511627776 but"},
           {"const_arcs", WithInt64At(const_bytes, const_states + 8, huge), read_error,
            "numarcs is 1099511627776 but"},
           {"const_start", WithInt64At(const_bytes, const_states - 8, 7), read_error,
            "start state 7 is not one of the 2 states"},
           {"vector_states", WithInt64At(vector_bytes, vector_states, huge), read_error,
            "numstates is 1099511627776 but"},
           {"vector_arcs", WithInt64At(vector_bytes, vector_states + 16 + 4, huge), read_error,
            "arc count of state 0 is 1099511627776 but"},
           {"symbols", WithInt64At(symbols_bytes, symbol_count, huge), read_error,
            "the input symbol table symbol count is 1099511627776 but"},
           {"type_length", huge_type, "Reading FST: error reading FST header from ",
            "the FST type has length 2147483632 but"},
       }) {
    const std::string path = WriteFile(c.name + ".fst", c.bytes);
    std::string error, log;
    {
      // ErrorOf returns the error alone, but here the warning logged before it matters too, so the
      // whole text is taken while the capture is still alive.
      orvane_testing::StderrCapture capture;
      try {
        ReadFstKaldiGenericFile(path);
      } catch (const kaldi::KaldiFatalError &e) {
        // Without an error the string stays empty and the comparison below fails.
        error = e.KaldiMessage();
      }
      log = capture.Text();
    }
    EXPECT_EQ(error, c.error + path) << c.name;
    EXPECT_THAT(log, HasSubstr("Malformed FST file " + path + ": " + c.fault)) << c.name;
  }
}

// The real files of a released model read with their true sizes and values.
TEST_F(IoTest, RealModelFiles) {
  std::string dir = std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-real/";
  bool binary = false;
  kaldi::Matrix<kaldi::BaseFloat> lda;
  std::unique_ptr<std::istream> lda_stream = KaldiFileStream(dir + "final.mat", &binary);
  // The stream is already past any binary header, so the matrix reader must be told the mode that
  // was detected.
  lda.Read(*lda_stream, binary);
  EXPECT_TRUE(binary);
  EXPECT_EQ(lda.NumRows(), 40);
  EXPECT_EQ(lda.NumCols(), 280);
  EXPECT_FLOAT_EQ(lda(0, 0), 0.006520753726363182f);

  kaldi::Matrix<double> cmvn;
  std::unique_ptr<std::istream> cmvn_stream = KaldiFileStream(dir + "global_cmvn.stats", &binary);
  cmvn.Read(*cmvn_stream, binary);
  EXPECT_FALSE(binary);
  EXPECT_EQ(cmvn.NumRows(), 2);
  EXPECT_EQ(cmvn.NumCols(), 41);
  EXPECT_EQ(cmvn(0, 0), 2.966631e+11);
  EXPECT_EQ(cmvn(0, 40), 3.172795e+09);
  EXPECT_EQ(cmvn(1, 0), 2.962722e+13);
  EXPECT_EQ(cmvn(1, 40), 0.0);

  std::vector<kaldi::int32> disambig;
  ReadIntegerVectorFile(dir + "disambig.int", &disambig);
  // The ids 248 to 262 are 15 consecutive values; the symbol table read below maps the first of
  // them to "#0".
  ASSERT_EQ(disambig.size(), 15u);
  EXPECT_EQ(disambig.front(), 248);
  EXPECT_EQ(disambig.back(), 262);

  std::unique_ptr<std::istream> phones_stream = KaldiFileStream(dir + "phones.txt", &binary);
  std::unique_ptr<fst::SymbolTable> phones(
      fst::SymbolTable::ReadText(*phones_stream, "phones.txt"));
  // Stops the test here, since the checks that follow dereference the table.
  ASSERT_NE(phones, nullptr);
  EXPECT_EQ(phones->NumSymbols(), 263u);
  EXPECT_EQ(phones->Find("SIL_S"), 5);
  EXPECT_EQ(phones->Find(248), "#0");

  std::string model = std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/model/export/";
  EXPECT_EQ(ReadIntegerFile(model + "nonterm_phones_offset.int"), 83);
  ReadIntegerVectorFile(model + "graph/phones/disambig.int", &disambig);
  EXPECT_EQ(disambig, (std::vector<kaldi::int32>{79, 80, 81, 82}));
  std::unique_ptr<std::istream> pca_stream =
      KaldiFileStream(model + "ivector_extractor/final.mat", &binary);
  // Reading into the same matrix resizes it, here from 280 columns to 281.
  lda.Read(*pca_stream, binary);
  EXPECT_EQ(lda.NumRows(), 40);
  EXPECT_EQ(lda.NumCols(), 281);
  std::unique_ptr<std::istream> stats_stream =
      KaldiFileStream(model + "ivector_extractor/global_cmvn.stats", &binary);
  cmvn.Read(*stats_stream, binary);
  EXPECT_EQ(cmvn.NumCols(), 41);
  EXPECT_EQ(cmvn(0, 40), 49660.0);
}

}  // namespace
}  // namespace speech_engine
