#pragma once
#include "MainWindow.h"

namespace qz::standalone
{
// The standalone program: owns the settings file, makes the holder and restores the saved state,
// shows the window and opens the devices once it is on screen; on exit the window and the holder
// save what they keep and the settings file is written. SIGINT and SIGTERM quit the same way.
class App : public juce::JUCEApplication
{
public:
    App();

    const juce::String getApplicationName() override { return "Murkhollow"; }
    const juce::String getApplicationVersion() override { return MURK_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;

    juce::PropertiesFile::Options settingsOptions;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<FilterWindow> mainWindow;
    std::unique_ptr<PluginHolder> headlessHolder;

private:
    void closeModals();
};
} // namespace qz::standalone
