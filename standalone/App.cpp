#include "App.h"
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qz::standalone
{
namespace
{
// SIGINT and SIGTERM become a quit request on the message thread, through a pipe that the
// message loop watches: the handler itself only writes one byte.
int signalPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void watchQuitSignals()
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback(signalPipe[0], [](int fd) {
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0)
        {
        }
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void stopWatchingQuitSignals()
{
    if (signalPipe[0] < 0)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback(signalPipe[0]);
}
} // namespace

App::App()
{
    settingsOptions.applicationName = "Murkhollow";
    settingsOptions.filenameSuffix = ".settings";
    settingsOptions.folderName = "~/.config";
    settingsOptions.osxLibrarySubFolder = "Application Support";
}

void App::initialise(const juce::String&)
{
    settings = std::make_unique<juce::PropertiesFile>(settingsOptions);
    auto holder = std::make_unique<PluginHolder>(settings.get());
    holder->muteInputValue = settings->getBoolValue("shouldMuteInput", true);

    juce::MemoryBlock state;
    if (holder->processor != nullptr && state.fromBase64Encoding(settings->getValue("filterState"))
        && state.getSize() > 0)
        holder->processor->setStateInformation(state.getData(), (int) state.getSize());

    watchQuitSignals();

    if (juce::Desktop::getInstance().getDisplays().displays.size() > 0)
    {
        mainWindow = nullptr;
        mainWindow = std::make_unique<FilterWindow>(getApplicationName(), std::move(holder));
        mainWindow->setVisible(true);
        if (auto* peer = mainWindow->getPeer())
            peer->performAnyPendingRepaintsNow();
        juce::Component::SafePointer<FilterWindow> weak(mainWindow.get());
        juce::Timer::callAfterDelay(10, [weak] {
            if (auto* window = weak.getComponent())
                window->pluginHolder->openDevices();
        });
    }
    else
    {
        headlessHolder = std::move(holder);
        headlessHolder->openDevices();
    }
}

void App::systemRequestedQuit()
{
    // Cancelling the settings dialog would let the MIDI restore carry on: it stops first.
    for (auto* holder : { headlessHolder.get(), mainWindow != nullptr ? mainWindow->pluginHolder.get() : nullptr })
        if (holder != nullptr)
        {
            holder->savePluginState();
            holder->stopMidiRestore();
        }

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay(100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void App::closeModals()
{
    // Dialogs and menus refer to the holder and its device manager: they go first.
    juce::PopupMenu::dismissAllActiveMenus();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    if (headlessHolder != nullptr)
        headlessHolder->closeDialogs();
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->closeDialogs();
}

void App::shutdown()
{
    stopWatchingQuitSignals();
    closeModals();
    headlessHolder = nullptr;
    mainWindow = nullptr;
    if (settings != nullptr)
        settings->saveIfNeeded();

    // A probe thread still inside a device's opening call may never return: end the process now
    // rather than wait for it or tear the framework down under it.
    if (midi::Restorer::outstanding().load() > 0)
        ::_exit(0);
}
} // namespace qz::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new qz::standalone::App(); }
