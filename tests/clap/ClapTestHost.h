#pragma once
// A small CLAP host for the tests: loads the built plug-in library with dlopen and drives it only
// through the CLAP tables, as a real host would.
#include "clap/ClapInterface.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace claptest
{
using namespace murkclap;

// A loaded plug-in library (each opened once per test program): the real plug-in, or the CLAP layer
// built around the stand-in processor of tests/clap/fixture.
enum class Build
{
    real,
    fixture
};

inline void PrintTo(Build build, std::ostream* os) { *os << (build == Build::real ? "Murkhollow" : "Fixture"); }

struct Library
{
    static Library& get(Build build);
    Build build = Build::real;
    void* handle = nullptr;
    const PluginEntry* entry = nullptr;
    const PluginFactory* factory = nullptr;
    std::string error;
};

// The host side: extension tables and what the plug-in asked of it.
class TestHost
{
public:
    TestHost();

    Host host {};
    bool offerTimers = true;
    bool offerParams = true;

    int rescans = 0;
    uint32_t rescanFlags = 0; // every flag asked for so far
    int flushRequests = 0;
    int callbackRequests = 0;
    int dirtyMarks = 0;
    int resizeRequests = 0;
    std::map<Id, uint32_t> timers;
    std::vector<int> fds;

    static TestHost& of(const Host* h) { return *static_cast<TestHost*>(h->hostData); }

private:
    HostParams params {};
    HostState state {};
    HostLatency latency {};
    HostTimerSupport timerSupport {};
    HostPosixFdSupport fdSupport {};
    HostThreadCheck threadCheck {};
    HostGui gui {};
    Id nextTimer = 1;
};

// Events for one block, kept in order of adding.
class EventList
{
public:
    EventList();
    void clear() { storage.clear(); }
    template <typename Event>
    void add(const Event& event)
    {
        std::vector<uint8_t> bytes(sizeof(Event));
        std::memcpy(bytes.data(), &event, sizeof(Event));
        storage.push_back(std::move(bytes));
    }
    void addRaw(std::vector<uint8_t> bytes) { storage.push_back(std::move(bytes)); }
    void noteOn(uint32_t time, int key, double velocity = 0.8, int channel = 0);
    void noteOff(uint32_t time, int key, int channel = 0);
    void noteChoke(uint32_t time, int key, int channel = 0);
    void note(uint16_t type, uint32_t time, int key, double velocity, int channel);
    void param(uint32_t time, Id id, double value);
    void midi(uint32_t time, uint8_t a, uint8_t b, uint8_t c);
    std::size_t size() const { return storage.size(); }

    InputEvents table {};

private:
    std::vector<std::vector<uint8_t>> storage;
};

// Collects what the plug-in sends the host.
class OutputList
{
public:
    OutputList();
    std::vector<std::vector<uint8_t>> events;
    bool refuse = false;
    OutputEvents table {};
    int countOfType(uint16_t type) const;
};

// Byte streams for the state extension.
struct WriteStream
{
    WriteStream();
    std::vector<uint8_t> bytes;
    bool failing = false;
    OutputStream table {};
};

struct ReadStream
{
    explicit ReadStream(std::vector<uint8_t> data, uint64_t largestRead = ~uint64_t(0), int64_t failAfter = -1);
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    uint64_t largestRead;
    int64_t failAfter; // bytes after which read returns -1, or -1 for never
    InputStream table {};
};

// One plug-in instance and the helpers that drive it.
class Instance
{
public:
    Instance(TestHost& host, const Library& library);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const Plugin* plugin = nullptr;
    const PluginParams* params = nullptr;
    const PluginState* state = nullptr;
    const PluginAudioPorts* audioPorts = nullptr;
    const PluginNotePorts* notePorts = nullptr;
    const PluginLatency* latency = nullptr;
    const PluginTail* tail = nullptr;
    const PluginGui* gui = nullptr;
    const PluginTimerSupport* timerSupport = nullptr;

    bool activate(double rate = 48000.0, uint32_t maxFrames = 512);
    void deactivate();
    // Renders one block into left/right; the status is what process returned.
    ProcessStatus process(uint32_t frames, const EventList* events = nullptr, const TransportEvent* transport = nullptr,
                          OutputList* out = nullptr);
    void destroy();

    std::vector<Id> paramIds() const;
    double value(Id id) const;
    std::string text(Id id, double value) const;
    std::vector<uint8_t> save() const;
    bool load(const std::vector<uint8_t>& bytes) const;
    void setValues(const std::vector<std::pair<Id, double>>& values) const; // through params.flush

    std::vector<float> left, right;
    bool active = false;
    int64_t steadyTime = 0;
};

// The host's main thread for one or more instances, as a host's event loop runs it: each timer the
// instances registered is called at its period, and in between the loop waits on the file
// descriptors they registered and calls onFd for the ready ones. Every call into a plug-in on this
// thread goes through `call`, which times it.
class MainLoop
{
public:
    void add(TestHost& host, Instance& instance);
    // Runs the loop for `seconds`; `eachRound` (when set) runs before each round of timer calls.
    void run(double seconds, const std::function<void()>& eachRound = {});

    template <typename F>
    void call(const char* what, F&& f)
    {
        const double wall = wallNow(), cpu = cpuNow();
        f();
        note(what, wallNow() - wall, cpuNow() - cpu);
    }
    void resetFigures();

    double longestMs = 0.0;    // wall time, which on a busy machine includes time the thread waited for a core
    std::string longestCall;   // what the longest call was
    double longestCpuMs = 0.0; // the most CPU time one call took
    double cpuSeconds = 0.0; // this thread's CPU time inside the plug-ins' calls
    double runSeconds = 0.0; // wall time of run() since the last reset
    long calls = 0;

    static double wallNow();
    static double cpuNow(); // CPU time of the calling thread

private:
    struct Member
    {
        TestHost* host;
        Instance* instance;
        const PluginPosixFdSupport* fds;
        std::map<Id, double> due; // when each timer fires next (wall seconds)
    };
    void note(const char* what, double wallSeconds, double cpu);
    std::vector<Member> members;
};

// The instance's editor embedded by the host in an X window of its own (on `display`, an Xlib
// Display*), sized as near `width` x `height` as the plug-in allows and shown; every call through
// the loop, so that it is timed. Destroyed with the window.
class EmbeddedEditor
{
public:
    EmbeddedEditor(Instance& instance, void* display, MainLoop& loop, uint32_t width, uint32_t height);
    ~EmbeddedEditor();
    EmbeddedEditor(const EmbeddedEditor&) = delete;
    EmbeddedEditor& operator=(const EmbeddedEditor&) = delete;

    bool ok = false; // created, embedded, sized and shown
    uint32_t width = 0, height = 0; // the size the plug-in took
    unsigned long window = 0;

private:
    Instance& instance;
    void* display;
    bool created = false;
};

// An audio thread for one instance: blocks of `frames` samples processed at the pace of the sample
// rate, each with the events `fill` puts into the block's list (called with the block's number).
class AudioThread
{
public:
    AudioThread(Instance& instance, uint32_t frames, double rate,
                std::function<void(long block, EventList& events)> fill);
    ~AudioThread() { stop(); }
    void stop();

    std::atomic<long> blocks { 0 };
    std::atomic<bool> failed { false }; // an error status or a sample that is not finite

private:
    std::atomic<bool> stopping { false };
    std::thread thread;
};

// The real plug-in's rack as its host parameters number it: per slot its module, then its eight
// knobs; the number of modules of each family and the family of each slot.
namespace rack
{
constexpr int slots = 12, knobs = 8;
constexpr int familyModules[5] = { 5, 2, 4, 4, 3 };
constexpr int slotFamily[slots] = { 0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 4 };
constexpr size_t typeIndex(int slot) { return (size_t) (slot * (knobs + 1)); }
constexpr size_t knobIndex(int slot, int knob) { return typeIndex(slot) + 1 + (size_t) knob; }
// A module of that slot's family, 1 and up, from any number.
inline double moduleOf(int slot, unsigned n) { return 1.0 + (double) (n % (unsigned) familyModules[slotFamily[slot]]); }
constexpr int designWidth = 1280, designHeight = 840;
} // namespace rack

// An instance of the real plug-in active for blocks of `block` samples at 48 kHz, its face
// embedded at `scale` times the design size; `play` starts its audio thread.
struct PlayingFace
{
    PlayingFace(const Library& library, void* display, MainLoop& loop, double scale, uint32_t block = 64);
    ~PlayingFace();
    void play(std::function<void(long block, EventList& events)> fill);
    bool ok() const { return editor != nullptr && editor->ok; }

    TestHost host;
    Instance instance;
    std::vector<Id> ids;
    uint32_t block;
    std::unique_ptr<EmbeddedEditor> editor;
    std::unique_ptr<AudioThread> audio;
};

// What a check of the real plug-in's GUI starts from: an Xlib connection to the default display
// and one instance of the plug-in on a test host, with its GUI and timer extensions; `failure` says
// what is missing.
struct GuiSetup
{
    GuiSetup();
    ~GuiSetup();
    GuiSetup(const GuiSetup&) = delete;
    GuiSetup& operator=(const GuiSetup&) = delete;

    void* display = nullptr;
    TestHost host;
    Instance instance;
    std::string failure;
};

// The plug-in's timers, as a host's main loop calls them, for about `ms` milliseconds.
void pumpTimers(TestHost& host, Instance& instance, int ms);

// The plug-in's GUI created and shown in an X11 window of the host's own at the top left of the
// screen, of the GUI's size unless a size is given. The window goes with the object; destroying the
// GUI is the caller's. `display` is an Xlib connection.
struct HostWindowGui
{
    HostWindowGui(void* display, Instance& instance, uint32_t windowWidth = 0, uint32_t windowHeight = 0);
    ~HostWindowGui();
    HostWindowGui(const HostWindowGui&) = delete;
    HostWindowGui& operator=(const HostWindowGui&) = delete;

    void* display = nullptr;
    unsigned long window = 0;
    uint32_t width = 0, height = 0; // the GUI's size as created
    bool shown = false;             // created, given its parent and shown
};

} // namespace claptest
