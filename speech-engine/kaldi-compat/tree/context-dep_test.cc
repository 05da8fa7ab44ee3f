/*
 * Checks the context tree on a small text tree, on a real model's tree and on malformed input. The
 * small tree covers lookups, both output formats and copying. The real tree must write back its
 * file byte for byte, and its answers must form states that the matching transition model knows.
 * The error cases compare the message raised by Read.
 */
#include "tree/context-dep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/kaldi-error-test-util.h"
#include "hmm/transition-model.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

using testing::HasSubstr;

// The root looks at the phone in position 1: phone 0 has no entry, phone 1 picks pdf 0 or 1 by pdf
// class, and phone 2 gives pdf 2 after a left phone of 1 or 2, otherwise pdf 3. The spaces and
// newlines matter, as the written text is compared with this string exactly.
const char *kTextTree =
    "ContextDependency 2 1 ToPdf TE 1 3 ( NULL TE -1 2 ( CE 0 CE 1 ) \nSE 0 [ 1 2 ]\n"
    "{ CE 2 CE 3 } \n) \nEndContextDependency ";

std::string ModelPath(const std::string &name) {
  return std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/model/export/" + name;
}

// Gives the message of the error raised while reading, or an empty string if there is none. The
// kaldi:: qualifier is needed because the plain name would find only this function, which takes a
// string.
std::string ErrorOf(const std::string &text) {
  std::istringstream is(text);
  ContextDependency tree;
  return kaldi::ErrorOf([&] { tree.Read(is, false); });
}

// With "TE 0 1 ( " each copy opens one more table inside the last, so 200000 copies go far past
// the limit of 2000 levels.
std::string Repeated(const std::string &piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += piece;
  return text;
}

TEST(ContextDependencyTest, TextTreeLookupsAndRoundTrip) {
  std::istringstream is(kTextTree);
  ContextDependency tree;
  tree.Read(is, false);
  EXPECT_EQ(tree.ContextWidth(), 2);
  EXPECT_EQ(tree.CentralPosition(), 1);
  // The highest answer is 3, and NumPdfs adds one.
  EXPECT_EQ(tree.NumPdfs(), 4);
  struct Case {
    int32 left, phone, pdf_class;
    bool found;
    int32 pdf;
  };
  // The three failing cases hit the null entry for phone 0, a phone beyond the table's three
  // entries, and a pdf class beyond the inner table's two.
  for (const Case &c : std::vector<Case>{{0, 1, 0, true, 0},
                                         {3, 1, 1, true, 1},
                                         {1, 2, 0, true, 2},
                                         {0, 2, 0, true, 3},
                                         {0, 0, 0, false, 0},
                                         {0, 5, 0, false, 0},
                                         {0, 1, 2, false, 0}}) {
    int32 pdf = -1;
    EXPECT_EQ(tree.Compute({c.left, c.phone}, c.pdf_class, &pdf), c.found)
        << c.left << " " << c.phone << " " << c.pdf_class;
    if (c.found) {
      EXPECT_EQ(pdf, c.pdf);
    }
  }
  std::ostringstream text, binary;
  tree.Write(text, false);
  EXPECT_EQ(text.str(), kTextTree);
  tree.Write(binary, true);
  std::istringstream bis(binary.str());
  ContextDependency back;
  back.Read(bis, true);
  int32 pdf;
  ASSERT_TRUE(back.Compute({2, 2}, 0, &pdf));
  EXPECT_EQ(pdf, 2);
  std::unique_ptr<ContextDependencyInterface> copy(back.Copy());
  EXPECT_EQ(copy->NumPdfs(), 4);
  std::vector<EventAnswerType> answers;
  // Only the phone is given, so the split on the left phone follows both children and yields 2 and
  // 3.
  back.ToPdfMap().MultiMap({{1, 2}}, &answers);
  EXPECT_EQ(answers, (std::vector<EventAnswerType>{2, 3}));
}

TEST(ContextDependencyTest, RealTreeAgreesWithTheRealTransitionModel) {
  std::string path = ModelPath("tree");
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ContextDependency tree;
  ReadKaldiObject(path, &tree);
  EXPECT_EQ(tree.ContextWidth(), 2);
  EXPECT_EQ(tree.CentralPosition(), 1);
  EXPECT_EQ(tree.NumPdfs(), 128);
  std::ostringstream os;
  // Writes the binary header that the file starts with and that tree.Write does not produce
  // itself; without it the bytes would differ.
  InitKaldiOutputStream(os, true);
  tree.Write(os, true);
  EXPECT_EQ(os.str(), bytes);

  TransitionModel model;
  ReadKaldiObject(ModelPath("final.mdl"), &model);
  std::vector<int32> lefts = model.GetPhones();
  // 0 stands for no phone on the left, as at the start of an utterance.
  lefts.push_back(0);
  for (int32 phone : model.GetPhones()) {
    for (int32 left : lefts) {
      int32 forward, self_loop;
      // Class 0 supplies the forward pdf and class 1 the self-loop pdf. Both come from the same
      // window, since the model looks up the pair together.
      ASSERT_TRUE(tree.Compute({left, phone}, 0, &forward));
      ASSERT_TRUE(tree.Compute({left, phone}, 1, &self_loop));
      EXPECT_GT(model.TupleToTransitionState(phone, 0, forward, self_loop), 0);
    }
  }
}

TEST(ContextDependencyTest, ReadErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case &c : std::vector<Case>{
           {"ContextDependency 2 1 ToPdf X ", "EventMap::read, was not expecting character 'X'"},
           {"ContextDependency 2 1 ToPdf SE 0 [ 1 ] { NULL CE 1 } EndContextDependency ",
            "SplitEventMap::Read, NULL pointers."},
           {"ContextDependency 2 1 ToTree CE 0 EndContextDependency ",
            "Got unexpected token ToTree reading context-dependency object."},
           {"ContextDependency 2 1 ToPdf NULL EndContextDependency ", "Empty pdf map"},
           {"ContextDependency 2 2 ToPdf CE 0 EndContextDependency ", "Invalid context width"},
           {"ContextDependency 2 1 ToPdf TE 1 3 ( CE 0 CE 1 ", "was not expecting character"},
           {"ContextDependency 2 1 ToLength CE 1 ToPdf CE 0 EndContextDependency ", ""},
           // Nesting that would exhaust the stack of the recursive reader.
           {"ContextDependency 2 1 ToPdf " + Repeated("TE 0 1 ( ", 200000),
            "EventMap::Read, maps nested deeper than 2000 levels"},
       }) {
    // An empty message is a substring of any text, so the cases that must read without error need
    // the exact comparison below.
    EXPECT_THAT(ErrorOf(c.text), HasSubstr(c.message)) << c.text;
    if (c.message.empty()) {
      EXPECT_EQ(ErrorOf(c.text), "");
    }
  }
}

}  // namespace
}  // namespace kaldi
