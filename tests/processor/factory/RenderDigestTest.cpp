// The wide loops take the widest instruction set the processor has, and each one must render what
// the one-channel code renders, to the bit. A fixed set of factory presets (every module of every
// bay at least once, and the voice modes, the parallel filters and the sequencer) is rendered on
// every instruction set this processor has, and each render's digest is compared with the digests
// kept in render-digests.txt.
//
// To write the file anew (only after a change that is meant to change what the engine renders):
//   MURK_WRITE_RENDER_DIGESTS=1 build/tests/processor_tests --gtest_filter='RenderDigest.WriteWhenAsked'
#include "engine/Lanes.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
juce::File digestFile() { return juce::File(MURK_RENDER_DIGESTS); }

// One render setting: the rate and the host's block (neither a multiple of the 32-sample control
// step, so notes start inside steps and voices join the step after).
struct Setting
{
    double rate;
    int block;
    double seconds;
};
constexpr Setting settings[] = { { 48000.0, 100, 1.0 }, { 96000.0, 72, 0.5 } };

// 64-bit digest of 32-bit words: each word mixed in by a multiply and a rotate.
struct Digest
{
    uint64_t value = 0x6A09E667F3BCC909ull;

    void add(const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            uint32_t word;
            std::memcpy(&word, samples + i, sizeof word);
            value = (value ^ word) * 0x9E3779B97F4A7C15ull;
            value ^= value >> 29;
        }
    }
};

struct Timed
{
    int64_t at;
    juce::MidiMessage message;
};

// Four notes a few samples apart, then a chord of twelve that steals where the preset has fewer
// voices, the mod wheel, pressure and pitch wheel moving throughout, and everything released.
std::vector<Timed> script(double rate, double seconds)
{
    std::vector<Timed> events;
    const auto at = [rate](double s) { return (int64_t) (s * rate); };
    const int first[] = { 50, 57, 62, 65 };
    for (int i = 0; i < 4; ++i)
        events.push_back({ 37 + 19 * i, juce::MidiMessage::noteOn(1, first[i], (juce::uint8) (70 + 12 * i)) });
    for (int i = 0; i < 12; ++i)
        events.push_back({ at(0.3 * seconds) + 3 * i, juce::MidiMessage::noteOn(1, 36 + 5 * i, (juce::uint8) (40 + 7 * i)) });
    for (int64_t t = 11; t < at(seconds); t += at(0.02))
    {
        const double phase = (double) t / rate;
        events.push_back({ t, juce::MidiMessage::controllerEvent(1, 1, (int) (64.0 + 63.0 * std::sin(7.0 * phase))) });
        events.push_back({ t + 5, juce::MidiMessage::channelPressureChange(1, (int) (60.0 + 50.0 * std::cos(5.0 * phase))) });
        events.push_back({ t + 9, juce::MidiMessage::pitchWheel(1, 8192 + (int) (2500.0 * std::sin(3.0 * phase))) });
    }
    for (int i = 0; i < 4; ++i)
        events.push_back({ at(0.55 * seconds) + i, juce::MidiMessage::noteOff(1, first[i]) });
    for (int i = 0; i < 12; ++i)
        events.push_back({ at(0.7 * seconds) + 2 * i, juce::MidiMessage::noteOff(1, 36 + 5 * i) });
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    return events;
}

uint64_t renderDigest(int preset, const Setting& setting)
{
    VeltspireProcessor p;
    p.setRateAndBufferSizeDetails(setting.rate, setting.block);
    p.prepareToPlay(setting.rate, setting.block);
    p.loadFactoryProgram(preset);
    const auto events = script(setting.rate, setting.seconds);
    const auto length = (int64_t) (setting.seconds * setting.rate);
    juce::AudioBuffer<float> buffer(2, setting.block);
    juce::MidiBuffer midi;
    Digest digest;
    size_t next = 0;
    for (int64_t t = 0; t < length; t += setting.block)
    {
        midi.clear();
        for (; next < events.size() && events[next].at < t + setting.block; ++next)
            midi.addEvent(events[next].message, (int) (events[next].at - t));
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            digest.add(buffer.getReadPointer(ch), setting.block);
    }
    return digest.value;
}

// The presets rendered: for every bay and every module it can hold, the first preset that puts that
// module there; the first of each voice mode other than Poly, of parallel filters and of a running
// sequencer.
std::vector<int> chosenPresets()
{
    std::set<int> chosen;
    std::set<std::string> covered;
    VeltspireProcessor probe;
    const auto value = [&probe](const char* id) { return probe.apvts.getRawParameterValue(id)->load(); };
    for (int i = 0; i < VeltspireProcessor::numFactoryPrograms(); ++i)
    {
        probe.loadFactoryProgram(i);
        std::vector<std::string> features;
        for (int s = 0; s < VeltspireProcessor::numSlots; ++s)
            features.push_back("slot " + std::to_string(s) + " type " + std::to_string(probe.slotType(s)));
        features.push_back("mode " + std::to_string((int) value("mode")));
        features.push_back("routing " + std::to_string((int) value("filter_routing")));
        features.push_back("sequencer " + std::to_string((int) value("seq_on")));
        for (const auto& f : features)
            if (covered.insert(f).second)
                chosen.insert(i);
    }
    return { chosen.begin(), chosen.end() };
}

