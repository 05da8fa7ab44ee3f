// Pieces shared by the exact and the pruned lattice determinizers: output
// label strings stored as shared prefix trees, and weighted subsets of input
// states with their hashing, comparison and normalization.
#ifndef KALDI_FSTEXT_DETERMINIZE_LATTICE_SUBSET_H_
#define KALDI_FSTEXT_DETERMINIZE_LATTICE_SUBSET_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fst/fstlib.h>

namespace fst {

namespace internal {

// Strings as shared prefix trees: equal strings are one entry, so subsets
// hash and compare by entry pointers. The empty string is the null entry.
// Entries live in fixed-size blocks found through an open-addressing table
// keyed by (parent, label); entries kept by Rebuild keep their addresses.
// Each entry remembers the last successor asked of it, which the table need
// not be searched for again.
template <class IntType>
class LatticeStringRepository {
 public:
  struct Entry {
    const Entry *parent;              // null for strings of length 1
    mutable const Entry *last_child;  // the last successor looked up, or null
    IntType label;
    uint32_t length;
  };
  typedef const Entry *StringId;

  LatticeStringRepository() = default;
  LatticeStringRepository(const LatticeStringRepository &) = delete;
  LatticeStringRepository &operator=(const LatticeStringRepository &) = delete;

  StringId Successor(StringId parent, IntType label) {
    const Entry *&last = parent == nullptr ? last_root_ : parent->last_child;
    if (last == nullptr || last->label != label) last = Find(parent, label);
    return last;
  }

  StringId Concatenate(StringId prefix, const std::vector<IntType> &suffix) {
    for (IntType l : suffix) prefix = Successor(prefix, l);
    return prefix;
  }

  // prefix followed by the string suffix.
  StringId Concatenate(StringId prefix, StringId suffix) {
    Labels(suffix, nullptr, &scratch_);
    return Concatenate(prefix, scratch_);
  }

  // The part of e after prefix, which must be a prefix of e, as a string.
  StringId SuffixString(StringId e, StringId prefix) {
    Labels(e, prefix, &scratch_);
    return Concatenate(nullptr, scratch_);
  }

  static size_t Length(StringId e) { return e == nullptr ? 0 : static_cast<size_t>(e->length); }

  static std::vector<IntType> ToVector(StringId e) {
    std::vector<IntType> ans(Length(e));
    for (size_t i = ans.size(); e != nullptr; e = e->parent) ans[--i] = e->label;
    return ans;
  }

  // The labels of e after prefix (a prefix of e) into labels.
  static void Labels(StringId e, StringId prefix, std::vector<IntType> *labels) {
    labels->resize(Length(e) - Length(prefix));
    for (size_t i = labels->size(); i > 0; e = e->parent) (*labels)[--i] = e->label;
  }

  static StringId CommonPrefix(StringId a, StringId b) {
    while (Length(a) > Length(b)) a = a->parent;
    while (Length(b) > Length(a)) b = b->parent;
    while (a != b) {
      a = a->parent;
      b = b->parent;
    }
    return a;
  }

  // 1 if (wa, sa) is better than (wb, sb) in the compact-weight order, -1 if
  // worse, 0 if equal.
  template <class Weight>
  static int Compare(const Weight &wa, StringId sa, const Weight &wb, StringId sb) {
    int c = fst::Compare(wa, wb);
    if (c != 0) return c;
    size_t la = Length(sa), lb = Length(sb);
    if (la != lb) return la < lb ? 1 : -1;
    // Equal lengths: walking up to the shared prefix, the last difference
    // seen is the first one from the front.
    int ans = 0;
    for (; sa != sb; sa = sa->parent, sb = sb->parent)
      if (sa->label != sb->label) ans = sa->label < sb->label ? -1 : 1;
    return ans;
  }

  // Drops every entry that is neither in needed nor a prefix of one.
  void Rebuild(const std::unordered_set<StringId> &needed) {
    std::unordered_set<StringId> keep;
    for (StringId e : needed)
      for (; e != nullptr && keep.insert(e).second; e = e->parent) {
      }
    std::vector<Entry *> live;
    live.reserve(size_);
    for (Entry *e : slots_)
      if (e != nullptr) live.push_back(e);
    std::fill(slots_.begin(), slots_.end(), nullptr);
    size_ = 0;
    last_root_ = nullptr;
    for (Entry *e : live) {
      if (keep.count(e) == 0) {
        free_.push_back(e);
      } else {
        e->last_child = nullptr;  // it may be dropped
        Insert(e);
        size_++;
      }
    }
  }

  size_t Size() const { return size_; }

  // Makes room for num_entries entries without growing the table.
  void Reserve(size_t num_entries) {
    size_t num_slots = kMinSlots;
    while (num_slots < 2 * num_entries) num_slots *= 2;
    if (num_slots > slots_.size()) Rehash(num_slots);
  }

