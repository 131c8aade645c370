/*
 * Works through a queue of MIDI devices with at most one probe current at a time. start() fills
 * the queue, startNext() hands the front item to a probe thread, and the caller's repeated poll()
 * sees the result, switches the device on and starts the next. The probe thread shares only the
 * Probe and the outstanding count with the rest; the other fields have no lock, so the methods
 * must be called from one thread.
 */
#include "MidiRestore.h"
#include <algorithm>
#include <thread>

namespace qz::standalone::midi
{
namespace
{
// Identifiers are tried over the whole list before names, so an exact match late in the list beats
// an earlier device of the same name. The name catches a device whose identifier has changed. The
// result points into the list and lasts no longer than it does.
const Device* findDevice(const std::vector<Device>& list, const Device& wanted)
{
    for (const auto& d : list)
        if (d.identifier == wanted.identifier)
            return &d;
    for (const auto& d : list)
        if (d.name == wanted.name)
            return &d;
    return nullptr;
}
} // namespace

// One late device "A" with 2 waiting gives: MIDI device "A" did not answer, so it was skipped (2
// more wait behind), followed by the advice to replug it.
std::string noteText(const std::vector<std::string>& lateNames, size_t waiting)
{
    if (lateNames.empty())
        return {};
    const bool one = lateNames.size() == 1;
    std::string note = "MIDI ";
    note += one ? "device " : "devices ";
    for (size_t i = 0; i < lateNames.size(); ++i)
    {
        if (i > 0)
            note += ", ";
        note += "\"" + lateNames[i] + "\"";
    }
    note += " did not answer, so ";
    note += one ? "it was" : "they were";
    note += " skipped";
    if (waiting > 0)
        note += " (" + std::to_string(waiting) + " more " + (waiting == 1 ? "waits" : "wait") + " behind)";
    note += ". Unplug ";
    note += one ? "it" : "them";
    note += " and plug back in, then restart the app.";
    return note;
}

std::string settingsWaitText(const std::string& device)
{
    const std::string who = device.empty() ? "A MIDI device" : "MIDI device \"" + device + "\"";
    return who + " has not answered yet, so Audio/MIDI Settings will open once it answers. Unplug it if it "
                 "does not.";
}

std::atomic<int>& Restorer::outstanding()
{
    static std::atomic<int> count { 0 };
    return count;
}

Restorer::Restorer(Host operations) : host(std::move(operations)) {}

void Restorer::start(Choice mode, const std::vector<Device>& savedInputs, const Device& savedOutputDevice)
{
    choice = mode;
    savedOutput = savedOutputDevice;
    present = host.listInputs ? host.listInputs() : std::vector<Device> {};

    if (choice == Choice::chosen)
    {
        // Every saved input starts as unopened and leaves the list when it is switched on, so one
        // that is absent or fails stays listed.
        unopened = savedInputs;
        for (const auto& saved : savedInputs)
            if (const auto* found = findDevice(present, saved))
                queue.push_back({ saved.name, saved.identifier, found->identifier, false, false });
    }
    else
    {
        for (const auto& input : present)
            queueAutomatic(input);
    }

    if (!savedOutput.empty())
    {
        const auto outputs = host.listOutputs ? host.listOutputs() : std::vector<Device> {};
        if (const auto* found = findDevice(outputs, savedOutput))
            queue.push_back({ savedOutput.name, savedOutput.identifier, found->identifier, true, false });
    }

    startNext();
}

void Restorer::queueAutomatic(const Device& input)
{
    queue.push_back({ input.name, input.identifier, input.identifier, false, true });
}

void Restorer::startNext()
{
    if (queue.empty())
    {
        probe.reset();
        return;
    }
    if (held || stopped)
        return;
    current = queue.front();
    queue.pop_front();
    probe = std::make_shared<Probe>();
    late = false;
    // Without a clock this stays 0, and poll() never marks a probe late.
    probeStartMs = host.clockMs ? host.clockMs() : 0.0;

    // Counted before the thread starts, so the count cannot read zero while a probe is about to
    // run.
    outstanding().fetch_add(1);
    // The task keeps its own shares and never touches the restorer, which may be gone when the
    // opening finally returns. It drops every share before it counts itself out, so that a count of
    // zero means no probe thread uses a device any more.
    auto task = [shared = probe, item = current, open = host.openForProbe]() mutable {
        {
            Handle opened = open ? open(item) : Handle {};
            shared->handle = std::move(opened);
        }
        // Pairs with the acquire load in poll(): once done reads true, the handle written above is
        // visible there.
        shared->done.store(true, std::memory_order_release);
        shared.reset();
        open = nullptr;
        outstanding().fetch_sub(1);
    };
    if (host.runProbe)
        host.runProbe(std::move(task));
    else
        std::thread(std::move(task)).detach();
}

void Restorer::switchOn()
{
    if (probe == nullptr)
        return;
    // An automatic item whose probe was under way when the user switched to chosen inputs is not
    // switched on, nor is one whose trial opening failed.
    const bool skip = (current.isAuto && choice == Choice::chosen) || probe->handle == nullptr;
    if (!skip && host.enableDevice && host.enableDevice(current, probe->handle))
    {
        if (current.isOutput)
            savedOutput = {};
        else
        {
            enabledIds.insert(current.currentId);
            // unopened holds devices as they were saved, so the saved identifier is compared, not
            // the present one.
            const Device saved { current.name, current.savedId };
            unopened.erase(std::remove(unopened.begin(), unopened.end(), saved), unopened.end());
        }
    }
    probe->handle.reset();
    probe.reset();
}

void Restorer::updateNote()
{
    if (host.setNote)
        host.setNote(noteText(lateNames, queue.size()));
}

bool Restorer::poll()
{
    if (probe == nullptr || stopped)
        return false;

    if (probe->done.load(std::memory_order_acquire))
    {
        // The finished probe is kept until the audio device is open; true tells the caller to go
        // on polling.
        if (!audioDeviceOpen)
            return true;
        const bool wasLate = late;
        switchOn();
        if (wasLate)
        {
            // This uses current, so it has to come before startNext() replaces it.
            lateNames.erase(std::remove(lateNames.begin(), lateNames.end(), current.name), lateNames.end());
            updateNote();
        }
        startNext();
    }
    else if (!late && host.clockMs && host.clockMs() - probeStartMs > lateAfterMs)
    {
        // Being late changes only the note: the probe is still awaited and its device is switched
        // on if it answers. Exactly 1000 ms is not late yet, and a name already listed is not
        // added twice.
        late = true;
        if (std::find(lateNames.begin(), lateNames.end(), current.name) == lateNames.end())
            lateNames.push_back(current.name);
        updateNote();
    }
    return probe != nullptr;
}

void Restorer::deviceListChanged()
{
    if (stopped)
        return;
    auto inputs = host.listInputs ? host.listInputs() : std::vector<Device> {};
    if (choice == Choice::automatic)
    {
        for (const auto& input : inputs)
        {
            // Compared with the previous list, so a device seen as gone and then plugged in again
            // counts as new and is queued again.
            const bool known = std::any_of(present.begin(), present.end(),
                                           [&](const Device& d) { return d.identifier == input.identifier; });
            if (known)
                continue;
            const bool beingProbed = probe != nullptr && !current.isOutput && current.currentId == input.identifier;
            const bool queued = std::any_of(queue.begin(), queue.end(), [&](const Item& i) {
                return !i.isOutput && i.currentId == input.identifier;
            });
            if (!beingProbed && !queued)
                queueAutomatic(input);
        }
    }
    present = std::move(inputs);
    if (probe == nullptr)
        startNext();
}

void Restorer::switchToChosen()
{
    choice = Choice::chosen;
    // A probe already running is left alone; switchOn() drops its automatic item when it finishes.
    queue.erase(std::remove_if(queue.begin(), queue.end(), [](const Item& i) { return i.isAuto; }), queue.end());
    updateNote();
}

void Restorer::release()
{
    held = false;
    if (probe == nullptr)
        startNext();
}

void Restorer::stop()
{
    // Nothing in this class clears the flag again, so a stopped restorer starts no further probe.
    stopped = true;
    queue.clear();
    // A probe still opening its device keeps its own share and closes what it opened itself.
    probe.reset();
}
} // namespace qz::standalone::midi
