// Lattice weights: a pair of costs (graph, acoustic) ordered by their sum, and
// the compact form that adds a string of transition ids to such a pair.
#ifndef KALDI_FSTEXT_LATTICE_WEIGHT_H_
#define KALDI_FSTEXT_LATTICE_WEIGHT_H_

#include <fst/fstlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"

namespace fst {

// A pair of costs. value1 is the graph cost, value2 the acoustic cost; a
// weight is better when its sum is smaller, ties broken by value1.
template <class FloatType>
class LatticeWeightTpl {
 public:
  typedef FloatType T;
  typedef LatticeWeightTpl ReverseWeight;

  // A default weight is (0, 0), which equals One() and not Zero(), so a running Plus has to start
  // from an explicit Zero().
  LatticeWeightTpl() : value1_(), value2_() {}
  LatticeWeightTpl(T a, T b) : value1_(a), value2_(b) {}

  T Value1() const { return value1_; }
  T Value2() const { return value2_; }
  void SetValue1(T f) { value1_ = f; }
  void SetValue2(T f) { value2_ = f; }

  LatticeWeightTpl Reverse() const { return *this; }

  // Plus identity: its infinite sum loses to every finite sum in Compare. Times with a finite
  // weight stays infinite, because the costs are added.
  static const LatticeWeightTpl Zero() {
    return LatticeWeightTpl(std::numeric_limits<T>::infinity(), std::numeric_limits<T>::infinity());
  }
  static const LatticeWeightTpl One() { return LatticeWeightTpl(0, 0); }
  // NaN differs from itself, so == cannot detect this value, even against another NoWeight();
  // Member() can.
  static const LatticeWeightTpl NoWeight() {
    return LatticeWeightTpl(std::numeric_limits<T>::quiet_NaN(),
                            std::numeric_limits<T>::quiet_NaN());
  }

  static const std::string &Type() {
    // The size of T is part of the name: float gives "lattice4" and double gives "lattice8". The
    // compact type builds its own name on this one.
    static const std::string type = sizeof(T) == 4 ? "lattice4" : "lattice8";
    return type;
  }

  // No NaN, no -inf, and either both components infinite or neither.
  bool Member() const {
    // Only NaN compares unequal to itself.
    if (value1_ != value1_ || value2_ != value2_) return false;
    if (value1_ == -std::numeric_limits<T>::infinity() ||
        value2_ == -std::numeric_limits<T>::infinity())
      return false;
    // A mixed pair such as (inf, 1) has the same infinite sum as Zero() but is not == to it, so it
    // is not a valid weight.
    if (value1_ == std::numeric_limits<T>::infinity() ||
        value2_ == std::numeric_limits<T>::infinity())
      return value1_ == std::numeric_limits<T>::infinity() &&
             value2_ == std::numeric_limits<T>::infinity();
    return true;
  }

  // Rounds each component to a multiple of delta; infinite and NaN sums map
  // to the matching special weight.
  LatticeWeightTpl Quantize(float delta = kDelta) const {
    // Testing the sum covers both components at once: (inf, 1) becomes Zero(), and (inf, -inf)
    // sums to NaN and becomes NoWeight().
    T sum = value1_ + value2_;
    if (sum == -std::numeric_limits<T>::infinity())
      return LatticeWeightTpl(-std::numeric_limits<T>::infinity(),
                              -std::numeric_limits<T>::infinity());
    if (sum == std::numeric_limits<T>::infinity()) return Zero();
    if (sum != sum) return NoWeight();
    // Adding 0.5 before floor rounds to the nearest multiple. With delta 0.25, 0.3 gives floor(1.2
    // + 0.5) = 1 and so 0.25.
    return LatticeWeightTpl(std::floor(value1_ / delta + 0.5F) * delta,
                            std::floor(value2_ / delta + 0.5F) * delta);
  }

  static constexpr uint64 Properties() {
    // kPath and kIdempotent hold because Plus returns one of its arguments; kCommutative holds
    // because Times only adds costs.
    return kLeftSemiring | kRightSemiring | kCommutative | kPath | kIdempotent;
  }

  // Binary form: value1 then value2, in the same order as Write. The width of T is not stored, so
  // the reader must use the same T as the writer. Errors are left in the stream state for the
  // caller to check.
  std::istream &Read(std::istream &strm) {
    ReadType(strm, &value1_);
    ReadType(strm, &value2_);
    return strm;
  }
  std::ostream &Write(std::ostream &strm) const {
    WriteType(strm, value1_);
    WriteType(strm, value2_);
    return strm;
  }

