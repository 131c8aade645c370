// The plug-in holder in this test program: on a real ALSA device (a private configuration whose
// default device plays into a file), its settings, and the state files the user picks.
#include "StandaloneSupport.h"
#include "standalone/PluginHolder.h"
#include "support/MessagePump.h"
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <future>
#include <sys/stat.h>

using qz::standalone::PluginHolder;

namespace
{
class Holder : public ::testing::Test
{
protected:
    // alsa-lib reads its configuration once per process, so one home with the private
    // configuration serves the whole suite.
    static void SetUpTestSuite()
    {
        home = std::make_unique<murktest::TempHome>();
        played = home->folder().getChildFile("played.raw");
        standalonetest::writePrivateAlsaConfig(home->folder(), played);
    }
    static void TearDownTestSuite() { home = nullptr; }

    void SetUp() override
    {
        settingsFile = home->folder().getNonexistentChildFile("holder", ".settings");
        settings = std::make_unique<juce::PropertiesFile>(settingsFile, juce::PropertiesFile::Options());
    }

    static float glide(PluginHolder& holder)
    {
        auto* p = holder.processor->getParameters()[0];
        for (auto* q : holder.processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(q); withId && withId->paramID == "glide")
                p = q;
        return p->getValue();
    }
    static void setGlide(PluginHolder& holder, float v)
    {
        for (auto* q : holder.processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(q); withId && withId->paramID == "glide")
                q->setValueNotifyingHost(v);
    }

    static inline std::unique_ptr<murktest::TempHome> home;
    static inline juce::File played;
    juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings;
};
} // namespace

TEST_F(Holder, PlaysANoteOnTheDeviceAndSavesTheDeviceSetup)
{
    auto holder = std::make_unique<PluginHolder>(settings.get());
    holder->openDevices();
    ASSERT_TRUE(murktest::pumpUntil([&] { return played.getSize() > 20000; }, 5000))
        << "the default device did not run; note: " << holder->midiNote.toString();
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 0) << "a synth takes no audio input";
    EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ(device->getCurrentBitDepth(), 32);
    EXPECT_EQ(holder->midiNote.toString(), "");

    murktest::pumpMessages(300);
    const auto before = played.getSize();
    // The player takes MIDI exactly as it takes a device's.
    auto& collector = holder->player.getMidiMessageCollector();
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    collector.addMessageToQueue(juce::MidiMessage::noteOn(1, 57, 0.9f).withTimeStamp(now));
    murktest::pumpMessages(600);
    collector.addMessageToQueue(
        juce::MidiMessage::noteOff(1, 57).withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
    murktest::pumpMessages(100);
    holder = nullptr; // closes the device; the reader takes the rest of the stream

    EXPECT_LT(standalonetest::peakOfRawFloats(played, 0, before), 1.0e-6f) << "only silence before the note";
    const float peak = standalonetest::peakOfRawFloats(played, before);
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 4.0f);

    // Left in the settings: the device setup, the restore mode and the mute setting.
    EXPECT_NE(settings->getXmlValue("audioSetup"), nullptr);
    EXPECT_EQ(settings->getValue("qzMidiInputs"), "auto");
    EXPECT_TRUE(settings->containsKey("shouldMuteInput"));
    played.deleteFile();
}

TEST_F(Holder, SavedMidiSetupNeverReachesTheDeviceManagerAndIsWrittenBack)
{
    // Saved inputs that are not here stay saved, with the mode they implied.
    settings->setValue("audioSetup", "<DEVICESETUP defaultMidiOutput=\"Synth\" defaultMidiOutputDevice=\"o1\">"
                                     "<MIDIINPUT name=\"Keys\" identifier=\"k1\"/></DEVICESETUP>");
    settings->setValue("qzMidiInputs", "Chosen"); // not a mode: letter case counts
    {
        PluginHolder holder(settings.get());
        holder.openDevices();
        EXPECT_EQ(holder.midiRestorer->engine.choice, qz::standalone::midi::Choice::chosen)
            << "a saved input implies the chosen mode";
        EXPECT_FALSE(holder.deviceManager.isMidiInputDeviceEnabled("k1"));
    }
    auto xml = settings->getXmlValue("audioSetup");
    ASSERT_NE(xml, nullptr);
    auto* input = xml->getChildByName("MIDIINPUT");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getStringAttribute("identifier"), "k1");
    EXPECT_EQ(input->getStringAttribute("name"), "Keys");
    EXPECT_EQ(xml->getStringAttribute("defaultMidiOutputDevice"), "o1");
    EXPECT_EQ(xml->getStringAttribute("defaultMidiOutput"), "Synth");
    EXPECT_EQ(settings->getValue("qzMidiInputs"), "chosen");
    played.deleteFile();
}

TEST_F(Holder, LeavesTheDeviceSettingsAloneWhenTheDevicesWereNeverOpened)
{
    settings->setValue("audioSetup", "<DEVICESETUP audioOutputDeviceName=\"x\"/>");
    settings->setValue("shouldMuteInput", false);
    settings->setValue("qzMidiInputs", "chosen");
    {
        PluginHolder holder(settings.get());
        holder.savePluginState();
    }
    EXPECT_EQ(settings->getValue("audioSetup").removeCharacters("\r\n "), "<DEVICESETUPaudioOutputDeviceName=\"x\"/>");
    EXPECT_FALSE(settings->getBoolValue("shouldMuteInput", true));
    EXPECT_EQ(settings->getValue("qzMidiInputs"), "chosen");
    EXPECT_TRUE(settings->getValue("filterState").isNotEmpty());
}

