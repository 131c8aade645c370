// A host that instantiates and frees the plug-in over and over, several instances at once, each
// with many parameters changed: JUCE's LV2 client deletes the processor on the host's thread while
// its own message thread runs the parameter tree's timer, and no cycle may crash.
#include "Lv2Host.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace lv2host;

TEST(Lv2Teardown, InstancesMadeAndFreedOverAndOverWhileOthersRun)
{
    constexpr int threads = 5;
    constexpr int cyclesEach = 100;
    // The host's main thread role: instantiate and free, one at a time, as hosts do; the audio of
    // the instances alive at the time runs in parallel.
    std::mutex hostThread;
    std::atomic<int> cycles { 0 }, failures { 0 }, blocks { 0 };

    auto host = [&](int seed) {
        World w;
        if (w.plugin == nullptr)
        {
            failures++;
            return;
        }
        const auto all = parameters(w);
        if (all.size() < 200)
        {
            failures++;
            return;
        }
        std::mt19937 rng((unsigned) seed);
        UridMap urids;
        for (int cycle = 0; cycle < cyclesEach; ++cycle)
        {
            std::unique_ptr<Instance> instance;
            {
                const std::lock_guard<std::mutex> lock(hostThread);
                instance = std::make_unique<Instance>(w, urids);
            }
            if (!instance->valid())
            {
                failures++;
                return;
            }
            // Many parameters changed in every block, so that the parameter tree's timer (first
            // after 100 ms, then every 20 ms while values change) has values to flush whenever it
            // fires; the instance lives 100 to 160 ms, freed at a different moment each cycle.
            const auto born = std::chrono::steady_clock::now();
            const auto lifetime = std::chrono::milliseconds(100 + rng() % 60);
            bool first = true;
            while (std::chrono::steady_clock::now() - born < lifetime)
            {
                std::vector<std::pair<std::string, float>> changes;
                for (int k = 0; k < 24; ++k)
                {
                    const auto& p = all[rng() % all.size()];
                    if (p.uri.find("_type") == std::string::npos)
                        changes.emplace_back(p.uri, std::uniform_real_distribution<float>(p.minimum, p.maximum)(rng));
                }
                std::vector<MidiEvent> notes;
                if (first)
                    notes.push_back({ 0, { 0x90, uint8_t(48 + cycle % 24), 100 } });
                first = false;
                for (float s : instance->run(notes, changes))
                    if (!std::isfinite(s))
                        failures++;
                blocks++;
                std::this_thread::sleep_for(std::chrono::microseconds(2000));
            }
            {
                const std::lock_guard<std::mutex> lock(hostThread);
                instance.reset();
            }
            cycles++;
        }
    };

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back(host, 17 + t);
    for (auto& t : running)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cycles.load(), threads * cyclesEach);
    std::cout << cycles.load() << " cycles, " << blocks.load() << " blocks in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
}