 private:
  static constexpr size_t kMinSlots = 256;
  static constexpr size_t kBlockEntries = 1024;

  // The entry of parent followed by label, from the table; a new one if
  // there is none.
  const Entry *Find(StringId parent, IntType label) {
    if (2 * (size_ + 1) > slots_.size()) Rehash(slots_.empty() ? kMinSlots : 2 * slots_.size());
    const size_t mask = slots_.size() - 1;
    for (size_t i = SlotHash(parent, label) & mask;; i = (i + 1) & mask) {
      Entry *e = slots_[i];
      if (e == nullptr) {
        e = NewEntry();
        *e = Entry{parent, nullptr, label, static_cast<uint32_t>(Length(parent) + 1)};
        slots_[i] = e;
        size_++;
        return e;
      }
      if (e->parent == parent && e->label == label) return e;
    }
  }

  static size_t SlotHash(StringId parent, IntType label) {
    uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)) * 0x9E3779B97F4A7C15ULL ^
        static_cast<uint64_t>(static_cast<int64_t>(label)) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  // Storage for one more entry: a dropped one, else the next in the blocks.
  Entry *NewEntry() {
    if (!free_.empty()) {
      Entry *e = free_.back();
      free_.pop_back();
      return e;
    }
    if (blocks_.empty() || block_used_ == kBlockEntries) {
      blocks_.emplace_back(new Entry[kBlockEntries]);
      block_used_ = 0;
    }
    return &blocks_.back()[block_used_++];
  }

  // Puts e into the first free slot of its probe sequence.
  void Insert(Entry *e) {
    const size_t mask = slots_.size() - 1;
    size_t i = SlotHash(e->parent, e->label) & mask;
    while (slots_[i] != nullptr) i = (i + 1) & mask;
    slots_[i] = e;
  }

  void Rehash(size_t num_slots) {
    std::vector<Entry *> old(num_slots, nullptr);
    old.swap(slots_);
    for (Entry *e : old)
      if (e != nullptr) Insert(e);
  }

  std::vector<std::unique_ptr<Entry[]> > blocks_;
  size_t block_used_ = 0;             // entries taken from the last block
  std::vector<Entry *> free_;         // dropped by Rebuild, to be reused
  std::vector<Entry *> slots_;        // a power of two in size, at most half full
  const Entry *last_root_ = nullptr;  // the last string of length 1 looked up
  size_t size_ = 0;                   // entries in slots_
  std::vector<IntType> scratch_;      // labels being concatenated
};

// A determinization subset: input states, each with the output string and
// weight of its best way in, sorted by state with one element per state.
template <class Weight, class IntType>
struct LatticeSubsets {
  typedef LatticeStringRepository<IntType> Repository;
  typedef typename Repository::StringId StringId;
  typedef typename ArcTpl<Weight>::StateId StateId;
  typedef typename ArcTpl<Weight>::Label Label;

  struct Element {
    StateId state;
    StringId string;
    Weight weight;
  };
  typedef std::vector<Element> Subset;

  // A map from subsets to values, weights compared within delta. The stored
  // subsets' elements, the table's nodes and its buckets come from an arena
  // that outlives the map; the hash of each subset is worked out once. Where
  // a subset is within delta of several stored ones, the one found is the
  // first in std::unordered_map's bucket order, so the lookup stays on that
  // container.
  template <class Value>
  class Map {
   public:
    Map(float delta, std::pmr::memory_resource *arena)
        : arena_(arena), map_(16, KeyHash(), KeyEqual{delta}, arena) {}
    Map(const Map &) = delete;
    Map &operator=(const Map &) = delete;

    // The value of the stored subset equal to [begin, end), and false; when
    // there is none, stores a copy of it with value and returns the new value
    // and true.
    std::pair<Value *, bool> Insert(const Element *begin, const Element *end, const Value &value) {
      const size_t size = static_cast<size_t>(end - begin);
      auto inserted = map_.try_emplace(Key{begin, size, HashOf(begin, end)}, value);
      auto &stored = *inserted.first;
      if (!inserted.second) return {&stored.second, false};
      // The copy has the same elements: the key's hash and equality stay.
      stored.first.elements = Store(begin, size);
      stored_.push_back(&stored);
      return {&stored.second, true};
    }

    size_t Size() const { return stored_.size(); }
    // Subset number i in the order of insertion, and its value.
    const Element *Begin(size_t i) const { return stored_[i]->first.elements; }
    const Element *End(size_t i) const { return Begin(i) + stored_[i]->first.size; }
    const Value &ValueOf(size_t i) const { return stored_[i]->second; }

