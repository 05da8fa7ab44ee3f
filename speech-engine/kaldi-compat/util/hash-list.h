// A hash table whose elements also form one singly linked list, in which
// the elements of each bucket are contiguous. Clear() hands the whole list
// to the caller (who iterates it and returns elements with Delete()), so a
// decoder can keep last frame's tokens as a list while it fills the table
// with the next frame's. Elements come from a pool and are recycled.
#ifndef KALDI_UTIL_HASH_LIST_H_
#define KALDI_UTIL_HASH_LIST_H_

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "base/kaldi-error.h"

namespace kaldi {

template <class I, class T, class Hash = std::hash<I> >
class HashList {
 public:
  struct Elem {
    I key;
    T val;
    Elem *tail;  // next element of the list
  };

  HashList() { SetSize(hash_size_); }
  ~HashList();

  // Empties the table and returns the head of the list of its elements;
  // the caller takes them over and must give each back with Delete().
  Elem *Clear();

  // The list of all elements (nullptr when empty).
  const Elem *GetList() const { return list_head_; }

  // Returns an element to the pool.
  inline void Delete(Elem *e) {
    e->tail = freed_head_;
    freed_head_ = e;
  }

  // An element from the pool (its members are unset).
  inline Elem *New();

  // Sets the number of buckets; only grows. REQUIRES: the table is empty.
  void SetSize(size_t size);
  // The number of buckets.
  inline size_t Size() const { return hash_size_; }

  // The element with this key, or nullptr.
  inline Elem *Find(I key);

  // The element with this key, inserted with val if not yet present.
  inline Elem *Insert(I key, T val);

  // Inserts another element with this key, directly after an existing one
  // with the same key if there is one.
  inline void InsertMore(I key, T val);

  void Swap(HashList<I, T, Hash> *other);

 private:
  struct HashBucket {
    size_t prev_bucket;  // the bucket before this one in the list, or kNone
    Elem *last_elem;     // this bucket's last element, or nullptr if empty
  };
  static const size_t kNone = static_cast<size_t>(-1);

  // The first element of a non-empty bucket.
  inline Elem *FirstOf(const HashBucket &bucket) const {
    return bucket.prev_bucket == kNone ? list_head_ : buckets_[bucket.prev_bucket].last_elem->tail;
  }
  // Inserts a new element at the end of bucket `index`.
  inline Elem *Append(size_t index, I key, T val);

  Elem *list_head_ = nullptr;
  size_t bucket_list_tail_ = kNone;  // the last non-empty bucket in list order
  size_t hash_size_ = 0;
  std::vector<HashBucket> buckets_;
  Elem *freed_head_ = nullptr;
  std::vector<Elem *> allocated_;  // pool blocks, freed in the destructor
  static const size_t kAllocateBlockSize = 1024;
  Hash hasher_;
};

template <class I, class T, class Hash>
HashList<I, T, Hash>::~HashList() {
  for (Elem *block : allocated_) delete[] block;
}

template <class I, class T, class Hash>
typename HashList<I, T, Hash>::Elem *HashList<I, T, Hash>::Clear() {
  for (size_t cur = bucket_list_tail_; cur != kNone; cur = buckets_[cur].prev_bucket)
    buckets_[cur].last_elem = nullptr;
  bucket_list_tail_ = kNone;
  Elem *ans = list_head_;
  list_head_ = nullptr;
  return ans;
}

template <class I, class T, class Hash>
void HashList<I, T, Hash>::SetSize(size_t size) {
  KALDI_ASSERT(list_head_ == nullptr && bucket_list_tail_ == kNone);
  if (size == 0) size = 1;
  if (size > buckets_.size()) buckets_.resize(size, HashBucket{kNone, nullptr});
  hash_size_ = buckets_.size();
}

template <class I, class T, class Hash>
inline typename HashList<I, T, Hash>::Elem *HashList<I, T, Hash>::New() {
  if (freed_head_ == nullptr) {
    Elem *block = new Elem[kAllocateBlockSize];
    allocated_.push_back(block);
    for (size_t i = 0; i + 1 < kAllocateBlockSize; i++) block[i].tail = block + i + 1;
    block[kAllocateBlockSize - 1].tail = nullptr;
    freed_head_ = block;
  }
  Elem *ans = freed_head_;
  freed_head_ = freed_head_->tail;
  return ans;
}

template <class I, class T, class Hash>
inline typename HashList<I, T, Hash>::Elem *HashList<I, T, Hash>::Find(I key) {
  const HashBucket &bucket = buckets_[hasher_(key) % hash_size_];
  if (bucket.last_elem == nullptr) return nullptr;
  for (Elem *e = FirstOf(bucket);; e = e->tail) {
    if (e->key == key) return e;
    if (e == bucket.last_elem) return nullptr;
  }
}

template <class I, class T, class Hash>
inline typename HashList<I, T, Hash>::Elem *HashList<I, T, Hash>::Append(size_t index, I key,
                                                                        T val) {
  HashBucket &bucket = buckets_[index];
  Elem *elem = New();
  elem->key = key;
  elem->val = val;
  if (bucket.last_elem != nullptr) {
    elem->tail = bucket.last_elem->tail;
    bucket.last_elem->tail = elem;
  } else {
    // A new bucket goes to the end of the list.
    elem->tail = nullptr;
    if (bucket_list_tail_ == kNone) {
      list_head_ = elem;
    } else {
      buckets_[bucket_list_tail_].last_elem->tail = elem;
    }
    bucket.prev_bucket = bucket_list_tail_;
    bucket_list_tail_ = index;
  }
  bucket.last_elem = elem;
  return elem;
}

template <class I, class T, class Hash>
inline typename HashList<I, T, Hash>::Elem *HashList<I, T, Hash>::Insert(I key, T val) {
  Elem *found = Find(key);
  if (found != nullptr) return found;
  return Append(hasher_(key) % hash_size_, key, val);
}

template <class I, class T, class Hash>
inline void HashList<I, T, Hash>::InsertMore(I key, T val) {
  size_t index = hasher_(key) % hash_size_;
  HashBucket &bucket = buckets_[index];
  Elem *same = Find(key);
  if (same == nullptr || same == bucket.last_elem) {
    Append(index, key, val);
    return;
  }
  Elem *elem = New();
  elem->key = key;
  elem->val = val;
  elem->tail = same->tail;
  same->tail = elem;
}

template <class I, class T, class Hash>
void HashList<I, T, Hash>::Swap(HashList<I, T, Hash> *other) {
  std::swap(list_head_, other->list_head_);
  std::swap(bucket_list_tail_, other->bucket_list_tail_);
  std::swap(hash_size_, other->hash_size_);
  std::swap(buckets_, other->buckets_);
  std::swap(freed_head_, other->freed_head_);
  std::swap(allocated_, other->allocated_);
}

}  // namespace kaldi

#endif  // KALDI_UTIL_HASH_LIST_H_
