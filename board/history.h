// A value history, newest entry first, that reuses its storage: a ring of slots which
// grows only while the history is still filling up. Entries are filled in place, so a
// string or byte vector keeps its capacity from one message to the next.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

template <class T>
class ofHistory {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator(const ofHistory* history, size_t index) : history_(history), index_(index) {}
    reference operator*() const { return (*history_)[index_]; }
    pointer operator->() const { return &(*history_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

   private:
    const ofHistory* history_;
    size_t index_;
  };

  ofHistory() = default;
  // A copy holds the entries as they stand, not the owner's way of bringing them up to date.
  ofHistory(const ofHistory& other) { copyEntries(other); }
  ofHistory& operator=(const ofHistory& other) {
    if (this != &other) copyEntries(other);
    return *this;
  }

  size_t size() const { return refreshed().count_; }
  bool empty() const { return refreshed().count_ == 0; }
  // Entry i counted from the newest (0).
  const T& operator[](size_t i) const { return refreshed().slots_[(head_ + i) & mask_]; }
  const T& front() const { return refreshed().slots_[head_]; }
  const T& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // For an owner that writes entries late: `refresh(owner, key)` runs before every read, so
  // that whoever holds the history sees it current.
  using Refresh = void (*)(const void* owner, int key);
  void setRefresh(Refresh refresh, const void* owner, int key) {
    refresh_ = refresh;
    owner_ = owner;
    key_ = key;
  }

  // Copy of the entries, newest first.
  std::vector<T> values() const { return std::vector<T>(begin(), end()); }

  // Makes room for a new newest entry and returns it to be filled. The slot may hold an
  // old value: assign to it.
  T& pushFront() { return makeRoom(); }

  // Removes the oldest entry when there are more than depth (one entry at most).
  void trimOnce(size_t depth) { count_ -= count_ > depth ? 1 : 0; }

  // pushFront() = value, then trimOnce(depth). Returns whether the value differs from the
  // newest entry before it (false for the first entry). No branch depends on the value, so
  // a stream of changing values costs what a steady one does.
  bool pushValue(const T& value, size_t depth) {
    const bool changed = count_ != 0 && !(slots_[head_] == value);
    makeRoom() = value;
    trimOnce(depth);
    return changed;
  }

  void clear() { count_ = 0; }

 private:
  T& makeRoom() {
    if (count_ == capacity_) grow();
    head_ = (head_ - 1) & mask_;
    ++count_;
    return slots_[head_];
  }

  void grow() {
    std::vector<T> bigger(slots_.empty() ? kFirstCapacity : slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) & mask_]);
    slots_.swap(bigger);
    capacity_ = slots_.size();
    mask_ = capacity_ - 1;
    head_ = 0;
  }

  // Room for the default depths (1 or 2) plus the entry that is added before trimming. The
  // capacity stays a power of two, so that positions wrap with a mask.
  static constexpr size_t kFirstCapacity = 4;

  void copyEntries(const ofHistory& other) {
    other.refreshed();
    slots_ = other.slots_;
    capacity_ = other.capacity_;
    mask_ = other.mask_;
    head_ = other.head_;
    count_ = other.count_;
  }

  const ofHistory& refreshed() const {
    if (refresh_ != nullptr) refresh_(owner_, key_);
    return *this;
  }

  std::vector<T> slots_;
  size_t capacity_ = 0;  // slots_.size(), kept at hand for the hot path
  size_t mask_ = 0;      // capacity_ - 1 once there are slots
  size_t head_ = 0;
  size_t count_ = 0;
  Refresh refresh_ = nullptr;
  const void* owner_ = nullptr;
  int key_ = 0;
};
