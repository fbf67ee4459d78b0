// Replaces the global operator new with one that counts the calls made on a thread while an
// AllocationCounter is alive there, and refuses (std::bad_alloc) requests above the size an
// AllocationLimit sets there, then hands over to the operator new it replaces (the standard
// library's or a sanitizer's), whose operator delete frees the memory.
#include "allocation_counter.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local int allocations = 0;
thread_local std::size_t largestAllowed = 0;  // 0: no limit

using NewFunction = void* (*)(std::size_t);

NewFunction replacedNew(const char* symbol) {
  const auto next = reinterpret_cast<NewFunction>(dlsym(RTLD_NEXT, symbol));
  if (!next) std::abort();
  return next;
}

}  // namespace

void* operator new(std::size_t size) {
  static const NewFunction next = replacedNew("_Znwm");
  if (counting) ++allocations;
  if (largestAllowed != 0 && size > largestAllowed) throw std::bad_alloc();
  return next(size);
}

void* operator new[](std::size_t size) {
  static const NewFunction next = replacedNew("_Znam");
  if (counting) ++allocations;
  if (largestAllowed != 0 && size > largestAllowed) throw std::bad_alloc();
  return next(size);
}

namespace audiotest {

AllocationCounter::AllocationCounter() {
  allocations = 0;
  counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

int AllocationCounter::count() const { return allocations; }

AllocationLimit::AllocationLimit(std::size_t largestBytes) { largestAllowed = largestBytes; }

AllocationLimit::~AllocationLimit() { largestAllowed = 0; }

}  // namespace audiotest
