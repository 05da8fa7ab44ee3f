#include "util/hash-list.h"

#include <gtest/gtest.h>

#include <map>

#include "util/stl-utils.h"

namespace kaldi {
namespace {

// Checks the list against a reference map, and that each bucket's elements
// are contiguous in the list.
void ExpectMatches(HashList<int, int> *h, const std::map<int, int> &expected) {
  std::map<int, int> seen;
  std::map<size_t, int> bucket_runs;
  size_t last_bucket = static_cast<size_t>(-1);
  for (const HashList<int, int>::Elem *e = h->GetList(); e != nullptr; e = e->tail) {
    EXPECT_TRUE(seen.emplace(e->key, e->val).second) << "duplicate key " << e->key;
    size_t bucket = std::hash<int>()(e->key) % h->Size();
    if (bucket != last_bucket) bucket_runs[bucket]++;
    last_bucket = bucket;
  }
  EXPECT_EQ(seen, expected);
  for (const auto &run : bucket_runs) EXPECT_EQ(run.second, 1) << "bucket " << run.first;
  for (const auto &kv : expected) {
    ASSERT_NE(h->Find(kv.first), nullptr);
    EXPECT_EQ(h->Find(kv.first)->val, kv.second);
  }
}

TEST(HashListTest, InsertFindClearAndRecycle) {
  HashList<int, int> h;
  h.SetSize(7);
  for (int round = 0; round < 3; round++) {
    std::map<int, int> expected;
    RandomState state;
    for (int i = 0; i < 200; i++) {
      int key = RandInt(0, 100, &state);
      HashList<int, int>::Elem *e = h.Insert(key, i);
      expected.emplace(key, i);
      EXPECT_EQ(e->val, expected[key]);
    }
    EXPECT_EQ(h.Find(1000), nullptr);
    ExpectMatches(&h, expected);
    HashList<int, int>::Elem *list = h.Clear();
    EXPECT_EQ(h.GetList(), nullptr);
    EXPECT_EQ(h.Find(list->key), nullptr);
    while (list != nullptr) {
      HashList<int, int>::Elem *next = list->tail;
      h.Delete(list);
      list = next;
    }
  }
}

TEST(HashListTest, InsertMoreKeepsEqualKeysTogether) {
  HashList<int, int> h;
  h.SetSize(1);
  h.Insert(1, 10);
  h.Insert(2, 20);
  h.InsertMore(1, 11);
  std::vector<std::pair<int, int>> order;
  for (const auto *e = h.GetList(); e != nullptr; e = e->tail) order.emplace_back(e->key, e->val);
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 10}, {1, 11}, {2, 20}}));
}

TEST(StlUtilsTest, SortUniqAndMerge) {
  std::vector<int> v = {3, 1, 3, 2, 1};
  SortAndUniq(&v);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(IsSortedAndUniq(v));
  EXPECT_FALSE(IsSortedAndUniq(std::vector<int>{1, 1}));
  std::vector<std::pair<int, float>> pairs = {{2, 1.0f}, {1, 0.5f}, {2, -1.0f}, {1, 0.5f}};
  MergePairVectorSumming(&pairs);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, float>>{{1, 1.0f}}));
  EXPECT_NE(VectorHasher<int>()({1, 2}), VectorHasher<int>()({2, 1}));
}

}  // namespace
}  // namespace kaldi
