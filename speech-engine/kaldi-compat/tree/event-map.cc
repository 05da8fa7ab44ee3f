/*
 * Looks up, copies, frees and serialises decision trees whose nodes own their children. Map
 * follows a single path and fails when a table or split cannot choose a branch, while MultiMap
 * follows all branches of a node whose key is missing. Write puts a type token ahead of each
 * node's data; EventMap::Read peeks at its first letter to pick the subclass that parses the node,
 * which calls EventMap::Read again for children. Write and Read must therefore change together,
 * field for field.
 */
#include "tree/event-map.h"

#include <algorithm>
#include <limits>

namespace kaldi {

// The strict comparison rejects duplicate keys as well as misordered ones. Starting at 1 lets
// empty and one-pair events pass.
void EventMap::Check(const EventType &event) {
  for (size_t i = 1; i < event.size(); i++) KALDI_ASSERT(event[i - 1].first < event[i].first);
}

// Binary search, so the event must be sorted by key. With event {(0,7), (2,5)} and key 1,
// lower_bound stops at (2,5), whose key differs, so the result is false and *ans stays unwritten.
bool EventMap::Lookup(const EventType &event, EventKeyType key, EventValueType *ans) {
  auto it = std::lower_bound(
      event.begin(), event.end(), key,
      [](const std::pair<EventKeyType, EventValueType> &p, EventKeyType k) { return p.first < k; });
  if (it == event.end() || it->first != key) return false;
  *ans = it->second;
  return true;
}

// Recurses through GetChildren until ConstantEventMap returns its own answer. A table with no
// non-null entries gives the starting value, -2147483647.
EventAnswerType EventMap::MaxResult() const {
  EventAnswerType ans = -std::numeric_limits<EventAnswerType>::max();
  std::vector<EventMap *> children;
  GetChildren(&children);
  for (EventMap *child : children) ans = std::max(ans, child->MaxResult());
  return ans;
}

void EventMap::Write(std::ostream &os, bool binary, EventMap *emap) {
  if (emap == nullptr)
    WriteToken(os, binary, "NULL");
  else
    emap->Write(os, binary);
}

namespace {

// The deepest nesting of maps a tree file may hold: reading recurses once
// per level, and trees built from data are far shallower, so a deeper file
// is taken as corrupt rather than allowed to exhaust the stack.
const int32 kMaxReadDepth = 2000;

// Counts the levels of maps being read on this thread while alive; raises an
// error past kMaxReadDepth.
class ReadDepthGuard {
 public:
  explicit ReadDepthGuard(std::istream &is) {
    if (++depth_ > kMaxReadDepth) {
      // A constructor that throws gets no destructor call, so the count is taken back here;
      // otherwise this thread's later reads would start one level too deep.
      depth_--;
      // tellg() returns -1 on a stream in a failed state, so the state is cleared first.
      is.clear();
      KALDI_ERR << "EventMap::Read, maps nested deeper than " << kMaxReadDepth
                << " levels, at file position " << is.tellg();
    }
  }
  ~ReadDepthGuard() { depth_--; }
  ReadDepthGuard(const ReadDepthGuard &) = delete;
  ReadDepthGuard &operator=(const ReadDepthGuard &) = delete;

 private:
  static thread_local int32 depth_;
};

thread_local int32 ReadDepthGuard::depth_ = 0;

}  // namespace

EventMap *EventMap::Read(std::istream &is, bool binary) {
  // Counts this call until it returns or throws: the 2000th nested call still reads, the 2001st
  // raises the error.
  ReadDepthGuard depth(is);
  int c = Peek(is, binary);
  switch (c) {
    case 'N': ExpectToken(is, binary, "NULL"); return nullptr;
    case 'C': return ConstantEventMap::Read(is, binary);
    case 'T': return TableEventMap::Read(is, binary);
    case 'S': return SplitEventMap::Read(is, binary);
    default: {
      std::streamoff pos = is.tellg();
      is.clear();
      KALDI_ERR << "EventMap::read, was not expecting character "
                << CharToString(static_cast<char>(c)) << ", at file position " << pos;
    }
  }
}

void ConstantEventMap::Write(std::ostream &os, bool binary) {
  WriteToken(os, binary, "CE");
  WriteBasicType(os, binary, answer_);
  if (os.fail()) KALDI_ERR << "ConstantEventMap::Write(), could not write to stream.";
}

ConstantEventMap *ConstantEventMap::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "CE");
  EventAnswerType answer;
  ReadBasicType(is, binary, &answer);
  return new ConstantEventMap(answer);
}

TableEventMap::~TableEventMap() {
  for (EventMap *entry : table_) delete entry;
}

// The order of the tests matters: value is set only when Lookup succeeds. A negative value, one
// past the end and a null entry all mean no answer.
bool TableEventMap::Map(const EventType &event, EventAnswerType *ans) const {
  EventValueType value;
  if (Lookup(event, key_, &value) && value >= 0 &&
      value < static_cast<EventValueType>(table_.size()) && table_[value] != nullptr)
    return table_[value]->Map(event, ans);
  return false;
}

