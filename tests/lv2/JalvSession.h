#pragma once
// jalv.gtk3 with the built bundle, as the LV2 real-host checks run it: on an X server and a JACK
// server (dummy driver, private name) of the check's own, with its output in a log file. Nothing of
// JUCE here.
#include "support/HostProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace murktest
{
struct JalvSession
{
    // Starts the servers and the host with `hostArgs` (before the plug-in's URI) and waits for its
    // window; `failure` says what did not come.
    JalvSession(const std::string& name, const std::vector<std::string>& hostArgs);

    static constexpr int screenWidth = 1600, screenHeight = 1000;

    std::string logFolder;
    OwnXServer x;
    std::unique_ptr<OwnJackServer> jack;
    std::string hostLog;
    ProgramGuard host;
    WindowSpot window;
    std::string failure;
};
} // namespace murktest
