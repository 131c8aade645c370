#include "engine/effects/Cave.h"
#include "engine/effects/DripDelay.h"
#include "engine/effects/TinChorus.h"

#include "EffectDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

// The memory wipes of the three effects run on the audio thread (a slot swap, a refade after a state
// change, a full engine reset after a bad sample, a long silence). Each must cost a small share of
// one control step, whatever the size of the memories: here a tenth of the 32 samples' time, measured
// at the highest rates, where the memories are longest and the step shortest.
namespace
{
using Clock = std::chrono::steady_clock;

template <typename Effect, typename Action>
double fastestMicroseconds(Effect& fx, Action action)
{
    efxtest::Stereo io(256);
    io.left = efxtest::noise(io.size(), 0.8f, 3);
    io.right = io.left;
    efxtest::Knobs knobs;
    for (float& k : knobs.value)
        k = 0.6f;
    double best = 1e30;
    for (int round = 0; round < 25; ++round)
    {
        efxtest::Stereo dirty = io; // fill part of the memories first
        efxtest::run(fx, dirty, knobs);
        const auto t0 = Clock::now();
        action(fx, knobs);
        const auto t1 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return best;
}

template <typename Effect, bool SilenceWipe>
void checkWipes(const char* name)
{
    for (double rate : { 96000.0, 192000.0 })
    {
        const double budget = 32.0 / rate * 1e6; // microseconds per control step
        Effect fx;
        fx.prepare(rate);
        const double reset = fastestMicroseconds(fx, [](Effect& e, const efxtest::Knobs&) { e.reset(); });
        std::printf("%s at %.0f Hz: reset %.2f us of a %.1f us step", name, rate, reset, budget);
        EXPECT_LT(reset, 0.1 * budget) << name << " reset at " << rate;
        if constexpr (SilenceWipe)
        {
            // The step after a full memory of silence wipes the memories in its set-up.
            const double wipe = fastestMicroseconds(fx, [](Effect& e, const efxtest::Knobs& k) {
                e.clean = false;
                e.silentRun = 1 << 30;
                e.setup(k.value, 120.0);
            });
            std::printf(", silence wipe %.2f us", wipe);
            EXPECT_LT(wipe, 0.1 * budget) << name << " silence wipe at " << rate;
        }
        std::printf("\n");
    }
}
} // namespace

TEST(EffectBudget, TinChorusResetFitsInAControlStep)
{
    checkWipes<velt::TinChorus, false>("Tin Chorus");
}

TEST(EffectBudget, DripDelayWipesFitInAControlStep)
{
    checkWipes<qzfx::DrippleCore, true>("Drip Delay");
}

TEST(EffectBudget, CaveWipesFitInAControlStep)
{
    checkWipes<qzfx::CaveCore, true>("Cave");
}