  size_t Hash() const {
    size_t ans;
    union {
      T f;
      size_t s;
    } u;
    // T may be narrower than size_t. Clearing the whole union first keeps the bytes that T does
    // not cover from adding garbage to the hash.
    u.s = 0;
    u.f = value1_;
    ans = u.s;
    u.f = value2_;
    ans += u.s;
    return ans;
  }

  // Writes one component: the special values by name, others with the
  // stream's own formatting.
  static void WriteFloatType(std::ostream &strm, const T &f) {
    // These names are the ones ParseFloatType accepts, so special values survive a round trip
    // through text.
    if (f == std::numeric_limits<T>::infinity())
      strm << "Infinity";
    else if (f == -std::numeric_limits<T>::infinity())
      strm << "-Infinity";
    else if (f != f)
      strm << "BadNumber";
    else
      strm << f;
  }

  // Parses one component from a whole token; false unless the token is one
  // of the special names or a complete number.
  static bool ParseFloatType(const std::string &s, T *f) {
    if (s == "Infinity") {
      *f = std::numeric_limits<T>::infinity();
    } else if (s == "-Infinity") {
      *f = -std::numeric_limits<T>::infinity();
    } else if (s == "BadNumber") {
      *f = std::numeric_limits<T>::quiet_NaN();
    } else {
      // strtod on an empty string returns 0 with end at the terminator, which would pass the check
      // below as a valid zero.
      if (s.empty()) return false;
      char *end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // A token such as "1.5x" stops at the "x" and is rejected, leaving *f unset.
      if (*end != '\0') return false;
      *f = static_cast<T>(d);
    }
    return true;
  }

