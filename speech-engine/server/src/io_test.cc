/*
 * Checks the readers of io.h against small files written to the test folder: the text or binary
 * mode of a stream, the point where integer parsing stops, and the FST types and errors. The
 * fixture writes the files, builds a two-state graph and turns a raised Kaldi error into its
 * message, using gtest's stderr capture. Each capture it starts must be ended before the next one
 * can begin.
 */
#include "io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/kaldi-error.h"

namespace speech_engine {
namespace {

using testing::HasSubstr;

class IoTest : public testing::Test {
 protected:
  std::string Path(const std::string &name) { return testing::TempDir() + "/io_test_" + name; }
  std::string WriteFile(const std::string &name, const std::string &content) {
    std::string path = Path(name);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The message of the Kaldi error that f raises, or "".
  template <class F>
  std::string ErrorOf(F f) {
    // Started before f because Kaldi logs the message before throwing it; gtest allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    try {
      f();
    } catch (const kaldi::KaldiFatalError &e) {
      std::string line = testing::internal::GetCapturedStderr();
      EXPECT_THAT(line, HasSubstr(e.KaldiMessage()));
      return e.KaldiMessage();
    }
    // The text is dropped, but the call is needed to restore stderr and let a later ErrorOf start
    // its own capture.
    testing::internal::GetCapturedStderr();
    return "";
  }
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
  // The length 4 keeps the leading zero byte, at which a plain literal would end.
  std::vector<Case> cases = {{std::string("\0Bxy", 4), true, 'x'},
                             {"<Tok> 1", false, '<'},
                             {"", false, EOF}};
  for (const Case &c : cases) {
    // Set to the wrong answer first, so that the reader has to write it.
    bool binary = !c.binary;
    auto stream = KaldiFileStream(WriteFile("mode", c.content), &binary);
    EXPECT_EQ(binary, c.binary);
    EXPECT_EQ(stream->peek(), c.next);
  }
  bool binary = true;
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
  // 99999999999 does not fit in an int32, so the extraction fails and the list ends at 1 without
  // reaching the 2.
  std::vector<Case> cases = {{"3 1 2\n", {3, 1, 2}},
                             {"4\n5\nx\n6\n", {4, 5}},
                             {"7", {7}},
                             {"1 99999999999 2", {1}},
                             {"5 3 5 1", {5, 3, 5, 1}},
                             {"8abc 9", {8}},
                             {"", {}}};
  for (const Case &c : cases) {
    // The stale 42 shows whether the reader clears the list first.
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
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> read = ReadConstFstFile(const_path);
  EXPECT_EQ(read->NumStates(), 2);
  EXPECT_EQ(read->Final(1), fst::TropicalWeight(0.25));

  std::string vector_path = Path("vector.fst");
  ASSERT_TRUE(TwoStateFst().Write(vector_path));
  // Read generically, the graph keeps its stored type; ReadConstFstFile then has to convert it.
  EXPECT_EQ(ReadFstKaldiGenericFile(vector_path)->Type(), "vector");
  EXPECT_EQ(ReadConstFstFile(vector_path)->NumArcs(0), 1u);

  std::string log_path = Path("log.fst");
  // Its header reads well but names another arc type, which leads to the refusal expected below.
  fst::VectorFst<fst::LogArc> log_fst;
  log_fst.AddState();
  log_fst.SetStart(0);
  ASSERT_TRUE(log_fst.Write(log_path));
  std::string missing = Path("missing.fst");
  std::ifstream const_file(const_path, std::ios::binary);
  // Without the inner parentheses this line would declare a function.
  std::string const_bytes((std::istreambuf_iterator<char>(const_file)),
                          std::istreambuf_iterator<char>());
  // Cuts into the single 16-byte arc at the end and leaves the header intact, so the body error is
  // expected rather than the header one.
  std::string truncated =
      WriteFile("truncated.fst", const_bytes.substr(0, const_bytes.size() - 10));
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(missing); }),
            "Reading FST: error reading FST header from " + missing);
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(log_path); }),
            "FST with arc type log is not supported.");
  EXPECT_EQ(ErrorOf([&] { ReadFstKaldiGenericFile(truncated); }),
            "Could not read fst from " + truncated);
}

}  // namespace
}  // namespace speech_engine
