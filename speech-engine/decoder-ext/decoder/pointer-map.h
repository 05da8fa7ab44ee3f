// A map from pointers to values for the decoder's passes over its token
// graph: open addressing in one array, sized up front, so that building and
// reading it allocates once and never per entry.
#ifndef DECODER_EXT_DECODER_POINTER_MAP_H_
#define DECODER_EXT_DECODER_POINTER_MAP_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kaldi {
namespace decoder {

template <typename Key, typename Value>
class PointerMap {
 public:
  // Room for expected_size keys without growing; more are allowed.
  explicit PointerMap(size_t expected_size) { Rehash(CapacityFor(expected_size)); }

  // Empties the map and makes room for expected_size keys, reusing the
  // array's memory where it is large enough.
  void Reset(size_t expected_size) {
    const size_t capacity = CapacityFor(expected_size);
    slots_.assign(capacity, Slot(nullptr, Value()));
    SetShift(capacity);
    size_ = 0;
  }

  // The value of key, inserted value-initialised if absent. The reference
  // stays valid until the next insertion.
  Value &operator[](Key key) {
    if (2 * (size_ + 1) > slots_.size()) Rehash(2 * slots_.size());
    Slot &slot = slots_[FindSlot(key)];
    if (slot.first == nullptr) {
      slot.first = key;
      slot.second = Value();
      size_++;
    }
    return slot.second;
  }

  // The value of key, or nullptr if absent.
  Value *Find(Key key) {
    Slot &slot = slots_[FindSlot(key)];
    return slot.first == nullptr ? nullptr : &slot.second;
  }
  const Value *Find(Key key) const {
    const Slot &slot = slots_[FindSlot(key)];
    return slot.first == nullptr ? nullptr : &slot.second;
  }

  // Calls visit(key, value) for every entry, in no particular order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot &slot : slots_)
      if (slot.first != nullptr) visit(slot.first, slot.second);
  }

 private:
  typedef std::pair<Key, Value> Slot;  // a null key marks a free slot

  static size_t CapacityFor(size_t size) {
    size_t capacity = 16;
    while (capacity < 2 * size) capacity *= 2;
    return capacity;
  }

  size_t FindSlot(Key key) const {
    const size_t mask = slots_.size() - 1;
    // Fibonacci hashing of the address; the low bits are alignment.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(key);
    size_t i = static_cast<size_t>(((address >> 3) * UINT64_C(11400714819323198485)) >> shift_);
    while (slots_[i].first != nullptr && slots_[i].first != key) i = (i + 1) & mask;
    return i;
  }

  void SetShift(size_t capacity) {
    shift_ = 64;
    for (size_t c = capacity; c > 1; c /= 2) shift_--;
  }

  void Rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot(nullptr, Value()));
    old.swap(slots_);
    SetShift(capacity);
    for (const Slot &slot : old)
      if (slot.first != nullptr) slots_[FindSlot(slot.first)] = slot;
  }

  std::vector<Slot> slots_;
  int shift_ = 64;
  size_t size_ = 0;
};

}  // namespace decoder
}  // namespace kaldi

#endif  // DECODER_EXT_DECODER_POINTER_MAP_H_
