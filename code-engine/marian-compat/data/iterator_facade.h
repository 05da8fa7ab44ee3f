#pragma once

namespace marian {
namespace data {

// Minimal iterator helper: derived iterators supply equal, dereference and
// increment; the operators are built from them.
template <class Iterator, class Item>
class IteratorFacade {
public:
  virtual bool equal(const Iterator& other) const = 0;
  virtual Item& dereference() const = 0;
  virtual void increment() = 0;

  bool operator==(const Iterator& other) const { return equal(other); }
  bool operator!=(const Iterator& other) const { return !equal(other); }
  Item& operator*() const { return dereference(); }
  Item* operator->() const { return &dereference(); }

  Iterator& operator++() {
    increment();
    return dynamic_cast<Iterator&>(*this);
  }
  Iterator operator++(int) {
    Iterator copy = dynamic_cast<Iterator&>(*this);
    increment();
    return copy;
  }

  virtual ~IteratorFacade() {}
};

}  // namespace data
}  // namespace marian
