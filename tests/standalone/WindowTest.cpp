// The main window in this test program (under the test run's X server): its content follows the
// face and the notes, resizing keeps the face's limits, it is placed from the saved position, its
// Options menu resets the state, and the Audio/MIDI Settings deal with a MIDI device that hangs.
#include "ProgramRunner.h"
#include "StandaloneSupport.h"
#include "standalone/MainWindow.h"
#include "support/HostProcess.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <future>

using qz::standalone::FilterWindow;
using qz::standalone::PluginHolder;

namespace
{
class Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
        settings = std::make_unique<juce::PropertiesFile>(home.folder().getChildFile("window.settings"),
                                                          juce::PropertiesFile::Options());
    }

    void open()
    {
        standalonetest::ensureWindowManagerAtoms();
        window = std::make_unique<FilterWindow>("Murkhollow", std::make_unique<PluginHolder>(settings.get()));
        window->setVisible(true);
        murktest::pumpMessages(50);
    }

    void TearDown() override { window = nullptr; }

    FilterWindow::MainContentComponent& content() { return *window->content(); }
    juce::AudioProcessorEditor& editor() { return *content().getEditor(); }
    void setNote(const juce::String& text)
    {
        window->pluginHolder->midiNote = text;
        murktest::pumpMessages(30);
    }

    murktest::TempHome home;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<FilterWindow> window;
};

// A MIDI input "Keys" plugged in while the program runs, whose opening does not return until the
// test lets it (or the test ends): the restore's probe of it hangs meanwhile.
struct HangingInput
{
    explicit HangingInput(PluginHolder& holder)
    {
        auto& engine = holder.midiRestorer->engine;
        engine.host.listInputs = [] { return std::vector<qz::standalone::midi::Device> { { "Keys", "k1" } }; };
        engine.host.openForProbe = [answered = answered](const qz::standalone::midi::Item&) {
            answered.wait();
            return qz::standalone::midi::Handle {};
        };
        engine.deviceListChanged();
        holder.midiRestorer->followProbe();
    }
    ~HangingInput() { answer(); }

    void answer()
    {
        if (!answeredYet)
            gate.set_value();
        answeredYet = true;
    }

    std::promise<void> gate;
    std::shared_future<void> answered = gate.get_future().share();
    bool answeredYet = false;
};
} // namespace

TEST_F(Window, ContentIsTheFaceAndGrowsByTheNote)
{
    open();
    ASSERT_NE(window->content(), nullptr);
    const auto face = editor().getBounds();
    EXPECT_EQ(content().getLocalBounds(), face.withZeroOrigin()) << "no mute notice: the synth takes no input";
    EXPECT_TRUE(window->isResizable());
    const int windowHeight = window->getHeight();

    struct Step
    {
        const char* what;
        juce::String note;
        bool clickOk;
        bool shown;
    };
    const Step steps[] = {
        { "a note arrives", "MIDI device \"Keys\" did not answer", false, true },
        { "OK hides it", "MIDI device \"Keys\" did not answer", true, false },
        { "the same text again stays hidden", "MIDI device \"Keys\" did not answer", false, false },
        { "a different note shows", "MIDI device \"Pads\" did not answer", false, true },
        { "OK", "MIDI device \"Pads\" did not answer", true, false },
        { "the note goes", "", false, false },
        { "then the same text shows again", "MIDI device \"Pads\" did not answer", false, true },
    };
    for (const auto& step : steps)
    {
        setNote(step.note);
        if (step.clickOk)
        {
            content().getDeviceNote().okButton.triggerClick();
            murktest::pumpMessages(30);
        }
        const int extra = step.shown ? qz::standalone::DeviceNote::height : 0;
        EXPECT_EQ(content().deviceNoteShown(), step.shown) << step.what;
        EXPECT_EQ(content().getDeviceNote().isVisible(), step.shown) << step.what;
        EXPECT_EQ(content().getHeight(), face.getHeight() + extra) << step.what;
        EXPECT_EQ(window->getHeight(), windowHeight + extra) << step.what;
        EXPECT_EQ(editor().getBounds(), face.withY(extra)) << step.what;
        if (step.shown)
            EXPECT_EQ(content().getDeviceNote().label.getText(), step.note) << step.what;
    }
}

