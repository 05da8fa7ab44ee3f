#include "tree/compact-event-map.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kaldi {
namespace {

std::unique_ptr<EventMap> ReadTree(const std::string &text) {
  std::istringstream is(text);
  return std::unique_ptr<EventMap>(EventMap::Read(is, false));
}

std::string Written(EventMap &map, bool binary) {
  std::ostringstream os;
  map.Write(os, binary);
  return os.str();
}

// Every event over the keys -1, 0 and 1, each absent or with a value from
// -1 to 4 (values outside tables and sets included).
std::vector<EventType> AllEvents() {
  std::vector<EventType> events(1);
  for (EventKeyType key : {-1, 0, 1}) {
    std::vector<EventType> longer;
    for (const EventType &event : events) {
      longer.push_back(event);
      for (EventValueType value = -1; value <= 4; value++) {
        longer.push_back(event);
        longer.back().emplace_back(key, value);
      }
    }
    events.swap(longer);
  }
  return events;
}

// The compact map answers, lists answers, writes and copies as its tree:
// tables with missing entries, splits, nesting, and maps without answers.
TEST(CompactEventMapTest, BehavesAsTheTreeItHolds) {
  for (const std::string &text : std::vector<std::string>{
           "CE 7 ",
           "TE 1 3 ( NULL TE -1 2 ( CE 0 CE 1 ) \nSE 0 [ 1 2 ]\n{ CE 2 CE 3 } \n) \n",
           "SE 1 [ 0 3 ]\n{ TE 0 4 ( CE 5 NULL SE -1 [ ]\n{ CE 6 CE 7 } \nCE 8 ) \n"
           "SE 0 [ 2 ]\n{ CE 9 TE -1 1 ( CE 4 ) \n} \n} \n",
           "TE 0 2 ( NULL NULL ) \n",
       }) {
    std::unique_ptr<EventMap> tree = ReadTree(text);
    CompactEventMap compact(*tree);
    std::unique_ptr<EventMap> copy(compact.Copy());
    for (const EventType &event : AllEvents()) {
      for (const EventMap *map : std::vector<const EventMap *>{&compact, copy.get()}) {
        EventAnswerType expected = -100, answer = -100;
        EXPECT_EQ(map->Map(event, &answer), tree->Map(event, &expected)) << text;
        EXPECT_EQ(answer, expected) << text;
        std::vector<EventAnswerType> expected_all, all;
        tree->MultiMap(event, &expected_all);
        map->MultiMap(event, &all);
        EXPECT_EQ(all, expected_all) << text;
      }
    }
    EXPECT_EQ(compact.MaxResult(), tree->MaxResult()) << text;
    EXPECT_EQ(Written(compact, false), text);
    EXPECT_EQ(Written(*copy, true), Written(*tree, true)) << text;
  }
}

}  // namespace
}  // namespace kaldi