// A key that is present but selects no entry adds nothing; only an absent key fans out to the
// whole table. Answers are appended without clearing ans or removing duplicates.
void TableEventMap::MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const {
  EventValueType value;
  if (Lookup(event, key_, &value)) {
    if (value >= 0 && value < static_cast<EventValueType>(table_.size()) &&
        table_[value] != nullptr)
      table_[value]->MultiMap(event, ans);
  } else {
    for (EventMap *entry : table_)
      if (entry != nullptr) entry->MultiMap(event, ans);
  }
}

void TableEventMap::GetChildren(std::vector<EventMap *> *out) const {
  out->clear();
  for (EventMap *entry : table_)
    if (entry != nullptr) out->push_back(entry);
}

// Nulls are copied as nulls, since dropping them would shift later entries to other key values.
EventMap *TableEventMap::Copy() const {
  std::vector<EventMap *> table;
  for (EventMap *entry : table_) table.push_back(entry == nullptr ? nullptr : entry->Copy());
  return new TableEventMap(key_, table);
}

void TableEventMap::Write(std::ostream &os, bool binary) {
  WriteToken(os, binary, "TE");
  WriteBasicType(os, binary, key_);
  uint32 size = static_cast<uint32>(table_.size());
  WriteBasicType(os, binary, size);
  WriteToken(os, binary, "(");
  // The static Write turns a null entry into "NULL", so that entries keep their positions and
  // their number matches the size written above.
  for (EventMap *entry : table_) EventMap::Write(os, binary, entry);
  WriteToken(os, binary, ")");
  if (!binary) os << '\n';
  if (os.fail()) KALDI_ERR << "TableEventMap::Write(), could not write to stream.";
}

TableEventMap *TableEventMap::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "TE");
  EventKeyType key;
  ReadBasicType(is, binary, &key);
  uint32 size;
  ReadBasicType(is, binary, &size);
  ExpectToken(is, binary, "(");
  // Owned here until the table is built, so that a read error frees them.
  std::vector<std::unique_ptr<EventMap> > entries;
  for (uint32 t = 0; t < size; t++) entries.emplace_back(EventMap::Read(is, binary));
  ExpectToken(is, binary, ")");
  std::vector<EventMap *> table;
  // With the space reserved, push_back cannot reallocate and throw while released pointers have no
  // other owner.
  table.reserve(entries.size());
  for (auto &entry : entries) table.push_back(entry.release());
  return new TableEventMap(key, table);
}

SplitEventMap::SplitEventMap(EventKeyType key, const std::vector<EventValueType> &yes_set,
                             EventMap *yes, EventMap *no)
    : key_(key), yes_set_(yes_set), yes_(yes), no_(no) {
  KALDI_ASSERT(yes_ != nullptr && no_ != nullptr);
}

SplitEventMap::~SplitEventMap() {
  delete yes_;
  delete no_;
}

// binary_search is only correct on an ascending yes_set_, which the constructor leaves to its
// caller.
bool SplitEventMap::IsYes(EventValueType value) const {
  return std::binary_search(yes_set_.begin(), yes_set_.end(), value);
}

bool SplitEventMap::Map(const EventType &event, EventAnswerType *ans) const {
  EventValueType value;
  if (!Lookup(event, key_, &value)) return false;
  return IsYes(value) ? yes_->Map(event, ans) : no_->Map(event, ans);
}

void SplitEventMap::MultiMap(const EventType &event, std::vector<EventAnswerType> *ans) const {
  EventValueType value;
  if (Lookup(event, key_, &value)) {
    if (IsYes(value))
      yes_->MultiMap(event, ans);
    else
      no_->MultiMap(event, ans);
  } else {
    yes_->MultiMap(event, ans);
    no_->MultiMap(event, ans);
  }
}

void SplitEventMap::GetChildren(std::vector<EventMap *> *out) const {
  out->clear();
  out->push_back(yes_);
  out->push_back(no_);
}

EventMap *SplitEventMap::Copy() const {
  return new SplitEventMap(key_, yes_set_, yes_->Copy(), no_->Copy());
}

void SplitEventMap::Write(std::ostream &os, bool binary) {
  WriteToken(os, binary, "SE");
  WriteBasicType(os, binary, key_);
  WriteIntegerVector(os, binary, yes_set_);
  WriteToken(os, binary, "{");
  yes_->Write(os, binary);
  no_->Write(os, binary);
  WriteToken(os, binary, "}");
  if (!binary) os << '\n';
  if (os.fail()) KALDI_ERR << "SplitEventMap::Write(), could not write to stream.";
}

SplitEventMap *SplitEventMap::Read(std::istream &is, bool binary) {
  ExpectToken(is, binary, "SE");
  EventKeyType key;
  ReadBasicType(is, binary, &key);
  std::vector<EventValueType> yes_set;
  ReadIntegerVector(is, binary, &yes_set);
  ExpectToken(is, binary, "{");
  std::unique_ptr<EventMap> yes(EventMap::Read(is, binary));
  std::unique_ptr<EventMap> no(EventMap::Read(is, binary));
  ExpectToken(is, binary, "}");
  // Checked while the unique_ptrs still own both maps, so the error frees whichever one was read.
  if (yes == nullptr || no == nullptr) KALDI_ERR << "SplitEventMap::Read, NULL pointers.";
  return new SplitEventMap(key, yes_set, yes.release(), no.release());
}

}  // namespace kaldi
