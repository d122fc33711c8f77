// The allocation counter of this test program: a replacement of the global
// operator new that counts while asked to. Kept in its own file so that no
// caller sees the replacement's body. Sanitizer builds keep their own
// allocator (and its new/delete checks), so they count nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/engine/animation/HeapCounter.h"

namespace {
// Replaces the global operator new and delete and tallies allocations in two atomics, a switch and
// a running total. The new forms end in one of two helpers, which look at the switch, count, and
// take memory from the C library. A test calls start, runs the code it watches, then calls stop
// for the total; other threads' allocations are counted too. In a sanitizer build the replacements
// are left out and the total stays 0.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)

namespace {
void* counted(std::size_t n) noexcept {
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new would take for exhausted memory, so zero becomes
  // one byte.
  return std::malloc(n ? n : 1);
}
void* countedAligned(std::size_t n, std::align_val_t a) noexcept {
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t al = static_cast<std::size_t>(a);
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16 =
  // 32.
  return std::aligned_alloc(al, (n + al - 1) / al * al);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  // Forwards to the single-object form, so an array allocation is counted once.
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
// Memory from malloc and aligned_alloc is released by the same free, so the delete forms share one
// body.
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

namespace tw::test {

bool canCountAllocations() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

void startCountingAllocations() {
  // Cleared before the switch goes on, so the reset cannot wipe out a counted allocation.
  gAllocations = 0;
  gCounting = true;
}

long stopCountingAllocations() {
  gCounting = false;
  return gAllocations.load();
}

}  // namespace tw::test