TEST_F(Window, ResizingKeepsTheFaceLimitsWithTheNoteOutside)
{
    open();
    setNote("MIDI device \"Keys\" did not answer");
    auto* limits = editor().getConstrainer();
    ASSERT_NE(limits, nullptr);
    struct Case
    {
        int width, height;
    };
    const Case cases[] = { { 100, 100 }, { 900, 3000 }, { 7000, 7000 } };
    for (const auto& c : cases)
    {
        window->setBoundsConstrained({ 10, 10, c.width, c.height });
        murktest::pumpMessages(20);
        EXPECT_GE(editor().getWidth(), limits->getMinimumWidth());
        EXPECT_GE(editor().getHeight(), limits->getMinimumHeight());
        EXPECT_LE(editor().getWidth(), limits->getMaximumWidth());
        EXPECT_LE(editor().getHeight(), limits->getMaximumHeight());
        EXPECT_EQ(content().getWidth(), editor().getWidth());
        EXPECT_EQ(content().getHeight(), editor().getHeight() + qz::standalone::DeviceNote::height);
        EXPECT_EQ(window->getHeight() - window->getContentComponentBorder().getTopAndBottom(), content().getHeight());
    }
}

TEST_F(Window, PlacementFromTheSavedPosition)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const int w = 1000, h = 700;
    const int unset = FilterWindow::unsetPosition;
    struct Case
    {
        const char* what;
        int x, y;
        juce::Point<int> expected;
    };
    const juce::Point<int> centred { area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2 };
    const Case cases[] = {
        { "nothing saved: centred", unset, unset, centred },
        { "x only: centred", 50, unset, centred },
        { "inside: kept", 40, 30, { 40, 30 } },
        { "partly off the right: moved left", area.getRight() - 200, 30, { area.getRight() - w, 30 } },
        { "off the bottom: moved up", 40, area.getBottom() - 10, { 40, area.getBottom() - h } },
        { "off the top left: moved in", -300, -50, { area.getX(), area.getY() } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterWindow::placement(c.x, c.y, w, h), c.expected) << c.what;
    // Wider than the screen: never further left than its left edge.
    EXPECT_EQ(FilterWindow::placement(300, 0, area.getWidth() + 500, h).x, area.getX());
}

TEST_F(Window, KeepsItsPositionInTheSettings)
{
    settings->setValue("windowX", 123);
    settings->setValue("windowY", 77);
    open();
    EXPECT_EQ(window->getPosition(), juce::Point<int>(123, 77));
    window->setTopLeftPosition(150, 90);
    window = nullptr;
    EXPECT_EQ(settings->getIntValue("windowX"), 150);
    EXPECT_EQ(settings->getIntValue("windowY"), 90);
}

TEST_F(Window, ResetToDefaultStateMakesAFreshProcessorAndFace)
{
    open();
    window->pluginHolder->openDevices();
    window->pluginHolder->savePluginState();
    ASSERT_TRUE(settings->containsKey("filterState"));
    auto glide = [this] {
        for (auto* p : window->pluginHolder->processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId && withId->paramID == "glide")
                return p;
        return (juce::AudioProcessorParameter*) nullptr;
    };
    ASSERT_NE(glide(), nullptr);
    const float defaultGlide = glide()->getDefaultValue();
    glide()->setValueNotifyingHost(defaultGlide > 0.5f ? 0.1f : 0.9f);
    FilterWindow::menuCallback(FilterWindow::resetStateItem, window.get());
    murktest::pumpMessages(30);
    auto* processor = window->pluginHolder->processor.get();
    ASSERT_NE(processor, nullptr);
    EXPECT_FLOAT_EQ(glide()->getValue(), defaultGlide) << "a fresh processor";
    EXPECT_EQ(processor->getActiveEditor(), &editor());
    EXPECT_EQ(window->pluginHolder->player.getCurrentProcessor(), processor);
    EXPECT_FALSE(settings->containsKey("filterState"));
    // Dismissed menus and a gone window do nothing.
    FilterWindow::menuCallback(0, window.get());
    FilterWindow::menuCallback(FilterWindow::resetStateItem, nullptr);
    EXPECT_EQ(window->pluginHolder->processor.get(), processor);
}

