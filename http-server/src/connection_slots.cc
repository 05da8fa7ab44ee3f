/*
 * Hands a connection's place in the count from one Slot to another so that a single owner gives it
 * back, and enforces the cap without a lock.
 */
#include "connection_slots.h"

#include <utility>

namespace http_server {

ConnectionSlots::Slot::Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

ConnectionSlots::Slot& ConnectionSlots::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    if (owner_ != nullptr) owner_->taken_.fetch_sub(1);
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

ConnectionSlots::Slot::~Slot() {
  if (owner_ != nullptr) owner_->taken_.fetch_sub(1);
}

ConnectionSlots::Slot ConnectionSlots::TryTake() {
  std::size_t taken = taken_.load();
  // A failed exchange reloads `taken`, so the cap is checked again: when two callers race for the
  // last place, the loser gets an empty slot.
  do {
    if (taken >= capacity_) return Slot();
  } while (!taken_.compare_exchange_weak(taken, taken + 1));
  return Slot(this);
}

}  // namespace http_server
