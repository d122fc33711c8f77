#pragma once
// Counts heap allocations made through operator new between start and stop
// (the replacement lives in HeapCounter_test.cpp, for this test program only).
namespace tw::test {

// False in sanitizer builds, which keep their own allocator.
bool canCountAllocations();
void startCountingAllocations();
long stopCountingAllocations();

}  // namespace tw::test
