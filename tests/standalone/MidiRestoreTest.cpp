// Restoring the MIDI devices of the last run through fake devices and a fake clock: devices that
// answer at once, answer late, never answer or fail, in both restore modes.
#include "standalone/MidiRestore.h"
#include <gtest/gtest.h>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace qz::standalone::midi;

namespace
{
// Fake devices behind the restorer's platform operations. Probes run on real threads; a device
// named in `gates` does not answer until the test opens its gate (or the rig goes).
struct Rig
{
    // What the fake host lists. Tests change these lists before calling deviceListChanged() to
    // mimic devices being plugged in.
    std::vector<Device> inputs, outputs;
    std::set<std::string> failing;  // the trial opening returns nothing
    std::set<std::string> refusing; // switching on fails
    // A gate serves one probe, since a promise hands out its future only once. A null entry marks
    // a gate that is already open.
    std::map<std::string, std::shared_ptr<std::promise<void>>> gates;
    std::mutex mutex;
    std::vector<std::string> opened; // by current identifier, in order
    std::vector<std::string> enabled;
    std::vector<std::string> notes;
    // Probe threads now held at a gate. Such a thread still counts in Restorer::outstanding(), so
    // waitForProbes() compares the two numbers.
    std::atomic<int> blocked { 0 };
    // Milliseconds of the fake clock. Only run() moves it, so lateness depends on the number of
    // polls and not on real time.
    double now = 0.0;
    // Starts with an empty host, because the real one needs lambdas that capture this rig; the
    // constructor puts it in.
    Restorer restorer { Host {} };

    Rig()
    {
        Host h;
        h.listInputs = [this] { return inputs; };
        h.listOutputs = [this] { return outputs; };
        // Runs on a probe thread. The lock covers recording the opening and finding the gate, but
        // not the wait, so a hanging device does not keep the mutex from others.
        h.openForProbe = [this](const Item& item) -> Handle {
            std::shared_future<void> gate;
            {
                std::lock_guard<std::mutex> lock(mutex);
                opened.push_back(item.currentId);
                if (auto it = gates.find(item.currentId); it != gates.end())
                    gate = it->second->get_future().share();
            }
            if (gate.valid())
            {
                // Counted just before the wait, so that waitForProbes() can tell a held probe from
                // one that is still working.
                ++blocked;
                gate.wait();
                --blocked;
            }
            // Checked after the gate, so a device can be both late and failing.
            if (failing.count(item.currentId))
                return {};
            // The value does not matter: a non-null handle is what tells success from the empty
            // one above.
            return std::make_shared<int>(1);
        };
        // Expects the handle of a trial opening that worked and gives it up before the device is
        // switched on. A refusing device leaves no entry in enabled.
        h.enableDevice = [this](const Item& item, Handle& handle) {
            EXPECT_NE(handle, nullptr);
            handle.reset();
            if (refusing.count(item.currentId))
                return false;
            enabled.push_back(item.currentId);
            return true;
        };
        h.setNote = [this](const std::string& text) { notes.push_back(text); };
        h.clockMs = [this] { return now; };
        restorer.host = h;
    }

    // Probe threads reach the rig's members through the captured pointer, so every gate is opened
    // and every thread has to end before the members are destroyed.
    ~Rig()
    {
        // open() changes the mapped value but no key, so the loop over the map stays valid.
        for (auto& [id, gate] : gates)
            open(id);
        waitForProbes(0);
    }

    // Has to be called before the probe of that device starts, because the gate is looked up once,
    // on opening.
    void hang(const std::string& id) { gates[id] = std::make_shared<std::promise<void>>(); }