struct Expected
{
    uint64_t digest[std::size(settings)];
    std::string name;
};

std::map<int, Expected> readDigests()
{
    std::map<int, Expected> kept;
    std::ifstream in(digestFile().getFullPathName().toStdString());
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int preset = -1;
        Expected e {};
        fields >> preset;
        for (auto& d : e.digest)
            fields >> std::hex >> d;
        std::getline(fields >> std::ws, e.name);
        if (preset >= 0)
            kept[preset] = e;
    }
    return kept;
}

// Puts the path back as the test found it.
struct PathRestorer
{
    velt::LanePath before = velt::lanePath();
    ~PathRestorer() { velt::setLanePath(before); }
};
} // namespace

// Writes the file anew when MURK_WRITE_RENDER_DIGESTS is set (on the SSE2 path); skipped otherwise.
TEST(RenderDigest, WriteWhenAsked)
{
    if (std::getenv("MURK_WRITE_RENDER_DIGESTS") == nullptr)
        GTEST_SKIP() << "MURK_WRITE_RENDER_DIGESTS is not set";
    PathRestorer restore;
    velt::setLanePath(velt::LanePath::sse2);
    std::ofstream out(digestFile().getFullPathName().toStdString());
    out << "# Digests of factory preset renders (tests/processor/factory/RenderDigestTest.cpp): preset, "
           "48 kHz in blocks of 100, 96 kHz in blocks of 72, name\n";
    VeltspireProcessor names;
    for (const int preset : chosenPresets())
    {
        char line[64];
        out << preset;
        for (const auto& s : settings)
        {
            std::snprintf(line, sizeof line, " %016llx", (unsigned long long) renderDigest(preset, s));
            out << line;
        }
        out << " " << names.factoryProgramName(preset).toStdString() << "\n";
    }
}

class RenderDigestOnPath : public testing::TestWithParam<velt::LanePath>
{
};

TEST_P(RenderDigestOnPath, RendersTheKeptDigests)
{
    const velt::LanePath path = GetParam();
    if ((int) path > (int) velt::widestLanePath())
        GTEST_SKIP() << "this processor has no " << velt::lanePathName(path);
    const auto kept = readDigests();
    ASSERT_GE(kept.size(), 20u) << "no digests in " << digestFile().getFullPathName();
    VeltspireProcessor names;
    for (const auto& [preset, expected] : kept)
        ASSERT_EQ(names.factoryProgramName(preset).toStdString(), expected.name) << "preset " << preset;

    PathRestorer restore;
    ASSERT_TRUE(velt::setLanePath(path));
    ASSERT_EQ(velt::lanePath(), path);
    for (const auto& [preset, expected] : kept)
        for (size_t s = 0; s < std::size(settings); ++s)
            EXPECT_EQ(renderDigest(preset, settings[s]), expected.digest[s])
                << velt::lanePathName(path) << ": preset " << preset << " \"" << expected.name << "\" at "
                << settings[s].rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderDigestOnPath,
                         testing::Values(velt::LanePath::sse2, velt::LanePath::avx2, velt::LanePath::avx512),
                         [](const testing::TestParamInfo<velt::LanePath>& p) {
                             return std::string(velt::lanePathName(p.param));
                         });

// The kept presets are the ones the rule above picks: a library change that moves them makes the
// digests be written anew, rather than leaving a module out of the check.
TEST(RenderDigest, TheKeptPresetsCoverEveryModule)
{
    const auto kept = readDigests();
    std::vector<int> keptPresets;
    for (const auto& entry : kept)
        keptPresets.push_back(entry.first);
    EXPECT_EQ(keptPresets, chosenPresets());
}

TEST(RenderDigest, ForcedPathsAreTakenOnlyWhereTheProcessorHasThem)
{
    PathRestorer restore;
    velt::LanePath parsed;
    EXPECT_FALSE(velt::parseLanePath("avx", parsed));
    EXPECT_FALSE(velt::parseLanePath(nullptr, parsed));
    for (const auto p : { velt::LanePath::sse2, velt::LanePath::avx2, velt::LanePath::avx512 })
    {
        ASSERT_TRUE(velt::parseLanePath(velt::lanePathName(p), parsed));
        EXPECT_EQ(parsed, p);
        EXPECT_EQ(velt::setLanePath(p), (int) p <= (int) velt::widestLanePath());
    }
    EXPECT_TRUE(velt::setLanePath(velt::LanePath::sse2));
    EXPECT_EQ(velt::lanePath(), velt::LanePath::sse2);
}
