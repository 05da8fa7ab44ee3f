// The token map keeps every entry through growth past its expected size.
#include "decoder-ext/decoder/pointer-map.h"

#include <gtest/gtest.h>

#include <vector>

namespace kaldi {
namespace decoder {
namespace {

TEST(PointerMapTest, KeepsEveryEntryBeyondTheExpectedSize) {
  for (size_t expected_size : {size_t{0}, size_t{3}, size_t{1000}}) {
    std::vector<int> objects(500);
    PointerMap<const int *, size_t> map(expected_size);
    for (size_t i = 0; i < objects.size(); i += 2) map[&objects[i]] = i + 1;
    size_t visited = 0;
    map.ForEach([&](const int *key, size_t value) {
      EXPECT_EQ(key, &objects[value - 1]);
      visited++;
    });
    EXPECT_EQ(visited, objects.size() / 2);
    for (size_t i = 0; i < objects.size(); i++) {
      const size_t *found = map.Find(&objects[i]);
      if (i % 2 == 0) {
        ASSERT_NE(found, nullptr) << expected_size << " " << i;
        EXPECT_EQ(*found, i + 1);
      } else {
        EXPECT_EQ(found, nullptr) << expected_size << " " << i;
      }
    }
    map[&objects[0]] += 10;  // an existing key keeps its entry
    EXPECT_EQ(*map.Find(&objects[0]), 11u);
  }
}

}  // namespace
}  // namespace decoder
}  // namespace kaldi
