// Counts the allocations made through operator new on the calling thread while a counter
// is in scope (the test binary that links allocation_counter.cpp replaces operator new).
#pragma once

namespace audiotest {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  int count() const;
};

}  // namespace audiotest
