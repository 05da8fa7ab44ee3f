// Helpers for standard containers: sorting and de-duplication, set/vector
// copies, pointer cleanup and hashers.
#ifndef KALDI_UTIL_STL_UTILS_H_
#define KALDI_UTIL_STL_UTILS_H_

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

// Sorts and removes duplicates.
template <typename T>
inline void SortAndUniq(std::vector<T> *vec) {
  // The sort must come first, because std::unique drops only repeats that stand next to each
  // other.
  std::sort(vec->begin(), vec->end());
  vec->erase(std::unique(vec->begin(), vec->end()), vec->end());
}

template <typename T>
inline bool IsSorted(const std::vector<T> &vec) {
  return std::is_sorted(vec.begin(), vec.end());
}

// Sorted with no element repeated.
template <typename T>
inline bool IsSortedAndUniq(const std::vector<T> &vec) {
  // Starting at 1 makes empty and one-element vectors pass. The strict comparison rejects equal
  // neighbours as well as descending ones, and needs only operator<.
  for (size_t i = 1; i < vec.size(); i++)
    if (!(vec[i - 1] < vec[i])) return false;
  return true;
}

// Removes adjacent duplicates.
template <typename T>
inline void Uniq(std::vector<T> *vec) {
  // Without a sort, repeats that are apart survive: {1, 1, 2, 1} becomes {1, 2, 1}.
  vec->erase(std::unique(vec->begin(), vec->end()), vec->end());
}

template <class T>
void CopySetToVector(const std::set<T> &s, std::vector<T> *v) {
  v->assign(s.begin(), s.end());
}

// The elements come out in the set's iteration order, which is unspecified; sort the result if
// order matters.
template <class T>
void CopySetToVector(const std::unordered_set<T> &s, std::vector<T> *v) {
  v->assign(s.begin(), s.end());
}

template <class A, class B>
void CopyMapToVector(const std::map<A, B> &m, std::vector<std::pair<A, B> > *v) {
  v->assign(m.begin(), m.end());
}

// Keys come out in ascending order, at the same positions as their values from
// CopyMapValuesToVector on the same map.
template <class A, class B>
void CopyMapKeysToVector(const std::map<A, B> &m, std::vector<A> *v) {
  v->clear();
  for (const auto &kv : m) v->push_back(kv.first);
}

template <class A, class B>
void CopyMapValuesToVector(const std::map<A, B> &m, std::vector<B> *v) {
  v->clear();
  for (const auto &kv : m) v->push_back(kv.second);
}

template <class T>
void CopyVectorToSet(const std::vector<T> &v, std::set<T> *s) {
  s->clear();
  s->insert(v.begin(), v.end());
}

// Deletes every pointer and clears the vector.
template <class A>
void DeletePointers(std::vector<A *> *v) {
  // Null entries are fine, since deleting null does nothing, but a pointer listed twice would be
  // deleted twice. The vector object itself stays with the caller.
  for (A *p : *v) delete p;
  v->clear();
}

template <class A>
bool ContainsNullPointers(const std::vector<A *> &v) {
  for (A *p : v)
    if (p == nullptr) return true;
  return false;
}

// Each element goes through static_cast, so a narrowing conversion happens silently: 2.7 copied to
// int becomes 2.
template <typename A, typename B>
void CopyVectorToVector(const std::vector<A> &vec_in, std::vector<B> *vec_out) {
  vec_out->resize(vec_in.size());
  for (size_t i = 0; i < vec_in.size(); i++) (*vec_out)[i] = static_cast<B>(vec_in[i]);
}

template <typename T>
inline void ReverseVector(std::vector<T> *vec) {
  std::reverse(vec->begin(), vec->end());
}

// Hash of a vector of integers.
template <typename Int>
struct VectorHasher {
  // Treats the elements as digits in base kPrime, so order counts: {1, 2} gives 1 * 7853 + 2 =
  // 7855, while {2, 1} gives 15707. Overflow wraps, as size_t is unsigned. Leading zeros add
  // nothing, so {0, 1} and {1} collide and the container's equality test has to tell them apart.
  size_t operator()(const std::vector<Int> &x) const noexcept {
    size_t ans = 0;
    for (Int i : x) {
      ans *= kPrime;
      ans += static_cast<size_t>(i);
    }
    return ans;
  }
  static const int kPrime = 7853;
};

// Hash of a pair of integers.
template <typename Int1, typename Int2 = Int1>
struct PairHasher {
  // Only the second element is multiplied, so swapped pairs normally differ: (1, 2) gives 1 + 2 *
  // 7853 = 15707 and (2, 1) gives 7855.
  size_t operator()(const std::pair<Int1, Int2> &x) const noexcept {
    return static_cast<size_t>(x.first) + static_cast<size_t>(x.second) * kPrime;
  }
  static const int kPrime = 7853;
};

struct StringHasher {
  size_t operator()(const std::string &str) const noexcept {
    size_t ans = 0;
    for (char c : str) {
      ans *= kPrime;
      // The cast gives bytes of 128 and above the same value whether char is signed or not. "ab"
      // hashes to 97 * 7853 + 98 = 761839.
      ans += static_cast<unsigned char>(c);
    }
    return ans;
  }
  static const int kPrime = 7853;
};

// Sorts pairs by their first element and sums the second elements of equal
// firsts, dropping pairs whose sum is zero.
template <typename I, typename F>
inline void MergePairVectorSumming(std::vector<std::pair<I, F> > *vec) {
  std::sort(vec->begin(), vec->end(),
            [](const std::pair<I, F> &a, const std::pair<I, F> &b) { return a.first < b.first; });
  // Compacts in place: out marks the next slot to write and never passes in, so no unread pair is
  // overwritten. For example, (2, 1), (1, 0.5), (2, -1), (1, 0.5) sorts into a run of 1s summing
  // to 1, which is kept, and a run of 2s summing to 0, which is dropped.
  auto out = vec->begin();
  for (auto in = vec->begin(); in != vec->end();) {
    auto next = in;
    F sum = 0;
    for (; next != vec->end() && next->first == in->first; ++next) sum += next->second;
    if (sum != 0) {
      out->first = in->first;
      out->second = sum;
      ++out;
    }
    in = next;
  }
  // Cuts off the leftover tail; if every sum was zero, the vector ends up empty.
  vec->erase(out, vec->end());
}

}  // namespace kaldi

#endif  // KALDI_UTIL_STL_UTILS_H_