    void open(const std::string& id)
    {
        auto& gate = gates.at(id);
        if (gate == nullptr)
            return;
        // Taken before the gate opens, so that the loop below can see the count fall. With one
        // held probe it is 1, and the loop ends at 0 or after 2000 sleeps of 1 ms. Without this
        // wait, waitForProbes() could still count the freed thread as held and return too early.
        const int waiting = blocked.load();
        gate->set_value();
        // Keeps a second open(), such as the one from the destructor, from setting the same
        // promise twice, which would throw. The waiting thread has its own share of the future's
        // state.
        gate = nullptr;
        for (int i = 0; i < 2000 && waiting > 0 && blocked.load() >= waiting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Waits until every probe thread that is not held at a gate has finished.
    void waitForProbes(int stillBlocked = -1)
    {
        for (int i = 0; i < 2000; ++i)
        {
            // Read anew in each round, since a probe may still be on its way to its gate. With one
            // hanging device the counts go from 1 outstanding and 0 blocked, which waits, to 1 and
            // 1, which returns. An explicit 0, as in the destructor, accepts no held thread.
            const int target = stillBlocked >= 0 ? stillBlocked : blocked.load();
            if (Restorer::outstanding().load() == target)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "probe threads did not finish";
    }

    // Marks the audio device as open first, because a finished probe is not switched on before
    // that.
    void start(Choice mode, std::vector<Device> saved = {}, Device output = {})
    {
        restorer.audioDeviceOpen = true;
        restorer.start(mode, saved, output);
    }

    // Advances the fake clock in 20 ms polls, letting the probes that can answer do so first.
    void run(double ms)
    {
        // For example, run(200) makes ten polls and run(20) makes one.
        for (double t = 0; t < ms; t += 20)
        {
            // Waiting before each step means the next poll finds every answer that could be there,
            // so the results do not depend on how fast the threads run.
            waitForProbes();
            now += 20;
            restorer.poll();
        }
        // The last poll may have started another probe; its opening must be recorded before the
        // test looks.
        waitForProbes();
    }

    // The latest note, where an empty text means either that none was ever set or that the last
    // one was cleared.
    std::string note() const { return notes.empty() ? std::string() : notes.back(); }
};

// Name first, identifier second: both are strings, so the compiler does not catch a swap.
Device dev(const std::string& name, const std::string& id) { return { name, id }; }
} // namespace

// The wording depends on two counts: the late devices choose between "it" and "them", and the
// waiting ones choose between "waits" and "wait". With no late device there is no note, even if 3
// are waiting, and with 0 waiting the bracketed part is left out.
TEST(MidiNote, Wording)
{
    struct Case
    {
        std::vector<std::string> late;
        size_t waiting;
        std::string note;
    };
    const Case cases[] = {
        { {}, 3, "" },
        { { "Keys" }, 0, "MIDI device \"Keys\" did not answer, so it was skipped. Unplug it and plug back in, then restart the app." },
        { { "Keys" }, 1, "MIDI device \"Keys\" did not answer, so it was skipped (1 more waits behind). Unplug it and plug back in, then restart the app." },
        { { "Keys" }, 2, "MIDI device \"Keys\" did not answer, so it was skipped (2 more wait behind). Unplug it and plug back in, then restart the app." },
        { { "Keys", "Pads" }, 0, "MIDI devices \"Keys\", \"Pads\" did not answer, so they were skipped. Unplug them and plug back in, then restart the app." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(noteText(c.late, c.waiting), c.note);

    // The name goes into the text when it is known; an empty name gets a sentence of its own
    // instead of empty quotes.
    EXPECT_EQ(settingsWaitText("Keys"), "MIDI device \"Keys\" has not answered yet, so Audio/MIDI Settings will open "
                                        "once it answers. Unplug it if it does not.");
    EXPECT_EQ(settingsWaitText(""), "A MIDI device has not answered yet, so Audio/MIDI Settings will open once it "
                                    "answers. Unplug it if it does not.");
}

// Inputs are probed in list order, and each one that opens is also switched on, so both records
// must be equal.
TEST(MidiRestore, AutomaticModeSwitchesOnEveryInputOneAfterAnother)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1"), dev("Drums", "d1") };
    rig.start(Choice::automatic);
    rig.run(200);
    EXPECT_EQ(rig.opened, (std::vector<std::string> { "k1", "p1", "d1" }));
    EXPECT_EQ(rig.enabled, rig.opened);
    EXPECT_EQ(rig.restorer.enabledIds, (std::set<std::string> { "k1", "p1", "d1" }));
    EXPECT_FALSE(rig.restorer.probing());
    EXPECT_TRUE(rig.restorer.unopenedInputs().empty());
    EXPECT_EQ(rig.note(), "");
}

TEST(MidiRestore, ChosenModeMapsSavedInputsToPresentOnes)
{
    struct Case
    {
        const char* what;
        std::vector<Device> present, saved;
        std::vector<std::string> enabled;
        std::vector<Device> unopened;
    };
    // The identifier is tried first, then the name, and the first device with that name wins. In
    // the fifth case the saved Pads/p1 meets Pads/x and Other/p1, and p1 is opened although its
    // name differs.
    const Case cases[] = {
        { "present under its identifier", { dev("Keys", "k1"), dev("Pads", "p1") }, { dev("Pads", "p1") }, { "p1" }, {} },
        { "absent: not probed, kept", { dev("Keys", "k1") }, { dev("Pads", "p1") }, {}, { dev("Pads", "p1") } },
        { "identifier changed, name found", { dev("Pads", "p2") }, { dev("Pads", "p1") }, { "p2" }, {} },
        { "same name twice: the first", { dev("Pads", "x"), dev("Pads", "y") }, { dev("Pads", "p1") }, { "x" }, {} },
        { "identifier beats name", { dev("Pads", "x"), dev("Other", "p1") }, { dev("Pads", "p1") }, { "p1" }, {} },
        { "saved order, not list order", { dev("A", "a"), dev("B", "b") }, { dev("B", "b"), dev("A", "a") }, { "b", "a" }, {} },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.inputs = c.present;
        rig.start(Choice::chosen, c.saved);
        rig.run(200);
        EXPECT_EQ(rig.enabled, c.enabled) << c.what;
        // Comparing the opened devices too shows that no other device was touched, not even for a
        // trial.
        EXPECT_EQ(rig.opened, c.enabled) << c.what;
        // A saved device that is absent comes back exactly as saved, so it can be stored again.
        EXPECT_EQ(rig.restorer.unopenedInputs(), c.unopened) << c.what;
        EXPECT_EQ(rig.note(), "") << c.what;
    }
}

TEST(MidiRestore, ALateDeviceIsNamedAndTheQueueWaitsUntilItAnswers)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1"), dev("Drums", "d1") };
    rig.hang("k1");
    rig.start(Choice::automatic);
    // The probe starts at clock 0, so this ends at exactly 1000 ms, which is not late yet. The 40
    // ms below reach 1040 and cross the limit.
    rig.run(1000);
    EXPECT_EQ(rig.note(), "") << "not late before one second";
    rig.run(40);
    EXPECT_EQ(rig.note(), "MIDI device \"Keys\" did not answer, so it was skipped (2 more wait behind). "
                          "Unplug it and plug back in, then restart the app.");
    // Twenty more polls with the probe still late must neither start another device nor repeat the
    // note.
    rig.run(400);
    EXPECT_EQ(rig.opened, (std::vector<std::string> { "k1" })) << "the devices behind it wait";
    EXPECT_EQ(rig.notes.size(), 1u) << "the note is built once when the probe turns late";

    rig.open("k1"); // answers after about 1.5 s
    rig.run(200);
    EXPECT_EQ(rig.note(), "");
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1", "p1", "d1" }));
}

// Keys is first in the queue and gets through; Pads hangs with nothing behind it, so its note has
// no bracketed part.
TEST(MidiRestore, ADeviceThatNeverAnswersBlocksTheQueueAndStaysOutstanding)
{
    // The count is shared by all restorers in the process, so the test compares with its value at
    // the start.
    const int before = Restorer::outstanding().load();
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1") };
    rig.hang("p1");
    rig.start(Choice::chosen, { dev("Keys", "k1"), dev("Pads", "p1") });
    rig.run(3000);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1" }));
    EXPECT_EQ(rig.note(), "MIDI device \"Pads\" did not answer, so it was skipped. Unplug it and plug back in, "
                          "then restart the app.");
    EXPECT_EQ(Restorer::outstanding().load(), before + 1) << "what the program's exit looks at";
    // An input that has not answered still belongs to the saved choice and must not get lost.
    EXPECT_EQ(rig.restorer.unopenedInputs(), (std::vector<Device> { dev("Pads", "p1") }));
}

TEST(MidiRestore, AFinishedProbeWaitsForTheAudioDevice)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1") };
    // Calls the restorer directly, because the rig's start() would mark the audio device as open.
    rig.restorer.start(Choice::automatic, {}, {});
    rig.run(200);
    EXPECT_TRUE(rig.enabled.empty());
    // The probe's thread is done by now, but the probe counts as running until its result has been
    // used.
    EXPECT_TRUE(rig.restorer.probing());
    rig.restorer.audioDeviceOpen = true;
    // A single poll is enough to use the result that was kept.
    rig.run(20);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1" }));
}

// Fails in two places: k1 at the trial opening, p1 and o1 only when they are switched on. All
// three stay listed as unopened, and the queue goes on to d1 in spite of them.
TEST(MidiRestore, FailedOpeningsAndRefusedSwitchingKeepTheSavedDevices)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1"), dev("Drums", "d1") };
    rig.outputs = { dev("Synth", "o1") };
    rig.failing = { "k1" };
    rig.refusing = { "p1", "o1" };
    rig.start(Choice::chosen, { dev("Keys", "k1"), dev("Pads", "p1"), dev("Drums", "d1") }, dev("Synth", "o1"));
    rig.run(200);
    EXPECT_EQ(rig.opened, (std::vector<std::string> { "k1", "p1", "d1", "o1" })) << "the output after the inputs";
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "d1" }));
    EXPECT_EQ(rig.restorer.unopenedInputs(), (std::vector<Device> { dev("Keys", "k1"), dev("Pads", "p1") }));
    EXPECT_EQ(rig.restorer.unopenedOutput(), dev("Synth", "o1"));
    EXPECT_EQ(rig.note(), "") << "failures show no note";
}