   private:
    struct Key {
      mutable const Element *elements;  // moved to the arena once stored
      size_t size;
      size_t hash;
    };
    struct KeyHash {
      size_t operator()(const Key &k) const { return k.hash; }
    };
    // Same states and strings, weights equal within delta.
    struct KeyEqual {
      float delta;
      bool operator()(const Key &a, const Key &b) const {
        if (a.size != b.size) return false;
        for (size_t i = 0; i < a.size; i++)
          if (a.elements[i].state != b.elements[i].state ||
              a.elements[i].string != b.elements[i].string ||
              !ApproxEqual(a.elements[i].weight, b.elements[i].weight, delta))
            return false;
        return true;
      }
    };

    static size_t HashOf(const Element *begin, const Element *end) {
      size_t ans = 0;
      for (const Element *e = begin; e != end; ++e)
        ans =
            ans * 102763 + static_cast<size_t>(e->state) * 7 + std::hash<const void *>()(e->string);
      return ans;
    }

    // A copy of the size elements at begin, in the arena.
    const Element *Store(const Element *begin, size_t size) {
      if (size == 0) return nullptr;
      Element *copy =
          static_cast<Element *>(arena_->allocate(size * sizeof(Element), alignof(Element)));
      std::uninitialized_copy(begin, begin + size, copy);
      return copy;
    }

    std::pmr::memory_resource *arena_;
    std::pmr::unordered_map<Key, Value, KeyHash, KeyEqual> map_;
    std::vector<const std::pair<const Key, Value> *> stored_;  // in the order of insertion
  };

  // Takes the total weight and the common string prefix out of the subset
  // [begin, end).
  static void Normalize(Repository *repository, Element *begin, Element *end, Weight *total,
                        StringId *prefix) {
    Weight tot = Weight::Zero();
    StringId common = begin == end ? nullptr : begin->string;
    for (const Element *e = begin; e != end; ++e) {
      tot = Plus(tot, e->weight);
      // Once empty, the common prefix stays empty.
      if (common != nullptr) common = Repository::CommonPrefix(common, e->string);
    }
    for (Element *e = begin; e != end; ++e) {
      e->weight = Divide(e->weight, tot);
      if (common != nullptr) e->string = repository->SuffixString(e->string, common);
    }
    *total = tot;
    *prefix = common;
  }

  // The subsets reached from a subset over one non-epsilon input label each,
  // in ascending label order; where several arcs reach one state the better
  // (weight, string) stays. Its storage is reused from one subset to the next.
  class Successors {
   public:
    // Replaces the successors by those of the subset [begin, end) in fst.
    template <class F>
    void Compute(const F &fst, const Element *begin, const Element *end, Repository *repository) {
      transitions_.clear();
      for (const Element *e = begin; e != end; ++e) {
        for (ArcIterator<F> aiter(fst, e->state); !aiter.Done(); aiter.Next()) {
          const auto &arc = aiter.Value();
          if (arc.ilabel == 0 || arc.weight == Weight::Zero()) continue;
          transitions_.push_back(
              {arc.ilabel,
               {arc.nextstate,
                arc.olabel == 0 ? e->string : repository->Successor(e->string, arc.olabel),
                Times(e->weight, arc.weight)}});
        }
      }
      std::sort(transitions_.begin(), transitions_.end(),
                [](const Transition &a, const Transition &b) {
                  return a.label != b.label ? a.label < b.label : a.elem.state < b.elem.state;
                });
      elements_.clear();
      groups_.clear();
      for (const Transition &t : transitions_) {
        if (groups_.empty() || groups_.back().label != t.label) {
          groups_.push_back({t.label, elements_.size()});
        } else if (elements_.back().state == t.elem.state) {
          Element &old = elements_.back();
          if (Repository::Compare(t.elem.weight, t.elem.string, old.weight, old.string) == 1)
            old = t.elem;
          continue;
        }
        elements_.push_back(t.elem);
      }
    }

    size_t Size() const { return groups_.size(); }
    Label LabelOf(size_t i) const { return groups_[i].label; }
    // Successor i is the subset [Begin(i), End(i)), sorted by state.
    Element *Begin(size_t i) { return elements_.data() + groups_[i].begin; }
    Element *End(size_t i) {
      return elements_.data() + (i + 1 < groups_.size() ? groups_[i + 1].begin : elements_.size());
    }

   private:
    struct Transition {
      Label label;
      Element elem;
    };
    struct Group {
      Label label;
      size_t begin;  // in elements_
    };
    std::vector<Transition> transitions_;  // the arcs out of the subset, sorted
    std::vector<Element> elements_;        // the successors, one after another
    std::vector<Group> groups_;
  };
};

}  // namespace internal

}  // namespace fst

#endif  // KALDI_FSTEXT_DETERMINIZE_LATTICE_SUBSET_H_
