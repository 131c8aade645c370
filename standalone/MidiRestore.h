#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Restoring the MIDI devices of the last run, one device at a time. Each device is first opened on
// a probe thread of its own; only when that trial opening has returned is the device switched on
// for real. A device whose opening hangs is named in a note, the devices behind it wait, and the
// program can still quit. Plain data and standard types only: the platform is reached through the
// operations of `Host`, so the whole thing runs in tests with fake devices and a fake clock.
namespace qz::standalone::midi
{
struct Device
{
    std::string name;
    std::string identifier;
    bool operator==(const Device& other) const { return name == other.name && identifier == other.identifier; }
    bool empty() const { return name.empty() && identifier.empty(); }
};

// Stored as "auto" and "chosen" in the settings file.
enum class Choice
{
    automatic = 0, // every input present is switched on
    chosen = 1     // only the saved inputs are switched on
};

struct Item
{
    std::string name;
    std::string savedId;
    std::string currentId; // the present device it maps to: every platform call uses this one
    bool isOutput = false;
    bool isAuto = false;
};

// Keeps a trial-opened device open until its last copy goes; empty when the opening failed.
using Handle = std::shared_ptr<void>;

struct Host
{
    std::function<std::vector<Device>()> listInputs;
    std::function<std::vector<Device>()> listOutputs;
    std::function<Handle(const Item&)> openForProbe;              // on the probe thread
    std::function<void(std::function<void()>)> runProbe;          // empty: a detached thread per probe
    std::function<bool(const Item&, Handle&)> enableDevice;      // releases the handle on the way
    std::function<void(const std::string&)> setNote;
    std::function<double()> clockMs;                              // monotonic
};

// The note for devices that did not answer, with `waiting` items queued behind them; empty for none.
std::string noteText(const std::vector<std::string>& lateNames, size_t waiting);

// The note while the Audio/MIDI Settings wait for the device being opened (named `device`; empty
// when the opening is not this restore's) to answer.
std::string settingsWaitText(const std::string& device);

class Restorer
{
public:
    static constexpr double lateAfterMs = 1000.0;

    // Shared between the restorer and one probe thread.
    struct Probe
    {
        std::atomic<bool> done { false };
        Handle handle; // written by the thread before it sets done
    };

    explicit Restorer(Host operations);

    void start(Choice mode, const std::vector<Device>& savedInputs, const Device& savedOutputDevice);
    void startNext();
    void switchOn();
    void updateNote();
    void deviceListChanged();
    // The periodic poll while a probe exists; returns whether a probe exists afterwards.
    bool poll();
    // The user changed the inputs by hand: queued automatic items go, the note is rebuilt.
    void switchToChosen();
    // While held (the device settings dialog enumerates devices on the message thread), no probe
    // starts and a finished probe waits; release() carries on.
    void hold() { held = true; }
    void release();
    // The program is quitting (the device manager is about to close its devices): no probe starts
    // from now on, the queue goes, and a probe still opening its device finishes on its own
    // without the device being switched on.
    void stop();

    bool probing() const { return probe != nullptr; }
    // The item being probed; meaningful while probing().
    const Item& probed() const { return current; }
    const std::vector<Device>& unopenedInputs() const { return unopened; }
    const Device& unopenedOutput() const { return savedOutput; }
    const std::vector<std::string>& lateDevices() const { return lateNames; }
    size_t waiting() const { return queue.size(); }

    // Probe threads started and not yet finished, process-wide. A thread counts itself out only
    // after its last use of the device.
    static std::atomic<int>& outstanding();

    Host host;
    Choice choice = Choice::chosen;
    bool audioDeviceOpen = false;
    std::shared_ptr<Probe> probe;
    std::set<std::string> enabledIds;

private:
    void queueAutomatic(const Device& input);

    bool held = false;
    bool stopped = false;
    std::vector<Device> present;
    std::vector<Device> unopened;
    Device savedOutput;
    std::deque<Item> queue;
    Item current;
    bool late = false;
    double probeStartMs = 0.0;
    std::vector<std::string> lateNames;
};
} // namespace qz::standalone::midi
