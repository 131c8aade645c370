#pragma once
#include <cstdint>

// Watches what one thread does while it is marked as the audio thread: every heap allocation
// (malloc and its relatives, which operator new goes through) and every mutex or read-write lock
// taken. The counting wrappers replace the C library's entry points for the whole program.
namespace benchwatch
{
// Marks the calling thread as the audio thread until leave().
void enter();
void leave();

// What the calling thread did while marked, since the program started.
uint64_t allocations();
uint64_t locks();
} // namespace benchwatch
