#pragma once
// Counts heap allocations made through the global operator new, for the
// test and benchmark programs that check that steady frames allocate
// nothing. The replacement operator new lives in HeapCounter.cpp, built into
// the programs that link twinform_heap_counter (a program has one global
// operator new, so it is linked only where it is wanted).
//
//   startCountingAllocations();
//   runFrames(100);
//   EXPECT_EQ(stopCountingAllocations(), 0);
//
// Allocations of every thread count. Sanitizer builds keep their own
// allocator (and its new/delete checks), so they count nothing.
namespace tw::test {

bool canCountAllocations();
// Allocations since the program began (0 in sanitizer builds).
long heapAllocations();
void startCountingAllocations();
// Allocations since the matching start.
long stopCountingAllocations();

}  // namespace tw::test
