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

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Entry i counted from the newest (0).
  const T& operator[](size_t i) const {
    size_t k = head_ + i;  // i < size() <= capacity: one wrap at most
    if (k >= capacity_) k -= capacity_;
    return slots_[k];
  }
  const T& front() const { return slots_[head_]; }
  const T& back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count_); }

  // Copy of the entries, newest first.
  std::vector<T> values() const { return std::vector<T>(begin(), end()); }

  // Makes room for a new newest entry and returns it to be filled. The slot may hold an
  // old value: assign to it.
  T& pushFront() {
    run_ = 0;  // the new value is not known here
    return makeRoom();
  }

  // Removes the oldest entry when there are more than depth (one entry at most).
  void trimOnce(size_t depth) {
    if (count_ > depth) --count_;
    if (run_ > count_) run_ = count_;
  }

  // pushFront() = value, then trimOnce(depth), in the fewest steps: when every entry
  // already equals the value and the history is at its depth or past it, that leaves the
  // entries as they are, so nothing is done. Returns whether the value differs from the
  // newest entry before it (false for the first entry).
  bool pushValue(const T& value, size_t depth) {
    if (count_ == 0) {
      makeRoom() = value;
      run_ = 1;
      trimOnce(depth);
      return false;
    }
    const bool same = slots_[head_] == value;
    if (same && run_ == count_ && count_ >= depth) return false;
    makeRoom() = value;
    run_ = same ? run_ + 1 : 1;
    trimOnce(depth);
    return !same;
  }

  void clear() {
    count_ = 0;
    run_ = 0;
  }

 private:
  T& makeRoom() {
    if (count_ == capacity_) grow();
    head_ = head_ == 0 ? capacity_ - 1 : head_ - 1;
    ++count_;
    return slots_[head_];
  }

  void grow() {
    std::vector<T> bigger(slots_.empty() ? kFirstCapacity : slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_.swap(bigger);
    capacity_ = slots_.size();
    head_ = 0;
  }

  // Room for the default depths (1 or 2) plus the entry that is added before trimming.
  static constexpr size_t kFirstCapacity = 3;

  std::vector<T> slots_;
  size_t capacity_ = 0;  // slots_.size(), kept at hand for the hot path
  size_t head_ = 0;
  size_t count_ = 0;
  size_t run_ = 0;  // newest entries known to equal the newest one (0: not known)
};