 private:
  T value1_;
  T value2_;
};

// 1 if w1 is better than w2, -1 if worse, 0 if equal in the order.
template <class FloatType>
inline int Compare(const LatticeWeightTpl<FloatType> &w1, const LatticeWeightTpl<FloatType> &w2) {
  // (1, 2) and (2, 1) both sum to 3, so the graph cost decides and (1, 2) is better. With a NaN
  // sum and a NaN value1 each test is false and the result is 0, so callers cannot take 0 to mean
  // ==.
  FloatType f1 = w1.Value1() + w1.Value2(), f2 = w2.Value1() + w2.Value2();
  if (f1 < f2) return 1;
  if (f1 > f2) return -1;
  if (w1.Value1() < w2.Value1()) return 1;
  if (w1.Value1() > w2.Value1()) return -1;
  return 0;
}

template <class FloatType>
inline LatticeWeightTpl<FloatType> Plus(const LatticeWeightTpl<FloatType> &w1,
                                        const LatticeWeightTpl<FloatType> &w2) {
  // The result is one argument taken whole, not a mix of the two cost pairs. On a tie w1 is kept.
  return Compare(w1, w2) >= 0 ? w1 : w2;
}

template <class FloatType>
inline LatticeWeightTpl<FloatType> Times(const LatticeWeightTpl<FloatType> &w1,
                                         const LatticeWeightTpl<FloatType> &w2) {
  // Costs act as negative logs, so multiplying means adding: (1, 2) times (3, 4) is (4, 6).
  return LatticeWeightTpl<FloatType>(w1.Value1() + w2.Value1(), w1.Value2() + w2.Value2());
}

// Component-wise difference; the divide type does not matter because the
// semiring is commutative.
template <class FloatType>
inline LatticeWeightTpl<FloatType> Divide(const LatticeWeightTpl<FloatType> &w1,
                                          const LatticeWeightTpl<FloatType> &w2,
                                          DivideType = DIVIDE_ANY) {
  typedef FloatType T;
  // Undoes Times: (5, 3) divided by (2, 1) is (3, 2).
  T a = w1.Value1() - w2.Value1(), b = w1.Value2() - w2.Value2();
  // Finite minus infinite is -inf and infinite minus infinite is NaN, so a Zero() divisor ends up
  // here.
  if (a != a || b != b || a == -std::numeric_limits<T>::infinity() ||
      b == -std::numeric_limits<T>::infinity()) {
    KALDI_WARN << "LatticeWeightTpl::Divide, NaN or invalid number produced. "
               << "[dividing by zero?]  Returning zero";
    return LatticeWeightTpl<T>::Zero();
  }
  // Reached for Zero() over a finite weight. Returning Zero() also avoids a result with just one
  // infinite component.
  if (a == std::numeric_limits<T>::infinity() || b == std::numeric_limits<T>::infinity())
    return LatticeWeightTpl<T>::Zero();
  return LatticeWeightTpl<T>(a, b);
}

template <class FloatType>
inline bool operator==(const LatticeWeightTpl<FloatType> &w1,
                       const LatticeWeightTpl<FloatType> &w2) {
  // Exact comparison, so a weight holding NaN is not equal even to itself. Use ApproxEqual for
  // costs that have been through rounding arithmetic.
  return w1.Value1() == w2.Value1() && w1.Value2() == w2.Value2();
}

template <class FloatType>
inline bool operator!=(const LatticeWeightTpl<FloatType> &w1,
                       const LatticeWeightTpl<FloatType> &w2) {
  return !(w1 == w2);
}

// Equal, or sums within delta of each other.
template <class FloatType>
inline bool ApproxEqual(const LatticeWeightTpl<FloatType> &w1,
                        const LatticeWeightTpl<FloatType> &w2, float delta = kDelta) {
  // Needed for two Zero() weights: inf - inf is NaN, and NaN <= delta is false, so the test below
  // would call them different.
  if (w1.Value1() == w2.Value1() && w1.Value2() == w2.Value2()) return true;
  // Only the totals are compared, so (1, 2) and (2, 1) count as approximately equal although
  // Compare ranks them.
  return std::fabs((w1.Value1() + w1.Value2()) - (w2.Value1() + w2.Value2())) <= delta;
}

// Text form "value1<sep>value2", the separator being OpenFst's weight
// separator flag.
template <class FloatType>
inline std::ostream &operator<<(std::ostream &strm, const LatticeWeightTpl<FloatType> &w) {
  LatticeWeightTpl<FloatType>::WriteFloatType(strm, w.Value1());
  CHECK(FLAGS_fst_weight_separator.size() == 1);
  strm << FLAGS_fst_weight_separator[0];
  LatticeWeightTpl<FloatType>::WriteFloatType(strm, w.Value2());
  return strm;
}

template <class FloatType>
inline std::istream &operator>>(std::istream &strm, LatticeWeightTpl<FloatType> &w) {
  CHECK(FLAGS_fst_weight_separator.size() == 1);
  const char sep = FLAGS_fst_weight_separator[0];
  std::string s1;
  // get() does not skip whitespace, so leading blanks would otherwise end up in s1 and break the
  // match with the special names.
  strm >> std::ws;
  // c is an int so that EOF stays distinct from the characters. Reaching EOF before a separator
  // means the second component is absent.
  for (int c = strm.get(); c != sep; c = strm.get()) {
    if (c == EOF) {
      strm.clear(std::ios::badbit);
      return strm;
    }
    s1.push_back(static_cast<char>(c));
  }
  std::string s2;
  // Takes everything up to the next whitespace, so characters glued to the number reach
  // ParseFloatType and make the read fail.
  strm >> s2;
  FloatType f1, f2;
  if (!strm || !LatticeWeightTpl<FloatType>::ParseFloatType(s1, &f1) ||
      !LatticeWeightTpl<FloatType>::ParseFloatType(s2, &f2)) {
    strm.clear(std::ios::badbit);
    return strm;
  }
  // Assigned only once both parts have parsed; on the failing paths above, w keeps its old value.
  w = LatticeWeightTpl<FloatType>(f1, f2);
  return strm;
}

// Lattice weight plus a string of integers (transition ids): the weight
// decides first, then the shorter string, then the lexicographically larger.
template <class WeightType, class IntType>
class CompactLatticeWeightTpl {
 public:
  typedef WeightType W;
  typedef CompactLatticeWeightTpl<WeightType, IntType> ReverseWeight;

  // With LatticeWeightTpl as the weight, this is (0, 0) and an empty string, which equals One().
  CompactLatticeWeightTpl() {}
  CompactLatticeWeightTpl(const WeightType &w, std::vector<IntType> s)
      : weight_(w), string_(std::move(s)) {}

  const W &Weight() const { return weight_; }
  const std::vector<IntType> &String() const { return string_; }
  void SetWeight(const W &w) { weight_ = w; }
  void SetString(const std::vector<IntType> &s) { string_ = s; }

