// The built program, started as a user starts it, on the private ALSA configuration (a real
// default device that plays into a file) under the test run's X server: it shows the face, runs
// the device, quits each way it can be asked to, and keeps its state, position and device setup
// in the settings file across a restart.
#include "ProgramRunner.h"
#include "StandaloneSupport.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <csignal>
#include <functional>
#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace standalonetest;

namespace
{
juce::AudioProcessorParameter* parameter(juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* q : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(q); withId && withId->paramID == id)
            return q;
    return nullptr;
}

// A saved "filterState" whose glide is `value`, and the glide that a saved one holds.
juce::String stateWithGlide(float value)
{
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    parameter(*p, "glide")->setValueNotifyingHost(value);
    juce::MemoryBlock data;
    p->getStateInformation(data);
    return data.toBase64Encoding();
}

float glideIn(const juce::String& state)
{
    juce::MemoryBlock data;
    if (!data.fromBase64Encoding(state) || data.getSize() == 0)
        return -1.0f;
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    p->setStateInformation(data.getData(), (int) data.getSize());
    return parameter(*p, "glide")->getValue();
}

class StandaloneProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    }

    juce::File settingsFile() const { return home.configFolder().getChildFile("Murkhollow.settings"); }
    std::unique_ptr<juce::PropertiesFile> settings() const
    {
        return std::make_unique<juce::PropertiesFile>(settingsFile(), juce::PropertiesFile::Options());
    }
    void withPrivateAlsa() { writePrivateAlsaConfig(home.folder(), played()); }
    juce::File played() const { return home.folder().getChildFile("played.raw"); }
    juce::File log() const { return home.folder().getChildFile("program.log"); }
    juce::String logText() const { return log().loadFileAsString(); }

    murktest::TempHome home;
    XWindows x;
};

// Moves a window the way a window manager would, once the program has settled, and waits until
// the move has stuck.
void moveAndSettle(XWindows& x, unsigned long window, juce::Point<int> to)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        x.move(window, to.x, to.y);
        juce::Thread::sleep(400);
        if (x.bounds(window).getPosition() == to)
            return;
    }
    ADD_FAILURE() << "the window did not stay where it was moved";
}

enum class Quit
{
    closeButton,
    windowManagerClose,
    systemRequest, // SIGTERM
    interrupt      // SIGINT, as from the terminal
};

void quit(standalonetest::Program& program, XWindows& x, unsigned long window, Quit how)
{
    const auto b = x.bounds(window);
    switch (how)
    {
        case Quit::closeButton: ASSERT_TRUE(clickAt(b.getRight() - 20, b.getY() + 17)); break;
        case Quit::windowManagerClose: x.sendDelete(window); break;
        case Quit::systemRequest: program.signal(SIGTERM); break;
        case Quit::interrupt: program.signal(SIGINT); break;
    }
}
} // namespace

TEST_F(StandaloneProgram, QuitsEachWayKeepingStateWindowPositionAndDeviceSetup)
{
    withPrivateAlsa();
    struct Case
    {
        const char* what;
        Quit how;
    };
    const Case cases[] = {
        { "close button", Quit::closeButton },
        { "window manager's close", Quit::windowManagerClose },
        { "system quit request (SIGTERM)", Quit::systemRequest },
        { "interrupt (SIGINT)", Quit::interrupt },
    };
    int run = 0;
    for (const auto& c : cases)
    {
        ++run;
        const float glide = 0.2f * (float) run;
        const juce::Point<int> saved { 100 + 20 * run, 80 + 10 * run }, moved { 300 + run, 200 + run };
        {
            auto s = settings();
            s->setValue("filterState", stateWithGlide(glide));
            s->setValue("windowX", saved.x);
            s->setValue("windowY", saved.y);
            ASSERT_TRUE(s->saveIfNeeded());
        }
        const auto playedBefore = played().getSize();

        standalonetest::Program program(log());
        const auto window = x.find(program.pid(), 10000);
        ASSERT_NE(window, 0u) << c.what << ": no window; " << logText();
        EXPECT_EQ(x.bounds(window).getPosition(), saved) << c.what;
        const auto until = [](const std::function<bool()>& done) {
            for (int i = 0; i < 250 && !done(); ++i)
                juce::Thread::sleep(20);
            return done();
        };
        EXPECT_TRUE(until([&] { return x.distinctColours(window) > 8; })) << c.what << ": the face is painted";
        EXPECT_TRUE(until([&] { return played().getSize() > playedBefore + 8000; }))
            << c.what << ": the default ALSA device runs";

        moveAndSettle(x, window, moved);
        juce::Thread::sleep(300);
        const auto atQuit = x.bounds(window).getPosition();
        quit(program, x, window, c.how);
        EXPECT_EQ(program.waitForExit(8000), 0) << c.what << "; " << logText();

        auto s = settings();
        for (auto* key : { "filterState", "audioSetup", "shouldMuteInput", "qzMidiInputs", "windowX", "windowY" })
            EXPECT_TRUE(s->containsKey(key)) << c.what << ": " << key;
        EXPECT_NEAR(glideIn(s->getValue("filterState")), glide, 1e-4f) << c.what << ": the state came back and was saved";
        EXPECT_EQ(s->getIntValue("windowX"), moved.x) << c.what << "; at quit " << atQuit.toString();
        EXPECT_EQ(s->getIntValue("windowY"), moved.y) << c.what;
        EXPECT_EQ(s->getValue("qzMidiInputs"), "auto") << c.what;
        EXPECT_TRUE(s->getBoolValue("shouldMuteInput", false)) << c.what;
        auto setup = s->getXmlValue("audioSetup");
        ASSERT_NE(setup, nullptr) << c.what;
        EXPECT_TRUE(setup->hasTagName("DEVICESETUP")) << c.what;
    }
}

