// The standalone program starts and keeps running on a machine without an audio device.
#include "support/TempHome.h"
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <cstdlib>

TEST(Standalone, StartsWithoutAnAudioDevice)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";
    // Made before the start, because the child takes its environment, with HOME in it, from this
    // process at that moment.
    murktest::TempHome home;
    juce::ChildProcess program;
    ASSERT_TRUE(program.start(juce::StringArray { MURK_STANDALONE_PATH }, juce::ChildProcess::wantStdErr));
    juce::Thread::sleep(3000);
    const bool running = program.isRunning();
    // Reading blocks until the program closes its end of the pipe, so the output is fetched only
    // once it has exited; on a running one the test would hang here.
    const auto output = running ? juce::String() : program.readAllProcessOutput();
    EXPECT_TRUE(running) << "exited early with code " << (int) program.getExitCode() << ": " << output;
    program.kill();
    EXPECT_TRUE(program.waitForProcessToFinish(5000));
}
