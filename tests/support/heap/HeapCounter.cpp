/*
 * Replaces the program's operator new and delete so that requests for memory raise one counter,
 * which the start and stop functions read to get a difference. Under the address sanitizer the
 * replacements are left out and the counter stays at 0; canCountAllocations() lets a test tell
 * that from a true 0.
 */
#include "support/heap/HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Set up at compile time, so allocations made by other static objects before main are counted too.
// Relaxed order is enough, since no other data is published through it.
std::atomic<long> gAllocations{0};
// One shared mark: a second start moves it, so measurements don't nest.
long gStart = 0;
}  // namespace

namespace tw::test {

bool canCountAllocations() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}
long heapAllocations() {
  return gAllocations.load(std::memory_order_relaxed);
}
void startCountingAllocations() {
  gStart = heapAllocations();
}
long stopCountingAllocations() {
  return heapAllocations() - gStart;
}

}  // namespace tw::test

#if !defined(__SANITIZE_ADDRESS__)

// These are the program's allocation functions, so freeing what they
// return with free() is a match; GCC cannot see that once they inline.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
void* counted(std::size_t n) noexcept {
  // Counted before malloc, so a failed request counts as well.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new would take for failure and throw; asking for 1
  // byte avoids that.
  return std::malloc(n ? n : 1);
}
void* countedAligned(std::size_t n, std::align_val_t a) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t al = static_cast<std::size_t>(a);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at
  // 32 become (40 + 31) / 32 * 32 = 64.
  return std::aligned_alloc(al, (n + al - 1) / al * al);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  // Passes on to the single form, which counts, so an array is one allocation and not two.
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return counted(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return counted(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = countedAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return operator new(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return countedAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return countedAligned(n, a);
}
// Frees leave the counter alone: it tells requests made, not blocks still held.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

#endif
