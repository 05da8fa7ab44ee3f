/*
 * Parses descriptor text, prints it back, and evaluates it against a small fake context whose node
 * values can be worked out by hand. For a computable index the values from AddTo are checked
 * first, and then serve as the reference for WriteTo. A second test feeds malformed text and
 * expects a refusal with a reason.
 */
#include "nnet3/nnet-descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace kaldi {
namespace nnet3 {
namespace {

// Node 0 ("a", dim 1) has value t at t in [0, 10); node 1 ("b", dim 1) has
// value 100 + t at every t.
class RampContext : public DescriptorContext {
 public:
  // The hole in node 0's range lets a case reach an index that cannot be computed; x other than 0
  // is computable for neither node.
  bool IsComputable(int32 node, const Index &index) override {
    return index.x == 0 && (node == 1 || (index.t >= 0 && index.t < 10));
  }
  const BaseFloat *Row(int32 node, const Index &index) override {
    // One member holds the latest row, so a returned pointer shows the new value after the next
    // Row call.
    value_ = (node == 1 ? 100 : 0) + index.t;
    return &value_;
  }

 private:
  BaseFloat value_ = 0;
};

// Round(a, 3) at t = -1 must not be computable, which rules out rounding to 0, where node a has a
// value. Failover(Offset(a, 20), b) at t = 1 finds no a at 21 and falls back to b, giving 101.
TEST(DescriptorTest, FormsParsePrintAndEvaluate) {
  const std::vector<std::string> names = {"a", "b"};
  const std::vector<int32> dims = {1, 1};
  struct Case {
    const char *text;
    const char *printed;  // nullptr: same as text
    int32 t;
    bool computable;
    // Left empty when computable is false, because the loop stops before evaluating.
    std::vector<BaseFloat> value;
  } cases[] = {
      {"a", nullptr, 4, true, {4}},
      {"Offset(a, -1)", nullptr, 5, true, {4}},
      {"Offset(a, -1)", nullptr, 0, false, {}},
      {"Offset(a, 0, 1)", nullptr, 5, false, {}},
      {"Round(a, 3)", nullptr, 5, true, {3}},
      {"Round(a, 3)", nullptr, -1, false, {}},
      {"Switch(a, b)", nullptr, 3, true, {103}},
      {"Switch(a, b)", nullptr, 4, true, {4}},
      {"Switch(a, b)", nullptr, -2, false, {}},
      {"ReplaceIndex(a, t, 0)", nullptr, 70, true, {0}},
      {"Scale(0.5, b)", nullptr, 2, true, {51}},
      {"Scale(-1, a)", nullptr, 0, true, {0}},  // +0: the -0 is added to a zero
      {"Sum(a, Const(1, 1))", nullptr, 6, true, {7}},
      {"Sum(a, a, b)", "Sum(a, Sum(a, b))", 1, true, {103}},
      {"Sum(a)", "a", 2, true, {2}},
      {"IfDefined(Offset(a, -3))", nullptr, 1, true, {0}},
      {"IfDefined(Offset(a, -3))", nullptr, 5, true, {2}},
      {"Failover(Offset(a, 20), b)", nullptr, 1, true, {101}},
      {"Append(a, Scale(-1, b), Const(2.5, 2))", nullptr, 3, true, {3, -103, 2.5, 2.5}},
  };
  for (const Case &c : cases) {
    Descriptor d;
    std::string error;
    ASSERT_TRUE(d.Parse(names, c.text, &error)) << c.text << ": " << error;
    EXPECT_EQ(d.Text(names), c.printed ? c.printed : c.text);
    RampContext context;
    const Index index(c.t, 0);
    ASSERT_EQ(d.IsComputable(index, &context), c.computable) << c.text << " at " << c.t;
    if (!c.computable) continue;
    // AddTo accumulates, so the buffer has to start at zero for the result to equal the expected
    // value.
    std::vector<BaseFloat> value(d.Dim(dims), 0);
    d.AddTo(index, 1.0, &context, dims, value.data());
    EXPECT_EQ(value, c.value) << c.text << " at " << c.t;
    // WriteTo makes the same bits over whatever was there.
    std::vector<BaseFloat> written(value.size(), std::numeric_limits<BaseFloat>::quiet_NaN());
    d.WriteTo(index, 1.0, &context, dims, written.data());
    // A byte comparison tells -0 from +0, which == on floats does not, and any NaN left from the
    // fill would differ too.
    EXPECT_EQ(std::memcmp(written.data(), value.data(), value.size() * sizeof(BaseFloat)), 0)
        << c.text << " at " << c.t;
  }
}

TEST(DescriptorTest, MalformedTextIsRefused) {
  const std::vector<std::string> names = {"a"};
  for (const char *text : {"", "Offset(a)", "Offset(a, x)", "Round(a, 0)", "Const(1, 0)",
                           "ReplaceIndex(a, y, 0)", "Failover(a)", "Append(a", "a b", "Foo(a)"}) {
    Descriptor d;
    std::string error;
    EXPECT_FALSE(d.Parse(names, text, &error)) << text;
    // A refusal must also explain itself, so an empty error string fails the test.
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi
