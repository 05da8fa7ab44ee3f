// An event map held as one array of integers instead of one object per
// node. A tree read from a file has tens of thousands of small nodes, each
// its own allocation (with a table or a set beside it); the array holds the
// same tree in a fraction of that memory and answers, copies and writes
// exactly as the tree it was built from.
#ifndef KALDI_TREE_COMPACT_EVENT_MAP_H_
#define KALDI_TREE_COMPACT_EVENT_MAP_H_

#include <ostream>
#include <vector>

#include "tree/event-map.h"

namespace kaldi {

class CompactEventMap : public EventMap {
 public:
  // The nodes of `tree`, which is built of ConstantEventMap, TableEventMap
  // and SplitEventMap nodes (as EventMap::Read returns them); raises an
  // error for a node of another kind.
  explicit CompactEventMap(const EventMap &tree);

  bool Map(const EventType &event, EventAnswerType *ans) const override;
  void MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const override;
  // Empty: the nodes are not objects of their own.
  void GetChildren(std::vector<EventMap *> *out) const override { out->clear(); }
  EventMap *Copy() const override { return new CompactEventMap(*this); }
  EventAnswerType MaxResult() const override;
  // The same text or bytes as the tree it was built from writes.
  void Write(std::ostream &os, bool binary) override;

 private:
  CompactEventMap(const CompactEventMap &other) = default;
  CompactEventMap &operator=(const CompactEventMap &) = delete;

  // Appends `node` and what is below it; returns its position.
  int32 Append(const EventMap &node);
  void MultiMapAt(int32 at, const EventType &event, std::vector<EventAnswerType> *ans) const;
  void WriteAt(int32 at, std::ostream &os, bool binary) const;

  // Each node from its position, children after their parent:
  //   constant: kConstant, answer
  //   table:    kTable, key, size, then per value the child's position (-1: none)
  //   split:    kSplit, key, yes position, no position, set size, the set (sorted)
  std::vector<int32> nodes_;
};

}  // namespace kaldi

#endif  // KALDI_TREE_COMPACT_EVENT_MAP_H_
