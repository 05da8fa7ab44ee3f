#include "util/hash-list.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "base/kaldi-math.h"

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

std::vector<int> Keys(const HashList<int, int> &hash) {
  std::vector<int> keys;
  for (auto *e = hash.GetList(); e != nullptr; e = e->tail) keys.push_back(e->key);
  return keys;
}

TEST(HashListTest, ListKeepsBucketGroupsInFirstUseOrder) {
  HashList<int, int> hash;
  hash.SetSize(4);
  for (int key : {2, 5, 1, 6}) hash.Insert(key, key * 10);
  EXPECT_EQ(Keys(hash), (std::vector<int>{2, 6, 5, 1}));
  // Inserting an existing key returns it unchanged.
  EXPECT_EQ(hash.Insert(6, 0)->val, 60);
  EXPECT_EQ(hash.Find(5)->val, 50);
  EXPECT_EQ(hash.Find(9), nullptr);
  // Negative keys are taken as 64-bit unsigned: -1 falls in bucket 3.
  hash.Insert(-1, 0);
  hash.Insert(3, 0);
  EXPECT_EQ(Keys(hash), (std::vector<int>{2, 6, 5, 1, -1, 3}));

  // Clear hands the list over and keeps the size; elements come back by
  // Delete and are reused.
  auto *list = hash.Clear();
  EXPECT_EQ(hash.GetList(), nullptr);
  EXPECT_EQ(hash.Size(), 4u);
  for (auto *e = list, *next = list; e != nullptr; e = next) {
    next = e->tail;
    hash.Delete(e);
  }
  hash.SetSize(8);
  hash.Insert(9, 1);
  hash.Insert(1, 2);
  EXPECT_EQ(Keys(hash), (std::vector<int>{9, 1}));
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

}  // namespace
}  // namespace kaldi
