// Decision-tree maps from an event (a set of (key, value) pairs, sorted by
// key) to an answer, such as a pdf id. Three kinds of node: a constant, a
// table indexed by one key's value, and a yes/no split on whether one key's
// value is in a set.
#ifndef KALDI_TREE_EVENT_MAP_H_
#define KALDI_TREE_EVENT_MAP_H_

#include <istream>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

typedef int32 EventKeyType;
typedef int32 EventValueType;
typedef int32 EventAnswerType;
// Sorted by key, keys unique.
typedef std::vector<std::pair<EventKeyType, EventValueType> > EventType;

class EventMap {
 public:
  // Asserts that the event's keys are sorted and unique.
  static void Check(const EventType &event);
  // Finds the value of `key` in the event; false if absent.
  static bool Lookup(const EventType &event, EventKeyType key, EventValueType *ans);

  // The answer for the event; false if the tree has none (a key it asks
  // about is missing, or a table has no entry for the value).
  virtual bool Map(const EventType &event, EventAnswerType *ans) const = 0;
  // Every answer reachable with the keys the event has (keys it lacks
  // follow all branches).
  virtual void MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const = 0;
  // The direct children (no null entries).
  virtual void GetChildren(std::vector<EventMap *> *out) const = 0;
  // A deep copy.
  virtual EventMap *Copy() const = 0;
  // The largest answer anywhere in the tree.
  virtual EventAnswerType MaxResult() const;

  virtual void Write(std::ostream &os, bool binary) = 0;
  // Writes a map that may be null ("NULL").
  static void Write(std::ostream &os, bool binary, EventMap *emap);
  // Reads a map (null for "NULL"); the caller owns the result.
  static EventMap *Read(std::istream &is, bool binary);

  virtual ~EventMap() {}
};

class ConstantEventMap : public EventMap {
 public:
  explicit ConstantEventMap(EventAnswerType answer) : answer_(answer) {}
  bool Map(const EventType &, EventAnswerType *ans) const override {
    *ans = answer_;
    return true;
  }
  void MultiMap(const EventType &, std::vector<EventAnswerType> *ans) const override {
    ans->push_back(answer_);
  }
  void GetChildren(std::vector<EventMap *> *out) const override { out->clear(); }
  EventMap *Copy() const override { return new ConstantEventMap(answer_); }
  EventAnswerType MaxResult() const override { return answer_; }
  void Write(std::ostream &os, bool binary) override;
  static ConstantEventMap *Read(std::istream &is, bool binary);
  EventAnswerType Answer() const { return answer_; }

 private:
  EventAnswerType answer_;
  KALDI_DISALLOW_COPY_AND_ASSIGN(ConstantEventMap);
};

class TableEventMap : public EventMap {
 public:
  // Takes ownership of the entries (which may be null).
  TableEventMap(EventKeyType key, const std::vector<EventMap *> &table)
      : key_(key), table_(table) {}
  ~TableEventMap() override;
  bool Map(const EventType &event, EventAnswerType *ans) const override;
  void MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const override;
  void GetChildren(std::vector<EventMap *> *out) const override;
  EventMap *Copy() const override;
  void Write(std::ostream &os, bool binary) override;
  static TableEventMap *Read(std::istream &is, bool binary);
  EventKeyType Key() const { return key_; }
  // Indexed by the key's value; null where the map has no answer.
  const std::vector<EventMap *> &Table() const { return table_; }

 private:
  EventKeyType key_;
  std::vector<EventMap *> table_;
  KALDI_DISALLOW_COPY_AND_ASSIGN(TableEventMap);
};

class SplitEventMap : public EventMap {
 public:
  // yes_set must be sorted and unique; takes ownership of yes and no, which
  // must not be null.
  SplitEventMap(EventKeyType key, const std::vector<EventValueType> &yes_set, EventMap *yes,
                EventMap *no);
  ~SplitEventMap() override;
  bool Map(const EventType &event, EventAnswerType *ans) const override;
  void MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const override;
  void GetChildren(std::vector<EventMap *> *out) const override;
  EventMap *Copy() const override;
  void Write(std::ostream &os, bool binary) override;
  static SplitEventMap *Read(std::istream &is, bool binary);
  EventKeyType Key() const { return key_; }
  const std::vector<EventValueType> &YesSet() const { return yes_set_; }
  const EventMap &Yes() const { return *yes_; }
  const EventMap &No() const { return *no_; }

 private:
  bool IsYes(EventValueType value) const;

  EventKeyType key_;
  std::vector<EventValueType> yes_set_;
  EventMap *yes_;
  EventMap *no_;
  KALDI_DISALLOW_COPY_AND_ASSIGN(SplitEventMap);
};

}  // namespace kaldi

#endif  // KALDI_TREE_EVENT_MAP_H_
