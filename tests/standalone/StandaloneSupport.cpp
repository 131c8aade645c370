#include "StandaloneSupport.h"
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <cstdlib>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace
{
// A bare X server has none of the window-manager atoms that a desktop creates and that JUCE's
// windows look up without creating them (a window made without them fails). One connection of
// this program creates them and stays open for the run.
Display* atomKeeper = nullptr;

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        standalonetest::ensureWindowManagerAtoms();
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        init.reset();
        if (atomKeeper != nullptr)
            XCloseDisplay(atomKeeper);
        atomKeeper = nullptr;
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

namespace standalonetest
{
void ensureWindowManagerAtoms()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    if (atomKeeper == nullptr && (atomKeeper = XOpenDisplay(nullptr)) == nullptr)
    {
        ADD_FAILURE() << "cannot open the display " << std::getenv("DISPLAY");
        return;
    }
    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(atomKeeper, name, False);
    XSync(atomKeeper, False);
}

void writePrivateAlsaConfig(const juce::File& home, const juce::File& output)
{
    // 2 channels of 32-bit floats at 44.1 kHz: 17640 bytes per 50 ms. The reader stops at the end
    // of the stream, when the device is closed. (Temporary paths hold no spaces or quotes.)
    const juce::String reader = "while n=$(dd bs=17640 count=1 iflag=fullblock status=none | tee -a "
                                + output.getFullPathName()
                                + " | wc -c); [ \\\"$n\\\" -gt 0 ]; do sleep 0.05; done";
    const juce::String config = "pcm.!default {\n"
                                "    type file\n"
                                "    slave.pcm \"null\"\n"
                                "    file \"|sh -c '" + reader + "'\"\n"
                                "    format \"raw\"\n"
                                "}\n";
    ASSERT_TRUE(home.getChildFile(".asoundrc").replaceWithText(config));
}

float peakOfRawFloats(const juce::File& file, juce::int64 offset, juce::int64 end)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return 0.0f;
    const auto size = (juce::int64) data.getSize();
    end = end < 0 ? size : std::min(end, size);
    if (end <= offset)
        return 0.0f;
    const auto* samples = reinterpret_cast<const float*>(static_cast<const char*>(data.getData()) + offset);
    const size_t count = (size_t) (end - offset) / sizeof(float);
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
        if (std::isfinite(samples[i]))
            peak = std::max(peak, std::abs(samples[i]));
    return peak;
}
} // namespace standalonetest
