/*
 * Checks the ordering, arithmetic and text forms of the pair weight and the compact weight, with
 * float costs and int32_t labels. Most tests walk a table of inputs and expected results, then
 * check single cases that do not fit the table. Values are mostly small numbers that float holds
 * exactly, so results can be compared with == through EXPECT_EQ.
 */
#include "fstext/lattice-weight.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace fst {
namespace {

typedef LatticeWeightTpl<float> LW;
typedef CompactLatticeWeightTpl<LW, int32_t> CW;
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LatticeWeightTest, CompareAndPlus) {
  struct Case {
    LW a, b;
    int compare;
  };
  const Case cases[] = {
      {LW(1, 2), LW(2, 2), 1},                            // smaller sum wins
      {LW(3, 0), LW(1, 1), -1}, {LW(1, 2), LW(2, 1), 1},  // equal sums: smaller graph cost wins
      {LW(1, 2), LW(1, 2), 0},  {LW::Zero(), LW(5, 5), -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.compare);
    EXPECT_EQ(Plus(c.a, c.b), c.compare >= 0 ? c.a : c.b);
  }
  // Ties keep the first argument even when the components differ in sign.
  EXPECT_EQ(Plus(LW(0.0f, 1), LW(-0.0f, 1)).Value1(), 0.0f);
}

TEST(LatticeWeightTest, CompactCompareUsesStringsOnTies) {
  struct Case {
    CW a, b;
    int compare;
  };
  const Case cases[] = {
      {CW(LW(1, 1), {5}), CW(LW(1, 2), {}), 1},         // weight first
      {CW(LW(1, 1), {5}), CW(LW(1, 1), {5, 6}), 1},     // then the shorter string
      {CW(LW(1, 1), {5, 7}), CW(LW(1, 1), {5, 6}), 1},  // then the larger element
      {CW(LW(1, 1), {5, 6}), CW(LW(1, 1), {5, 6}), 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.compare);
    // Swapping the arguments must flip the sign, which shows that the string rules give a
    // consistent order.
    EXPECT_EQ(Compare(c.b, c.a), -c.compare);
    EXPECT_EQ(Plus(c.a, c.b), c.compare >= 0 ? c.a : c.b);
  }
  EXPECT_EQ(Times(CW(LW(1, 2), {1}), CW(LW(3, 4), {2, 3})), CW(LW(4, 6), {1, 2, 3}));
  EXPECT_EQ(Times(CW(LW(1, 2), {1}), CW::Zero()), CW::Zero());
  EXPECT_EQ(Divide(CW(LW(4, 6), {1, 2, 3}), CW(LW(1, 2), {1}), DIVIDE_LEFT), CW(LW(3, 4), {2, 3}));
  EXPECT_EQ(Divide(CW(LW(4, 6), {1, 2, 3}), CW(LW(1, 2), {3}), DIVIDE_RIGHT), CW(LW(3, 4), {1, 2}));
  // {2} is a suffix of {1, 2} but not a prefix, so left division has to throw although right
  // division would succeed.
  EXPECT_THROW(Divide(CW(LW(4, 6), {1, 2}), CW(LW(1, 2), {2}), DIVIDE_LEFT),
               kaldi::KaldiFatalError);
  // The zero divisor is reported before the strings are compared.
  EXPECT_THROW(Divide(CW(LW(4, 6), {1}), CW::Zero(), DIVIDE_LEFT), kaldi::KaldiFatalError);
  EXPECT_EQ(CW(LW(1, 2), {1, 2}).Reverse(), CW(LW(1, 2), {2, 1}));
}

TEST(LatticeWeightTest, DivideMemberQuantize) {
  struct Case {
    LW w;
    bool member;
    LW quantized;
  };
  const Case cases[] = {
      {LW(1, 2), true, LW(1, 2)},
      {LW(kInf, kInf), true, LW::Zero()},
      {LW(kInf, 1), false, LW::Zero()},
      {LW(-kInf, 1), false, LW(-kInf, -kInf)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.w.Member(), c.member);
    EXPECT_EQ(c.w.Quantize(), c.quantized);
  }
  EXPECT_FALSE(LW(kNaN, 0).Member());
  // NaN is unequal to itself, so EXPECT_NE on two identical calls proves that the result is NaN.
  EXPECT_NE(LW(kNaN, 0).Quantize().Value1(), LW(kNaN, 0).Quantize().Value1());
  // 0.3 / 0.25 + 0.5 is 1.7, whose floor is 1, hence 0.25.
  EXPECT_EQ(LW(0.3f, 0).Quantize(0.25f), LW(0.25f, 0));
  EXPECT_EQ(Divide(LW(5, 3), LW(2, 1)), LW(3, 2));
  EXPECT_EQ(Divide(LW(5, 3), LW::Zero()), LW::Zero());  // warns: -inf
  EXPECT_EQ(Divide(LW::Zero(), LW(1, 1)), LW::Zero());
  // The sums are 3 and 3.0005, closer than the default delta of 1/1024; 3.01 in the next check is
  // not.
  EXPECT_TRUE(ApproxEqual(LW(1, 2), LW(2, 1.0005f)));
  EXPECT_FALSE(ApproxEqual(LW(1, 2), LW(2, 1.01f)));
}

TEST(LatticeWeightTest, TextForm) {
  struct Case {
    std::string text;
    bool ok;
  };
  // "BadNumber,0" parses although Member() would reject it: reading checks syntax, not validity.
  // "1.5" fails for lack of a separator.
  for (const Case &c : {Case{"Infinity,Infinity", true}, Case{"1.5,2.25", true},
                        Case{"BadNumber,0", true}, Case{"1.5x,2", false}, Case{"1.5", false}}) {
    std::istringstream in(c.text);
    LW w;
    in >> w;
    EXPECT_EQ(!in.fail(), c.ok) << c.text;
  }
  std::ostringstream out;
  out << LW::Zero() << " " << CW(LW(1.5, 2.25), {3, 4, 5}) << " " << CW(LW(1.5, 2.25), {});
  EXPECT_EQ(out.str(), "Infinity,Infinity 1.5,2.25,3_4_5 1.5,2.25,");
  // The second token ends in a separator and so has an empty string. The third has an empty label
  // between two underscores and must fail.
  std::istringstream in("1.5,2.25,3_4_5 1.5,2.25, 1,2,3__4");
  CW a, b, c;
  in >> a >> b;
  EXPECT_EQ(a, CW(LW(1.5, 2.25), {3, 4, 5}));
  EXPECT_EQ(b, CW(LW(1.5, 2.25), {}));
  in >> c;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(CW::Type(), "compactlattice44");
  EXPECT_EQ(LW::Type(), "lattice4");
}

}  // namespace
}  // namespace fst
