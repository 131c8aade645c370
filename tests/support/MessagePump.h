#pragma once
#include <functional>

// Runs the JUCE message loop of a test program for a while, or until a condition holds.
namespace murktest
{
void pumpMessages(int milliseconds);
// Returns whether `done` held before the time ran out.
bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);
} // namespace murktest