TEST(MidiRestore, TheSavedOutputBecomesTheDefaultWhenPresent)
{
    struct Case
    {
        std::vector<Device> outputs;
        std::vector<std::string> enabled;
        Device left;
    };
    // The output is matched like an input: by identifier, then by name, as o9 shows. If neither is
    // present, it is not enabled and stays in unopenedOutput().
    const Case cases[] = {
        { { dev("Synth", "o1") }, { "k1", "o1" }, {} },
        { { dev("Synth", "o9") }, { "k1", "o9" }, {} },
        { {}, { "k1" }, dev("Synth", "o1") },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.inputs = { dev("Keys", "k1") };
        rig.outputs = c.outputs;
        rig.start(Choice::automatic, {}, dev("Synth", "o1"));
        rig.run(200);
        EXPECT_EQ(rig.enabled, c.enabled);
        EXPECT_EQ(rig.restorer.unopenedOutput(), c.left);
    }
}

TEST(MidiRestore, AutomaticModeTakesNewInputsOnce)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1") };
    rig.hang("k1");
    rig.start(Choice::automatic);
    // Two polls with k1 held at its gate, so the list changes below meet a busy restorer.
    rig.run(40);
    // Plugged in while the first is still being probed: queued once, the probed one not again.
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1") };
    rig.restorer.deviceListChanged();
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1"), dev("Drums", "d1") };
    rig.restorer.deviceListChanged();
    rig.restorer.deviceListChanged();
    rig.open("k1");
    rig.run(200);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1", "p1", "d1" }));

    // Idle again: a new input starts a probe by itself.
    rig.inputs.push_back(dev("Pipe", "q1"));
    rig.restorer.deviceListChanged();
    rig.run(100);
    EXPECT_EQ(rig.enabled.back(), "q1");
    // Four openings for four devices: the repeated list changes did not queue any device twice.
    EXPECT_EQ(rig.opened.size(), 4u);
}

