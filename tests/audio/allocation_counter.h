// Counts the allocations made through operator new on the calling thread while a counter
// is in scope, or makes the larger ones fail while a limit is (the test binary that links
// allocation_counter.cpp replaces operator new).
#pragma once

#include <cstddef>

namespace audiotest {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int count() const;
};

// While alive, operator new on the calling thread throws std::bad_alloc for any request
// above `largestBytes`, as it would with too little memory left.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t largestBytes);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace audiotest