  // Zero carries an empty string; Member() rejects a zero weight with labels, and Times brings its
  // results back to this form.
  static const CompactLatticeWeightTpl Zero() {
    return CompactLatticeWeightTpl(WeightType::Zero(), std::vector<IntType>());
  }
  static const CompactLatticeWeightTpl One() {
    return CompactLatticeWeightTpl(WeightType::One(), std::vector<IntType>());
  }
  static const CompactLatticeWeightTpl NoWeight() {
    return CompactLatticeWeightTpl(WeightType::NoWeight(), std::vector<IntType>());
  }

  static const std::string &Type() {
    // Joins the weight's name and the label size: float costs with int32_t labels give
    // "compactlattice44".
    static const std::string type =
        "compact" + WeightType::Type() + std::to_string(sizeof(IntType));
    return type;
  }

  ReverseWeight Reverse() const {
    // Times concatenates strings, so the labels of a reversed path must be read backwards: {1, 2}
    // becomes {2, 1}.
    std::vector<IntType> s(string_.rbegin(), string_.rend());
    return ReverseWeight(weight_.Reverse(), s);
  }

  bool Member() const {
    if (!weight_.Member()) return false;
    // A zero cost with labels would be a second zero that does not compare equal to Zero().
    return weight_ != WeightType::Zero() || string_.empty();
  }

  CompactLatticeWeightTpl Quantize(float delta = kDelta) const {
    return CompactLatticeWeightTpl(weight_.Quantize(delta), string_);
  }

  static constexpr uint64 Properties() {
    // kCommutative is left out because Times joins strings in argument order: {1} then {2} differs
    // from {2} then {1}.
    return kLeftSemiring | kRightSemiring | kPath | kIdempotent;
  }

  // Layout: the weight, an int32_t length, then that many labels, matching Write. IntType must be
  // the one used for writing.
  std::istream &Read(std::istream &strm) {
    weight_.Read(strm);
    if (strm.fail()) return strm;
    int32_t sz;
    ReadType(strm, &sz);
    // sz holds nothing usable if its read failed, so this must come before it is tested or used as
    // a length.
    if (strm.fail()) return strm;
    // resize takes an unsigned size, so a negative length would turn into a huge one.
    if (sz < 0) {
      KALDI_WARN << "Negative string size!  Read failure";
      strm.clear(std::ios::badbit);
      return strm;
    }
    string_.resize(sz);
    for (int32_t i = 0; i < sz; i++) ReadType(strm, &string_[i]);
    return strm;
  }

  std::ostream &Write(std::ostream &strm) const {
    weight_.Write(strm);
    if (strm.fail()) return strm;
    int32_t sz = static_cast<int32_t>(string_.size());
    WriteType(strm, sz);
    for (int32_t i = 0; i < sz; i++) WriteType(strm, string_[i]);
    return strm;
  }

  size_t Hash() const {
    size_t ans = weight_.Hash();
    // Multiplying before adding makes the position of a label count, so {1, 2} and {2, 1} mix
    // differently. An empty string leaves the weight's hash as it is.
    for (size_t i = 0; i < string_.size(); i++) ans = ans * 7853 + string_[i];
    return ans;
  }