TEST(MidiRestore, ChosenModeIgnoresNewInputs)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1") };
    rig.start(Choice::chosen, { dev("Keys", "k1") });
    rig.run(100);
    rig.inputs.push_back(dev("Pads", "p1"));
    rig.restorer.deviceListChanged();
    rig.run(100);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1" }));
}

// Behind k1 wait the input p1 and the output o1. Switching drops p1, which only automatic mode had
// queued, but keeps the saved output, so the count in the note falls from 2 to 1.
TEST(MidiRestore, SwitchingToChosenDropsAutomaticItems)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1") };
    rig.outputs = { dev("Synth", "o1") };
    rig.hang("k1");
    rig.start(Choice::automatic, {}, dev("Synth", "o1"));
    rig.run(1100);
    EXPECT_NE(rig.note().find("(2 more wait behind)"), std::string::npos);
    // The note must be rebuilt by this call itself, as no poll comes before the next check.
    rig.restorer.switchToChosen();
    EXPECT_EQ(rig.note(), "MIDI device \"Keys\" did not answer, so it was skipped (1 more waits behind). "
                          "Unplug it and plug back in, then restart the app.");
    rig.open("k1");
    rig.run(200);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "o1" })) << "the probe in flight is not switched on";
    EXPECT_EQ(rig.restorer.choice, Choice::chosen);
}

