/*
 * Provides the application object that JUCE asks for through juce_CreateApplication().
 * initialise() opens one window on the user's settings file, and shutdown() destroys the window
 * and then saves the settings. The window only borrows that file, so appProperties has to outlive
 * it.
 */
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace qz::standalone
{
// The standalone program: one window holding the processor's face, running on the computer's
// own audio and MIDI devices. It starts without a sound card too.
class QZStandaloneApp : public juce::JUCEApplication
{
public:
    QZStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Murkhollow";
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return "Murkhollow"; }
    const juce::String getApplicationVersion() override { return MURK_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // The final false leaves the settings file owned by appProperties.
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(), juce::Colour(0xff1b1d1f), appProperties.getUserSettings(), false);
        window->setVisible(true);
    }

    void shutdown() override
    {
        // The window goes first, so that whatever it writes to the settings while closing is part
        // of the save.
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override { quit(); }

private:
    // Declared before window and therefore destroyed after it, which keeps the borrowed settings
    // pointer valid.
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace qz::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new qz::standalone::QZStandaloneApp(); }
