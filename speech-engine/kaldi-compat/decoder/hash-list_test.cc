#include "decoder/hash-list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kaldi {
namespace {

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

}  // namespace
}  // namespace kaldi
