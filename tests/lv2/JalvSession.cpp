/*
 * Brings up an X server, a JACK server and then the plug-in host, each step needing the one
 * before. The first step that fails leaves its reason in `failure` and ends the constructor, so
 * callers check that text before using the window.
 */
#include "JalvSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace murktest
{
JalvSession::JalvSession(const std::string& name, const std::vector<std::string>& hostArgs)
    : logFolder(testing::TempDir() + name + "-" + std::to_string(getpid())), x(std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", true)
{
    // The folder must exist before the servers and the host open their logs in it.
    mkdir(logFolder.c_str(), 0755);
    if (x.display.empty())
    {
        failure = "Xvfb did not start";
        return;
    }
    x.parkPointer();
    jack = std::make_unique<OwnJackServer>(logFolder + "/jackd.log");
    if (!jack->ready)
    {
        failure = "jackd did not answer:\n" + readText(logFolder + "/jackd.log");
        return;
    }
    hostLog = logFolder + "/jalv.log";
    std::vector<std::string> args { "jalv.gtk3" };
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    args.push_back(MURK_LV2_URI);
    std::string bundles = MURK_LV2_BUNDLE;
    // LV2_PATH names folders that contain bundles, so the last path component is cut: /a/b.lv2
    // becomes /a.
    bundles = bundles.substr(0, bundles.find_last_of('/'));
    host.pid = spawnProgram(args,
                            { "DISPLAY=" + x.display, "LV2_PATH=" + bundles, "JACK_DEFAULT_SERVER=" + jack->name,
                              "JACK_NO_START_SERVER=1",
                              // GTK's accessibility bridge and settings store want a session bus,
                              // which a test machine may not have.
                              "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory" },
                            hostLog);
    if (host.pid <= 0)
    {
        failure = "jalv.gtk3 did not start";
        return;
    }
    // Passes the host's pid along with the 40 second limit.
    window = waitForWindow(x.display, "Murkhollow", 40.0, host.pid);
    if (window.id == 0)
        failure = "no window came:\n" + readText(hostLog);
}
} // namespace murktest