TEST_F(Window, ClosingWithTheSettingsDialogOpen)
{
    open();
    window->pluginHolder->openDevices();
    window->pluginHolder->showAudioSettingsDialog();
    murktest::pumpMessages(50);
    ASSERT_TRUE(window->pluginHolder->settingsDialogShowing());
    EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    window = nullptr; // the dialog refers to the device manager: it goes first
    murktest::pumpMessages(50);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE(settings->containsKey("audioSetup"));
}

TEST_F(Window, SettingsAskedForWhileAMidiDeviceHangsSayWhyAtOnceAndOpenWhenItAnswers)
{
    MURK_NEED_PROGRAMS("xdotool");
    open();
    auto& holder = *window->pluginHolder;
    holder.openDevices();
    murktest::pumpMessages(50);
    HangingInput keys(holder);
    ASSERT_TRUE(holder.midiRestorer->engine.probing());

    // Options, then its first item, "Audio/MIDI Settings...", clicked as a user clicks them.
    const auto options = window->optionsButton.getScreenBounds().getCentre();
    ASSERT_TRUE(standalonetest::clickAt(options.x, options.y));
    juce::Component* menu = nullptr;
    ASSERT_TRUE(murktest::pumpUntil(
        [&] {
            menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
            return menu != nullptr && menu->isShowing();
        },
        3000))
        << "the Options menu did not open";
    murktest::pumpMessages(400); // a menu takes no click in its first quarter second
    const auto menuBounds = menu->getScreenBounds();
    ASSERT_TRUE(standalonetest::clickAt(menuBounds.getCentreX(), menuBounds.getY() + 12));

    // Answered at once: the note above the face says what the dialog waits for.
    const auto waiting = juce::String::fromUTF8(qz::standalone::midi::settingsWaitText("Keys").c_str());
    auto& note = content().getDeviceNote();
    EXPECT_TRUE(murktest::pumpUntil([&] { return content().deviceNoteShown() && note.label.getText().contains(waiting); },
                                    1000))
        << "note: " << note.label.getText();
    // Past the second after which the device counts as not answering, the note still says the same.
    murktest::pumpMessages(1300);
    EXPECT_FALSE(holder.settingsDialogShowing());
    EXPECT_TRUE(note.label.getText().contains(waiting)) << note.label.getText();
    EXPECT_FALSE(note.label.getText().contains("did not answer")) << note.label.getText();

    // The device answers: the dialog opens, and the note has nothing more to say about it.
    keys.answer();
    EXPECT_TRUE(murktest::pumpUntil([&] { return holder.settingsDialogShowing(); }, 2000));
    // The restore takes in the answer at its next poll, which may come just after the dialog.
    EXPECT_TRUE(murktest::pumpUntil([&] { return !holder.midiNote.toString().contains("Keys"); }, 1000))
        << holder.midiNote.toString();
}

TEST_F(Window, QuittingWithTheSettingsDialogOpenStartsNoProbe)
{
    open();
    auto& holder = *window->pluginHolder;
    holder.openDevices();
    holder.showAudioSettingsDialog();
    ASSERT_TRUE(murktest::pumpUntil([&] { return holder.settingsDialogShowing(); }, 2000));

    // An input plugged in while the dialog is open waits for the dialog to close.
    std::atomic<int> probes { 0 };
    auto& engine = holder.midiRestorer->engine;
    engine.host.listInputs = [] { return std::vector<qz::standalone::midi::Device> { { "Keys", "k1" } }; };
    engine.host.openForProbe = [&probes](const qz::standalone::midi::Item&) {
        ++probes;
        return qz::standalone::midi::Handle {};
    };
    engine.host.runProbe = [](std::function<void()> task) { task(); };
    engine.deviceListChanged();
    ASSERT_EQ(probes.load(), 0);

    // The program's way out: its dialogs closed, then the window and the holder with the device
    // manager go. The dialog going must not start the waiting probe meanwhile.
    holder.closeDialogs();
    murktest::pumpMessages(50);
    EXPECT_EQ(probes.load(), 0);
    window = nullptr;
    murktest::pumpMessages(50);
    EXPECT_EQ(probes.load(), 0);
}