TEST(MidiRestore, HeldRestoreStartsNoProbeUntilReleased)
{
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1") };
    // Held before the start, so even the first probe, which start() would otherwise begin, has to
    // wait.
    rig.restorer.hold();
    rig.start(Choice::automatic);
    rig.run(100);
    EXPECT_TRUE(rig.opened.empty());
    rig.restorer.release();
    rig.run(100);
    EXPECT_EQ(rig.enabled, (std::vector<std::string> { "k1", "p1" }));
}

TEST(MidiRestore, AStoppedRestoreStartsNoProbe)
{
    // The program is quitting: nothing that would start a probe afterwards (the settings dialog
    // releasing its hold, a device plugged in, the poll) starts one, and the probe in flight is
    // not switched on when it answers.
    Rig rig;
    rig.inputs = { dev("Keys", "k1"), dev("Pads", "p1") };
    rig.hang("k1");
    rig.start(Choice::automatic);
    rig.run(40);
    // The hold is taken before the stop and released after it, as when a settings dialog closes
    // while the program quits.
    rig.restorer.hold();
    rig.restorer.stop();
    rig.restorer.release();
    rig.inputs.push_back(dev("Drums", "d1"));
    rig.restorer.deviceListChanged();
    rig.restorer.startNext();
    rig.open("k1");
    rig.run(200);
    EXPECT_EQ(rig.opened, (std::vector<std::string> { "k1" }));
    EXPECT_TRUE(rig.enabled.empty());
    EXPECT_FALSE(rig.restorer.probing());
    // Stopping also empties the queue: p1 was waiting when it came, and d1 must not join
    // afterwards.
    EXPECT_EQ(rig.restorer.waiting(), 0u);
}

// Uses a host of its own, because a rig opens its gates before its restorer goes, and here the
// restorer has to go first.
TEST(MidiRestore, AProbeCountsItselfOutOnlyAfterItsLastUseOfTheDevice)
{
    // The restorer goes while the opening hangs: the probe thread then holds the last share of
    // the device and closes it itself, and only after that does the count fall.
    const int before = Restorer::outstanding().load();
    std::promise<void> gate;
    auto answered = gate.get_future().share();
    std::atomic<int> countWhenClosed { -1 };
    {
        Host h;
        h.listInputs = [] { return std::vector<Device> { dev("Keys", "k1") }; };
        h.openForProbe = [&](const Item&) -> Handle {
            answered.wait();
            // The deleter runs when the last share of the handle goes. It sleeps 20 ms before
            // reading the count, so that a count lowered too early would show as before instead of
            // before + 1.
            return Handle(new int(1), [&](int* p) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                countWhenClosed = Restorer::outstanding().load();
                delete p;
            });
        };
        h.clockMs = [] { return 0.0; };
        Restorer restorer(h);
        restorer.start(Choice::automatic, {}, {});
        // The count must already have risen when start() returns, whether or not the new thread
        // has run yet.
        EXPECT_EQ(Restorer::outstanding().load(), before + 1);
    }
    gate.set_value();
    // Also keeps the locals that the thread uses by reference alive until it has counted itself
    // out, for about two seconds at least.
    for (int i = 0; i < 2000 && Restorer::outstanding().load() != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Restorer::outstanding().load(), before);
    EXPECT_EQ(countWhenClosed.load(), before + 1);
}
