// A hash from keys to values whose elements also form one singly linked
// list, so that a decoder can take the whole set of active states in a fixed
// order and reuse the elements for the next frame.
#ifndef KALDI_UTIL_HASH_LIST_H_
#define KALDI_UTIL_HASH_LIST_H_

#include <cstddef>
#include <vector>

#include "base/kaldi-common.h"

namespace kaldi {

// The list consists of bucket groups in the order in which their buckets
// first became non-empty; within a group, elements are in insertion order.
// The bucket of a key is the key converted to uint64, modulo Size().
template <class I, class T>
class HashList {
 public:
  struct Elem {
    I key;
    T val;
    Elem *tail;  // next element of the list
  };

  HashList() = default;
  HashList(const HashList &) = delete;
  HashList &operator=(const HashList &) = delete;
  ~HashList();

  // Hands the whole list to the caller, who must give each element back with
  // Delete() (or keep using it until then); the hash is empty afterwards and
  // keeps its size.
  Elem *Clear();

  // Head of the list, or null when empty.
  const Elem *GetList() const { return list_head_; }

  // Returns an element taken by Clear() to the free list.
  void Delete(Elem *e) {
    e->tail = freed_head_;
    freed_head_ = e;
  }

  // The element with this key, or null.
  Elem *Find(I key);

  // The element with this key if there is one (left unchanged); otherwise a
  // new element (key, val) placed after the last element of its bucket.
  // REQUIRES: Size() > 0.
  Elem *Insert(I key, T val);

  // Sets the number of buckets. REQUIRES: the hash is empty. The bucket
  // array itself never shrinks.
  void SetSize(size_t size);

  // Number of buckets.
  size_t Size() const { return hash_size_; }

 private:
  struct HashBucket {
    size_t prev_bucket;  // the bucket group before this one in the list
    Elem *last_elem;     // last element of this bucket, null if empty
  };
  static constexpr size_t kNoBucket = static_cast<size_t>(-1);
  static constexpr size_t kAllocateBlockSize = 1024;

  size_t BucketOf(I key) const { return static_cast<uint64>(key) % hash_size_; }
  Elem *NewElem();

  Elem *list_head_ = nullptr;
  size_t bucket_list_tail_ = kNoBucket;  // bucket of the list's last group
  size_t hash_size_ = 0;
  std::vector<HashBucket> buckets_;
  Elem *freed_head_ = nullptr;
  std::vector<Elem *> allocated_;  // blocks of kAllocateBlockSize elements
};

template <class I, class T>
HashList<I, T>::~HashList() {
  for (Elem *block : allocated_) delete[] block;
}

template <class I, class T>
typename HashList<I, T>::Elem *HashList<I, T>::Clear() {
  for (size_t b = bucket_list_tail_; b != kNoBucket; b = buckets_[b].prev_bucket)
    buckets_[b].last_elem = nullptr;
  bucket_list_tail_ = kNoBucket;
  Elem *ans = list_head_;
  list_head_ = nullptr;
  return ans;
}

template <class I, class T>
typename HashList<I, T>::Elem *HashList<I, T>::Find(I key) {
  if (hash_size_ == 0) return nullptr;
  const HashBucket &bucket = buckets_[BucketOf(key)];
  if (bucket.last_elem == nullptr) return nullptr;
  Elem *head =
      bucket.prev_bucket == kNoBucket ? list_head_ : buckets_[bucket.prev_bucket].last_elem->tail;
  Elem *tail = bucket.last_elem->tail;
  for (Elem *e = head; e != tail; e = e->tail)
    if (e->key == key) return e;
  return nullptr;
}

template <class I, class T>
typename HashList<I, T>::Elem *HashList<I, T>::Insert(I key, T val) {
  KALDI_ASSERT(hash_size_ > 0);
  size_t index = BucketOf(key);
  HashBucket &bucket = buckets_[index];
  if (bucket.last_elem != nullptr) {
    Elem *head =
        bucket.prev_bucket == kNoBucket ? list_head_ : buckets_[bucket.prev_bucket].last_elem->tail;
    Elem *tail = bucket.last_elem->tail;
    for (Elem *e = head; e != tail; e = e->tail)
      if (e->key == key) return e;
  }
  Elem *elem = NewElem();
  elem->key = key;
  elem->val = val;
  if (bucket.last_elem == nullptr) {  // a new group at the end of the list
    if (bucket_list_tail_ == kNoBucket)
      list_head_ = elem;
    else
      buckets_[bucket_list_tail_].last_elem->tail = elem;
    elem->tail = nullptr;
    bucket.prev_bucket = bucket_list_tail_;
    bucket_list_tail_ = index;
  } else {
    elem->tail = bucket.last_elem->tail;
    bucket.last_elem->tail = elem;
  }
  bucket.last_elem = elem;
  return elem;
}

template <class I, class T>
void HashList<I, T>::SetSize(size_t size) {
  KALDI_ASSERT(list_head_ == nullptr && bucket_list_tail_ == kNoBucket);
  if (size > buckets_.size()) buckets_.resize(size, HashBucket{kNoBucket, nullptr});
  hash_size_ = size;
}

template <class I, class T>
typename HashList<I, T>::Elem *HashList<I, T>::NewElem() {
  if (freed_head_ == nullptr) {
    Elem *block = new Elem[kAllocateBlockSize];
    allocated_.push_back(block);
    for (size_t i = 0; i + 1 < kAllocateBlockSize; i++) block[i].tail = block + i + 1;
    block[kAllocateBlockSize - 1].tail = nullptr;
    freed_head_ = block;
  }
  Elem *e = freed_head_;
  freed_head_ = e->tail;
  return e;
}

}  // namespace kaldi

#endif  // KALDI_UTIL_HASH_LIST_H_