 private:
  W weight_;
  std::vector<IntType> string_;
};

template <class WeightType, class IntType>
inline bool operator==(const CompactLatticeWeightTpl<WeightType, IntType> &w1,
                       const CompactLatticeWeightTpl<WeightType, IntType> &w2) {
  return w1.Weight() == w2.Weight() && w1.String() == w2.String();
}

template <class WeightType, class IntType>
inline bool operator!=(const CompactLatticeWeightTpl<WeightType, IntType> &w1,
                       const CompactLatticeWeightTpl<WeightType, IntType> &w2) {
  return !(w1 == w2);
}

template <class WeightType, class IntType>
inline bool ApproxEqual(const CompactLatticeWeightTpl<WeightType, IntType> &w1,
                        const CompactLatticeWeightTpl<WeightType, IntType> &w2,
                        float delta = kDelta) {
  // The tolerance applies to the costs alone; strings must match label for label.
  return ApproxEqual(w1.Weight(), w2.Weight(), delta) && w1.String() == w2.String();
}

// 1 if w1 is better, -1 if worse, 0 if equal (weight, then string length,
// then the larger string element at the first difference).
template <class WeightType, class IntType>
inline int Compare(const CompactLatticeWeightTpl<WeightType, IntType> &w1,
                   const CompactLatticeWeightTpl<WeightType, IntType> &w2) {
  int c1 = Compare(w1.Weight(), w2.Weight());
  if (c1 != 0) return c1;
  // Strings are looked at only when the weights tie. Equal lengths past these tests let l1 bound
  // both strings in the loop.
  size_t l1 = w1.String().size(), l2 = w2.String().size();
  if (l1 < l2) return 1;
  if (l1 > l2) return -1;
  for (size_t i = 0; i < l1; i++) {
    // {5, 7} beats {5, 6}. Any fixed rule would do for Plus, but it must separate different
    // strings, or the result would depend on argument order.
    if (w1.String()[i] < w2.String()[i]) return -1;
    if (w1.String()[i] > w2.String()[i]) return 1;
  }
  return 0;
}

template <class WeightType, class IntType>
inline CompactLatticeWeightTpl<WeightType, IntType> Plus(
    const CompactLatticeWeightTpl<WeightType, IntType> &w1,
    const CompactLatticeWeightTpl<WeightType, IntType> &w2) {
  return Compare(w1, w2) >= 0 ? w1 : w2;
}

template <class WeightType, class IntType>
inline CompactLatticeWeightTpl<WeightType, IntType> Times(
    const CompactLatticeWeightTpl<WeightType, IntType> &w1,
    const CompactLatticeWeightTpl<WeightType, IntType> &w2) {
  WeightType w = Times(w1.Weight(), w2.Weight());
  // Drops the labels of a zero product. Otherwise (1, 2){1} times Zero() would keep {1}, fail
  // Member() and differ from Zero().
  if (w == WeightType::Zero()) return CompactLatticeWeightTpl<WeightType, IntType>::Zero();
  std::vector<IntType> s;
  s.reserve(w1.String().size() + w2.String().size());
  // w1's labels come first; Divide relies on this order when it strips a prefix for DIVIDE_LEFT or
  // a suffix for DIVIDE_RIGHT.
  s.insert(s.end(), w1.String().begin(), w1.String().end());
  s.insert(s.end(), w2.String().begin(), w2.String().end());
  return CompactLatticeWeightTpl<WeightType, IntType>(w, s);
}

// Divides the weights and removes w2's string from the front (left
// division) or the back (right division) of w1's.
template <class WeightType, class IntType>
inline CompactLatticeWeightTpl<WeightType, IntType> Divide(
    const CompactLatticeWeightTpl<WeightType, IntType> &w1,
    const CompactLatticeWeightTpl<WeightType, IntType> &w2, DivideType div = DIVIDE_ANY) {
  typedef CompactLatticeWeightTpl<WeightType, IntType> CW;
  // Zero over a nonzero weight is Zero, whatever w2's string is. KALDI_ERR throws, so the error
  // branches do not continue to the division.
  if (w1.Weight() == WeightType::Zero()) {
    if (w2.Weight() != WeightType::Zero()) return CW::Zero();
    KALDI_ERR << "Division by zero [0/0]";
  } else if (w2.Weight() == WeightType::Zero()) {
    KALDI_ERR << "Error: division by zero";
  }
  WeightType w = Divide(w1.Weight(), w2.Weight());
  const std::vector<IntType> &s1 = w1.String(), &s2 = w2.String();
  // Must precede the std::equal calls, which read s2.size() elements of s1 and would run outside a
  // shorter string.
  if (s2.size() > s1.size()) KALDI_ERR << "Cannot divide, length mismatch";
  // {1, 2, 3} left-divided by {1} leaves {2, 3}; right-divided by {3} it leaves {1, 2}.
  if (div == DIVIDE_LEFT) {
    if (!std::equal(s2.begin(), s2.end(), s1.begin())) KALDI_ERR << "Cannot divide, data mismatch";
    return CW(w, std::vector<IntType>(s1.begin() + s2.size(), s1.end()));
  } else if (div == DIVIDE_RIGHT) {
    if (!std::equal(s2.begin(), s2.end(), s1.end() - s2.size()))
      KALDI_ERR << "Cannot divide, data mismatch";
    return CW(w, std::vector<IntType>(s1.begin(), s1.end() - s2.size()));
  }
  // Concatenation is not commutative, so the caller has to name a side. The throw also means no
  // path reaches the end without a value.
  KALDI_ERR << "Cannot divide CompactLatticeWeightTpl with DIVIDE_ANY";
}

// Text form: the weight, the separator, then the string joined by "_".
template <class WeightType, class IntType>
inline std::ostream &operator<<(std::ostream &strm,
                                const CompactLatticeWeightTpl<WeightType, IntType> &w) {
  strm << w.Weight();
  CHECK(FLAGS_fst_weight_separator.size() == 1);
  // Written even when the string is empty, as in "1.5,2.25,", because the reader needs this
  // separator to find where the weight ends.
  strm << FLAGS_fst_weight_separator[0];
  for (size_t i = 0; i < w.String().size(); i++) {
    strm << w.String()[i];
    if (i + 1 < w.String().size()) strm << '_';
  }
  return strm;
}

template <class WeightType, class IntType>
inline std::istream &operator>>(std::istream &strm,
                                CompactLatticeWeightTpl<WeightType, IntType> &w) {
  std::string s;
  strm >> s;
  if (strm.fail()) return strm;
  CHECK(FLAGS_fst_weight_separator.size() == 1);
  // The weight contains a separator of its own, so the last one is the boundary: "1.5,2.25,3_4"
  // splits into "1.5,2.25" and "3_4".
  size_t pos = s.find_last_of(FLAGS_fst_weight_separator);
  if (pos == std::string::npos) {
    strm.clear(std::ios::badbit);
    return strm;
  }
  std::istringstream weight_stream(s.substr(0, pos));
  WeightType weight;
  weight_stream >> weight;
  if (weight_stream.fail() || weight_stream.peek() != EOF) {
    strm.clear(std::ios::badbit);
    return strm;
  }
  std::vector<IntType> ints;
  std::string rest = s.substr(pos + 1);
  size_t start = 0;
  // An empty rest skips the loop and gives an empty string, which is valid.
  while (start < rest.size()) {
    size_t end = rest.find('_', start);
    if (end == std::string::npos) end = rest.size();
    std::string piece = rest.substr(start, end - start);
    char *stop = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good label.
    errno = 0;
    long long v = std::strtoll(piece.c_str(), &stop, 10);
    // The empty test catches "3__4": strtoll would read the empty piece as 0 with stop at the
    // terminator. The range test keeps the cast below from changing the value.
    if (piece.empty() || *stop != '\0' || errno != 0 || v < std::numeric_limits<IntType>::min() ||
        v > std::numeric_limits<IntType>::max()) {
      strm.clear(std::ios::badbit);
      return strm;
    }
    ints.push_back(static_cast<IntType>(v));
    start = end + 1;
    if (end + 1 == rest.size()) {  // a trailing "_" leaves an empty element
      strm.clear(std::ios::badbit);
      return strm;
    }
  }
  w = CompactLatticeWeightTpl<WeightType, IntType>(weight, ints);
  return strm;
}

// (S00 w1 + S01 w2, S10 w1 + S11 w2) in double; Zero stays Zero.
template <class FloatType, class ScaleFloatType>
inline LatticeWeightTpl<FloatType> ScaleTupleWeight(
    const LatticeWeightTpl<FloatType> &w, const std::vector<std::vector<ScaleFloatType> > &scale) {
  // A zero in the scale matrix times infinity would give NaN, so zero weights bypass the
  // arithmetic.
  if (w.Value1() == std::numeric_limits<FloatType>::infinity())
    return LatticeWeightTpl<FloatType>::Zero();
  // With rows {1, 0} and {0, 0.1}, (5, 20) becomes (5, 2): the graph cost is kept and the acoustic
  // cost is scaled down.
  return LatticeWeightTpl<FloatType>(
      static_cast<FloatType>(scale[0][0] * w.Value1() + scale[0][1] * w.Value2()),
      static_cast<FloatType>(scale[1][0] * w.Value1() + scale[1][1] * w.Value2()));
}

template <class FloatType, class ScaleFloatType>
inline CompactLatticeWeightTpl<LatticeWeightTpl<FloatType>, int32_t> ScaleTupleWeight(
    const CompactLatticeWeightTpl<LatticeWeightTpl<FloatType>, int32_t> &w,
    const std::vector<std::vector<ScaleFloatType> > &scale) {
  // Scaling touches the costs only; the labels are carried over as they are.
  return CompactLatticeWeightTpl<LatticeWeightTpl<FloatType>, int32_t>(
      ScaleTupleWeight(w.Weight(), scale), w.String());
}

}  // namespace fst

#endif  // KALDI_FSTEXT_LATTICE_WEIGHT_H_
