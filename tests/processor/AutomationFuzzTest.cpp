// Random automation of every parameter with module swaps, notes, chokes and tempo changes through
// the processor, seed after seed (over an hour of audio in all): every sample must be finite and
// within 16 (+24 dBFS).
//
// A failure names the seed and block and writes a replay record into build/fuzz (what the last
// blocks did, the rack and every parameter's value, and their audio as a 32-bit WAV file). The
// same seed plays the same session, so the case replays, and longer searches run the same way:
//   MURK_FUZZ_SEEDS=1234 MURK_FUZZ_SECONDS=300 processor_tests --gtest_filter=AutomationFuzz.Replay
//   MURK_FUZZ_SEEDS=1000-1099 MURK_FUZZ_RATE=96000 processor_tests --gtest_filter=AutomationFuzz.Replay
#include "AutomationFuzz.h"
#include "support/BuildFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using namespace proctest;

constexpr float bound = 16.0f;

struct Outcome
{
    std::string failure; // empty while every sample was finite and within bounds
    float peak = 0.0f;
};

// Plays one seed for `seconds` of audio, or up to its first sample out of bounds.
Outcome playSeed(uint64_t seed, double sampleRate, double seconds)
{
    Outcome outcome;
    AutomationHost host(seed, sampleRate);
    const auto total = (int64_t) (seconds * sampleRate);
    while (host.samplesPlayed() < total)
    {
        host.playBlock();
        for (int c = 0; c < 2; ++c)
        {
            const float* x = host.block().getReadPointer(c);
            for (int i = 0; i < host.blockLength(); ++i)
            {
                const float a = std::abs(x[i]);
                if (a <= bound)
                {
                    outcome.peak = std::max(outcome.peak, a);
                    continue;
                }
                const auto stem = murktest::buildSubfolder("fuzz")
                                      .getChildFile("seed" + juce::String((juce::int64) seed) + "-"
                                                    + juce::String((int) sampleRate) + "Hz-block"
                                                    + juce::String(host.blockIndex()))
                                      .getFullPathName()
                                      .toStdString();
                char text[512];
                std::snprintf(text, sizeof(text),
                              "seed %llu at %.0f Hz: block %lld (from %.3f s), channel %d, sample %d is %g; replay: "
                              "MURK_FUZZ_SEEDS=%llu MURK_FUZZ_RATE=%.0f MURK_FUZZ_SECONDS=%.0f processor_tests "
                              "--gtest_filter=AutomationFuzz.Replay; record:",
                              (unsigned long long) seed, sampleRate, (long long) host.blockIndex(),
                              (double) (host.samplesPlayed() - host.blockLength()) / sampleRate, c, i, (double) x[i],
                              (unsigned long long) seed, sampleRate, std::ceil(seconds));
                outcome.failure = text;
                for (const auto& file : host.writeReplay(stem, i, x[i]))
                    outcome.failure += " " + file;
                outcome.peak = std::isfinite(a) ? a : HUGE_VALF;
                return outcome;
            }
        }
    }
    return outcome;
}

// The CI sessions: parts that ctest runs side by side, an hour and a minute of audio in all.
struct Part
{
    const char* name;
    double rate;
    uint64_t firstSeed;
    int seeds;
    double seconds; // per seed
};

const Part parts[] = {
    { "At48kA", 48000.0, 1, 4, 120.0 },   { "At48kB", 48000.0, 5, 4, 120.0 },   { "At48kC", 48000.0, 9, 4, 120.0 },
    { "At48kD", 48000.0, 13, 4, 120.0 },  { "At48kE", 48000.0, 17, 4, 120.0 },  { "At48kF", 48000.0, 21, 4, 120.0 },
    { "At44k", 44100.0, 25, 4, 120.0 },   { "At96k", 96000.0, 29, 2, 150.0 },
};

class AutomationFuzzPart : public ::testing::TestWithParam<int>
{
};

std::string partName(const ::testing::TestParamInfo<int>& info)
{
    return parts[info.param].name;
}
} // namespace

TEST_P(AutomationFuzzPart, EverySampleFiniteAndWithin24dBOverFullScale)
{
    const Part& part = parts[GetParam()];
    for (uint64_t seed = part.firstSeed; seed < part.firstSeed + (uint64_t) part.seeds; ++seed)
    {
        const auto outcome = playSeed(seed, part.rate, part.seconds);
        EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, AutomationFuzzPart, ::testing::Range(0, (int) std::size(parts)), partName);

// Sessions that a long search found leaving bounds, each played to just past the block where it
// first did: a Hiss Box resonator whose ring, made under one colour, tuning or Q, came out at the
// loudness gain of another.
TEST(AutomationFuzz, SessionsThatOnceLeftBounds)
{
    struct Found
    {
        uint64_t seed;
        double rate;
        double seconds; // a little past the first sample out of bounds
    };
    const Found found[] = {
        { 367, 48000.0, 3.3 },  { 309, 48000.0, 4.3 },  { 245, 48000.0, 12.4 }, { 158, 48000.0, 14.7 },
        { 197, 48000.0, 15.2 }, { 539, 96000.0, 17.0 }, { 513, 96000.0, 18.0 }, { 537, 96000.0, 19.3 },
    };
    for (const Found& f : found)
    {
        const auto outcome = playSeed(f.seed, f.rate, f.seconds);
        EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
    }
}

// A replay or a longer search, from the environment: MURK_FUZZ_SEEDS (one seed or first-last),
// MURK_FUZZ_SECONDS per seed (60) and MURK_FUZZ_RATE (48000). Prints each seed's peak.
TEST(AutomationFuzz, Replay)
{
    const char* seeds = std::getenv("MURK_FUZZ_SEEDS");
    if (seeds == nullptr)
        GTEST_SKIP() << "set MURK_FUZZ_SEEDS to replay or search";
    const std::string text(seeds);
    const auto dash = text.find('-');
    const uint64_t first = std::stoull(text.substr(0, dash));
    const uint64_t last = dash == std::string::npos ? first : std::stoull(text.substr(dash + 1));
    const char* seconds = std::getenv("MURK_FUZZ_SECONDS");
    const char* rateText = std::getenv("MURK_FUZZ_RATE");
    const double length = seconds != nullptr ? std::atof(seconds) : 60.0;
    const double sampleRate = rateText != nullptr ? std::atof(rateText) : rate;
    for (uint64_t seed = first; seed <= last; ++seed)
    {
        const auto outcome = playSeed(seed, sampleRate, length);
        EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
        std::printf("seed %llu: peak %.3f%s%s\n", (unsigned long long) seed, (double) outcome.peak,
                    outcome.failure.empty() ? "" : ", ", outcome.failure.c_str());
        std::fflush(stdout);
    }
}
