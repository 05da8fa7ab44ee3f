/*
 * Flattens a tree of event map nodes into one integer vector and answers lookups by following
 * positions in it instead of pointers. The constructor measures the tree, reserves the space and
 * appends the nodes depth first, so the root sits at position 0 and each child lies after its
 * parent. Map follows a single path in a loop, MultiMapAt and WriteAt recurse from the root, and
 * MaxResult sweeps the vector from front to back. These readers depend on the exact layout that
 * Append produces, so a change to a node's shape has to be made in CompactSize, Append and the
 * readers together.
 */
#include "tree/compact-event-map.h"

#include <algorithm>
#include <limits>

namespace kaldi {

namespace {

// Unscoped and based on int32, so the codes can be stored in nodes_ and compared with its elements
// without casts.
enum NodeKind : int32 { kConstant = 0, kTable = 1, kSplit = 2 };

// The integers that `node` and what is below it take.
size_t CompactSize(const EventMap &node) {
  if (dynamic_cast<const ConstantEventMap *>(&node) != nullptr) return 2;
  if (const auto *table = dynamic_cast<const TableEventMap *>(&node)) {
    // A null entry still takes its slot but adds no node. A table of two constants takes 3 + 2 + 2
    // + 2 = 9 integers.
    size_t size = 3 + table->Table().size();
    for (const EventMap *entry : table->Table())
      if (entry != nullptr) size += CompactSize(*entry);
    return size;
  }
  if (const auto *split = dynamic_cast<const SplitEventMap *>(&node))
    return 5 + split->YesSet().size() + CompactSize(split->Yes()) + CompactSize(split->No());
  KALDI_ERR << "CompactEventMap: an event map node of an unknown kind";
}

}  // namespace

CompactEventMap::CompactEventMap(const EventMap &tree) {
  const size_t size = CompactSize(tree);
  // Positions are stored as int32, so this limit keeps the casts in Append from overflowing.
  if (size > static_cast<size_t>(std::numeric_limits<int32>::max()))
    KALDI_ERR << "CompactEventMap: an event map of " << size << " integers is too large";
  nodes_.reserve(size);
  Append(tree);
}

int32 CompactEventMap::Append(const EventMap &node) {
  // Taken before anything is inserted. The node is later addressed through this index, because
  // appending children makes the vector grow.
  const int32 at = static_cast<int32>(nodes_.size());
  if (const auto *constant = dynamic_cast<const ConstantEventMap *>(&node)) {
    nodes_.insert(nodes_.end(), {kConstant, constant->Answer()});
  } else if (const auto *table = dynamic_cast<const TableEventMap *>(&node)) {
    const std::vector<EventMap *> &entries = table->Table();
    nodes_.insert(nodes_.end(), {kTable, table->Key(), static_cast<int32>(entries.size())});
    // The slots for all values must exist before the first child is appended, so that they stay
    // contiguous. Null entries keep the -1.
    nodes_.resize(nodes_.size() + entries.size(), -1);
    for (size_t value = 0; value < entries.size(); value++)
      if (entries[value] != nullptr) {
        // Append changes nodes_, so it finishes before the slot is indexed, and no reference into
        // the vector is held across the call.
        const int32 child = Append(*entries[value]);
        nodes_[at + 3 + value] = child;
      }
  } else {
    // CompactSize has already raised an error for any other kind, so the reference cast succeeds
    // here.
    const auto &split = dynamic_cast<const SplitEventMap &>(node);
    const std::vector<EventValueType> &yes_set = split.YesSet();
    // The two -1 values are placeholders until the children's positions are known. For a split at
    // 0 with the set {1, 2}, the set fills 5 and 6 and the yes child starts at 7; if that is a
    // constant, the no child starts at 9.
    nodes_.insert(nodes_.end(), {kSplit, split.Key(), -1, -1, static_cast<int32>(yes_set.size())});
    nodes_.insert(nodes_.end(), yes_set.begin(), yes_set.end());
    const int32 yes = Append(split.Yes());
    nodes_[at + 2] = yes;
    const int32 no = Append(split.No());
    nodes_[at + 3] = no;
  }
  return at;
}

// The loop ends because each step moves to a higher position. *ans is written only when a constant
// is reached.
bool CompactEventMap::Map(const EventType &event, EventAnswerType *ans) const {
  int32 at = 0;
  for (;;) {
    const int32 *node = &nodes_[at];
    if (node[0] == kConstant) {
      *ans = node[1];
      return true;
    }
    EventValueType value;
    if (!Lookup(event, node[1], &value)) return false;
    if (node[0] == kTable) {
      // The range tests must come first: a value outside the table would index integers that
      // belong to the header or to another node.
      if (value < 0 || value >= node[2] || node[3 + value] < 0) return false;
      at = node[3 + value];
    } else {
      const int32 *yes_set = node + 5;
      // The search needs the set in ascending order, as Append copied it from YesSet. An empty set
      // leads to the no child.
      at = std::binary_search(yes_set, yes_set + node[4], value) ? node[2] : node[3];
    }
  }
}

void CompactEventMap::MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const {
  MultiMapAt(0, event, ans);
}

// Collects the answers of every branch the event leaves open: a missing key opens all children,
// where Map would give up. Answers are appended to *ans without clearing it, and duplicates stay.
void CompactEventMap::MultiMapAt(int32 at, const EventType &event,
                                 std::vector<EventAnswerType> *ans) const {
  const int32 *node = &nodes_[at];
  if (node[0] == kConstant) {
    ans->push_back(node[1]);
    return;
  }
  EventValueType value;
  const bool has_key = Lookup(event, node[1], &value);
  if (node[0] == kTable) {
    if (has_key) {
      if (value >= 0 && value < node[2] && node[3 + value] >= 0)
        MultiMapAt(node[3 + value], event, ans);
    } else {
      for (int32 entry = 0; entry < node[2]; entry++)
        if (node[3 + entry] >= 0) MultiMapAt(node[3 + entry], event, ans);
    }
    return;
  }
  const int32 *yes_set = node + 5;
  // Without the key both conditions hold, and the yes answers come before the no answers; with it
  // exactly one holds.
  if (!has_key || std::binary_search(yes_set, yes_set + node[4], value))
    MultiMapAt(node[2], event, ans);
  if (!has_key || !std::binary_search(yes_set, yes_set + node[4], value))
    MultiMapAt(node[3], event, ans);
}

EventAnswerType CompactEventMap::MaxResult() const {
  // Also the result for a map without constants, such as a table with only null entries.
  EventAnswerType ans = -std::numeric_limits<EventAnswerType>::max();
  // Every node is reached from the root, so the constants are all answers.
  for (size_t at = 0; at < nodes_.size();) {
    const int32 *node = &nodes_[at];
    if (node[0] == kConstant) {
      ans = std::max(ans, node[1]);
      at += 2;
    } else if (node[0] == kTable) {
      at += 3 + node[2];
    } else {
      at += 5 + node[4];
    }
  }
  return ans;
}

void CompactEventMap::Write(std::ostream &os, bool binary) { WriteAt(0, os, binary); }

void CompactEventMap::WriteAt(int32 at, std::ostream &os, bool binary) const {
  const int32 *node = &nodes_[at];
  if (node[0] == kConstant) {
    WriteToken(os, binary, "CE");
    WriteBasicType(os, binary, node[1]);
  } else if (node[0] == kTable) {
    WriteToken(os, binary, "TE");
    WriteBasicType(os, binary, node[1]);
    // The cast matters in binary mode, where Kaldi's WriteBasicType puts a byte for size and
    // signedness before the value.
    WriteBasicType(os, binary, static_cast<uint32>(node[2]));
    WriteToken(os, binary, "(");
    for (int32 value = 0; value < node[2]; value++) {
      if (node[3 + value] < 0)
        WriteToken(os, binary, "NULL");
      else
        WriteAt(node[3 + value], os, binary);
    }
    WriteToken(os, binary, ")");
    if (!binary) os << '\n';
  } else {
    WriteToken(os, binary, "SE");
    WriteBasicType(os, binary, node[1]);
    WriteIntegerVector(os, binary, std::vector<EventValueType>(node + 5, node + 5 + node[4]));
    WriteToken(os, binary, "{");
    WriteAt(node[2], os, binary);
    WriteAt(node[3], os, binary);
    WriteToken(os, binary, "}");
    if (!binary) os << '\n';
  }
  if (os.fail()) KALDI_ERR << "CompactEventMap::Write(), could not write to stream.";
}

}  // namespace kaldi