TEST_F(StandaloneProgram, WithoutAnAudioDeviceShowsTheFaceWithANoteAndRunsSilently)
{
    // No private configuration and no sound card: nothing can be opened.
    standalonetest::Program program(log());
    const auto window = x.find(program.pid(), 10000);
    ASSERT_NE(window, 0u) << logText();
    juce::Thread::sleep(700);
    EXPECT_TRUE(program.running());
    EXPECT_GT(x.distinctColours(window), 8);
    // The note strip sits between the title bar and the face: the window is 40 px taller than
    // the face and its title bar, and the strip is painted in the panel colour.
    const auto b = x.bounds(window);
    const auto strip = x.pixel(window, b.getWidth() / 2, 4 + 26 + 38);
    EXPECT_EQ(strip, juce::Colour(0xff2a2724)) << "note strip colour at its foot";
    x.sendDelete(window);
    EXPECT_EQ(program.waitForExit(8000), 0) << logText();
    EXPECT_TRUE(settings()->containsKey("filterState"));
}

TEST_F(StandaloneProgram, QuittingWithTheSettingsDialogOpen)
{
    withPrivateAlsa();
    // The dialog is modal: the window's own close button takes no click meanwhile, but the
    // window manager's close and a system quit request still come through.
    for (const auto how : { Quit::systemRequest, Quit::windowManagerClose })
    {
        SCOPED_TRACE(how == Quit::systemRequest ? "system quit request" : "window manager's close");
        settingsFile().deleteFile();
        standalonetest::Program program(log());
        const auto window = x.find(program.pid(), 10000);
        ASSERT_NE(window, 0u) << logText();
        for (int i = 0; i < 250 && x.distinctColours(window) <= 8; ++i)
            juce::Thread::sleep(20);
        const auto b = x.bounds(window);
        // Options, then its first item once the menu shows (the program may be slow on a busy
        // machine: the click is repeated until the menu is there).
        bool menu = false;
        for (int attempt = 0; attempt < 5 && !menu; ++attempt)
        {
            ASSERT_TRUE(clickAt(b.getX() + 38, b.getY() + 15));
            for (int i = 0; i < 50 && !menu; ++i, juce::Thread::sleep(20))
                menu = x.count(program.pid()) >= 2;
        }
        ASSERT_TRUE(menu) << "the Options menu did not open";
        // A menu takes no click in its first quarter second.
        bool dialog = false;
        for (int attempt = 0; attempt < 5 && !dialog; ++attempt)
        {
            juce::Thread::sleep(400);
            ASSERT_TRUE(clickAt(b.getX() + 60, b.getY() + 4 + 26 + 12));
            dialog = x.waitForTitle(program.pid(), "Audio/MIDI Settings", 1500);
        }
        ASSERT_TRUE(dialog) << "the Audio/MIDI Settings dialog did not open";
        quit(program, x, window, how);
        EXPECT_EQ(program.waitForExit(8000), 0) << logText();
        EXPECT_TRUE(settings()->containsKey("filterState"));
        EXPECT_TRUE(settings()->containsKey("audioSetup"));
    }
}

TEST_F(StandaloneProgram, RunsHeadlessWithoutADisplay)
{
    withPrivateAlsa();
    standalonetest::Program program(log(), false);
    juce::Thread::sleep(1500);
    ASSERT_TRUE(program.running()) << logText();
    EXPECT_GT(played().getSize(), 8000) << "the device runs without a window";
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(8000), 0) << logText();
    auto s = settings();
    for (auto* key : { "filterState", "audioSetup", "shouldMuteInput", "qzMidiInputs" })
        EXPECT_TRUE(s->containsKey(key)) << key;
    EXPECT_FALSE(s->containsKey("windowX"));
}

TEST_F(StandaloneProgram, TwoInstancesShareTheSettingsFileAndTheLastWriterWins)
{
    standalonetest::Program first(log());
    standalonetest::Program second(home.folder().getChildFile("second.log"));
    const auto a = x.find(first.pid(), 10000), b = x.find(second.pid(), 10000);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    juce::Thread::sleep(1000); // the device note has come and the windows have their size
    moveAndSettle(x, a, { 100, 100 });
    moveAndSettle(x, b, { 500, 300 });
    x.sendDelete(a);
    EXPECT_EQ(first.waitForExit(8000), 0);
    EXPECT_EQ(settings()->getIntValue("windowX"), 100);
    x.sendDelete(b);
    EXPECT_EQ(second.waitForExit(8000), 0);
    auto s = settings();
    EXPECT_EQ(s->getIntValue("windowX"), 500);
    EXPECT_EQ(s->getIntValue("windowY"), 300);
    EXPECT_TRUE(s->containsKey("filterState"));
    EXPECT_EQ(home.configFolder().findChildFiles(juce::File::findFiles, false).size(), 1)
        << "no temporary file left beside the settings";
}