TEST_F(Holder, StateFilesRoundTripAndOddFilesAreRefused)
{
    PluginHolder holder(settings.get());
    const auto dir = home->folder().getChildFile("states");
    dir.createDirectory();

    setGlide(holder, 0.75f);
    const auto good = dir.getChildFile("mine.state");
    ASSERT_TRUE(holder.writeStateFile(good));
    setGlide(holder, 0.1f);
    EXPECT_EQ(holder.readStateFile(good), PluginHolder::LoadResult::loaded);
    EXPECT_NEAR(glide(holder), 0.75f, 1e-4f);

    const auto fifo = dir.getChildFile("pipe");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto big = dir.getChildFile("big");
    {
        juce::FileOutputStream out(big);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(PluginHolder::maxStateFileBytes);
        out.writeByte(1);
    }
    dir.getChildFile("noise").replaceWithText("this is no state block");
    dir.getChildFile("empty").create();
    dir.getChildFile("other.xml").replaceWithText("<PRESET a=\"1\"/>");

    struct Case
    {
        juce::File file;
        PluginHolder::LoadResult expected;
    };
    const Case cases[] = {
        { dir.getChildFile("missing"), PluginHolder::LoadResult::unreadable },
        { dir, PluginHolder::LoadResult::unreadable },
        { fifo, PluginHolder::LoadResult::unreadable },
        { juce::File("/dev/zero"), PluginHolder::LoadResult::unreadable },
        { big, PluginHolder::LoadResult::unreadable },
        { dir.getChildFile("noise"), PluginHolder::LoadResult::notAState },
        { dir.getChildFile("empty"), PluginHolder::LoadResult::notAState },
        { dir.getChildFile("other.xml"), PluginHolder::LoadResult::notAState },
    };
    for (const auto& c : cases)
    {
        // Reading a FIFO would wait for a writer for ever: the answer must come at once.
        auto result = std::async(std::launch::async, [&] { return holder.readStateFile(c.file); });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.file.getFullPathName();
        EXPECT_EQ(result.get(), c.expected) << c.file.getFullPathName();
        EXPECT_NEAR(glide(holder), 0.75f, 1e-4f) << "unchanged after " << c.file.getFullPathName();
    }

    // Saving never replaces a folder, a FIFO or a device, and a write that cannot happen says so.
    EXPECT_FALSE(holder.writeStateFile(dir));
    EXPECT_FALSE(holder.writeStateFile(fifo));
    struct stat st {};
    ASSERT_EQ(::stat(fifo.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(holder.writeStateFile(dir.getChildFile("no/such/folder/x.state")));
    // A save replaces the whole file.
    ASSERT_TRUE(holder.writeStateFile(big));
    EXPECT_LT(big.getSize(), PluginHolder::maxStateFileBytes);
    EXPECT_EQ(holder.readStateFile(big), PluginHolder::LoadResult::loaded);
}

TEST_F(Holder, StateFileChooserStartsAtTheLastFile)
{
    PluginHolder holder(settings.get());
    EXPECT_EQ(holder.getLastFile(), juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    settings->setValue("lastStateFile", "/tmp/some.state");
    EXPECT_EQ(holder.getLastFile(), juce::File("/tmp/some.state"));
    PluginHolder without(nullptr);
    EXPECT_EQ(without.getLastFile(), juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
    without.savePluginState(); // no settings: nothing to do, no crash
}

TEST_F(Holder, ChangingTheInputsByHandInAutomaticModeStoresChosen)
{
    PluginHolder holder(settings.get());
    holder.openDevices();
    ASSERT_NE(holder.midiRestorer, nullptr);
    auto& engine = holder.midiRestorer->engine;
    ASSERT_EQ(engine.choice, qz::standalone::midi::Choice::automatic);
    // What the user sees in the dialog: one input present, switched on by the restore and not
    // by the device manager any more (the user unchecked it).
    engine.host.listInputs = [] { return std::vector<qz::standalone::midi::Device> { { "Keys", "k1" } }; };
    engine.enabledIds = { "k1" };
    holder.midiInputsMayHaveChanged();
    EXPECT_EQ(engine.choice, qz::standalone::midi::Choice::chosen);
    EXPECT_EQ(settings->getValue("qzMidiInputs"), "chosen");
    played.deleteFile();
}

TEST_F(Holder, NoProbeStartsWhileTheSettingsDialogIsOpen)
{
    PluginHolder holder(settings.get());
    holder.openDevices();
    holder.showAudioSettingsDialog();
    ASSERT_TRUE(murktest::pumpUntil([&] { return holder.settingsDialogShowing(); }, 2000));

    // The dialog lists the devices: a newly plugged input is queued but not probed meanwhile.
    auto& engine = holder.midiRestorer->engine;
    std::vector<std::string> opened;
    engine.host.listInputs = [] { return std::vector<qz::standalone::midi::Device> { { "Keys", "k1" } }; };
    engine.host.openForProbe = [&](const qz::standalone::midi::Item& item) {
        opened.push_back(item.currentId);
        return qz::standalone::midi::Handle {};
    };
    engine.host.runProbe = [](std::function<void()> task) { task(); };
    engine.deviceListChanged();
    EXPECT_TRUE(opened.empty());

    // Escape closes the dialog, and the restore goes on.
    auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    ASSERT_NE(dialog, nullptr);
    static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(murktest::pumpUntil([&] { return !holder.settingsDialogShowing(); }, 2000));
    EXPECT_EQ(opened, (std::vector<std::string> { "k1" }));
    played.deleteFile();
}
