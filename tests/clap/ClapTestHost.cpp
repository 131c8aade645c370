/*
 * Plays the host's side of the CLAP interface so that tests can load a plug-in library, drive it
 * and see what it asked for. A Library supplies the factory, a TestHost supplies the callback
 * tables and records requests made through them, and an Instance joins the two into one plug-in.
 * Event lists and streams put C tables over plain vectors, with ctx pointing back to the owner, so
 * an owner must stay at its address while the plug-in may use it. Audio runs through
 * Instance::process, directly or from an AudioThread, while MainLoop and pumpTimers serve what the
 * plug-in registered with its TestHost.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <dlfcn.h>
#include <poll.h>

#include <X11/Xlib.h>

namespace claptest
{

// Both libraries are loaded on the first call, whichever build is asked for, and later calls
// return the same two objects. A failed load is not tried again; its reason stays in error, and
// users such as Instance test factory before going on.
Library& Library::get(Build build)
{
    auto open = [](Build which, const char* path) {
        Library l;
        l.build = which;
        // RTLD_NOW makes an unresolved symbol fail here rather than at some later call. RTLD_LOCAL
        // keeps the symbols of the two builds, which both export clap_entry, out of each other's
        // lookups.
        l.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (l.handle == nullptr)
        {
            l.error = dlerror();
            return l;
        }
        l.entry = static_cast<const PluginEntry*>(dlsym(l.handle, "clap_entry"));
        if (l.entry == nullptr)
        {
            l.error = "no clap_entry";
            return l;
        }
        // The entry must be initialised before it is asked for its factory.
        if (!l.entry->init(path))
        {
            l.error = "entry init failed";
            return l;
        }
        l.factory = static_cast<const PluginFactory*>(l.entry->getFactory(pluginFactoryId));
        return l;
    };
    static Library real = open(Build::real, MURK_CLAP_PATH);
    static Library fixture = open(Build::fixture, MURK_CLAP_FIXTURE_PATH);
    return build == Build::real ? real : fixture;
}

// ---------------------------------------------------------------------------------------------

TestHost::TestHost()
{
    // The callbacks capture nothing, so that they convert to plain C function pointers; each finds
    // its object through of(h).
    params.rescan = [](const Host* h, uint32_t flags) {
        ++of(h).rescans;
        // Flags add up over all rescans, so a test sees their union, while the counter tells how
        // often the plug-in asked.
        of(h).rescanFlags |= flags;
    };
    params.clear = [](const Host*, Id, uint32_t) {};
    params.requestFlush = [](const Host* h) { ++of(h).flushRequests; };
    state.markDirty = [](const Host* h) { ++of(h).dirtyMarks; };
    latency.changed = [](const Host*) {};
    timerSupport.registerTimer = [](const Host* h, uint32_t period, Id* id) {
        auto& self = of(h);
        if (id == nullptr)
            return false;
        *id = self.nextTimer++;
        // The period is in milliseconds. Ids count upwards and are not handed out again after an
        // unregister, so a due time that MainLoop keeps for an old id does not pass to a newer
        // timer.
        self.timers[*id] = period;
        return true;
    };
    // erase returns the number of entries removed, so an unknown id, or one unregistered twice,
    // gives false.
    timerSupport.unregisterTimer = [](const Host* h, Id id) { return of(h).timers.erase(id) == 1; };
    // The requested flags are not kept: MainLoop::run polls each descriptor for reading, whatever
    // was asked for here or in modifyFd.
    fdSupport.registerFd = [](const Host* h, int fd, uint32_t) {
        of(h).fds.push_back(fd);
        return true;
    };
    fdSupport.modifyFd = [](const Host*, int, uint32_t) { return true; };
    fdSupport.unregisterFd = [](const Host* h, int fd) {
        auto& list = of(h).fds;
        const auto it = std::find(list.begin(), list.end(), fd);
        if (it == list.end())
            return false;
        // Removes one entry only, so a descriptor registered twice needs two unregister calls.
        list.erase(it);
        return true;
    };
    // Every thread counts as both main and audio thread, which lets a single test thread call
    // functions of either kind without failing the plug-in's own checks.
    threadCheck.isMainThread = [](const Host*) { return true; };
    threadCheck.isAudioThread = [](const Host*) { return true; };
    gui.resizeHintsChanged = [](const Host*) {};
    // The request is accepted and counted, but the size is dropped and no window changes.
    gui.requestResize = [](const Host* h, uint32_t, uint32_t) {
        ++of(h).resizeRequests;
        return true;
    };
    gui.requestShow = [](const Host*) { return false; };
    gui.requestHide = [](const Host*) { return false; };
    gui.closed = [](const Host*, bool) {};

    host.clapVersion = interfaceVersion;
    host.hostData = this;
    host.name = "Murkhollow test host";
    host.vendor = "tests";
    host.url = "";
    host.version = "1";
    // The returned tables are members of this object and live as long as it does. The offer flags
    // are read at each query, so a test has to set them before the plug-in asks; offerTimers
    // governs timers and descriptors together.
    host.getExtension = [](const Host* h, const char* id) -> const void* {
        auto& self = of(h);
        if (id == nullptr)
            return nullptr;
        const std::string name(id);
        if (name == extParams && self.offerParams)
            return &self.params;
        if (name == extState)
            return &self.state;
        if (name == extLatency)
            return &self.latency;
        if (name == extTimerSupport && self.offerTimers)
            return &self.timerSupport;
        if (name == extPosixFdSupport && self.offerTimers)
            return &self.fdSupport;
        if (name == extThreadCheck)
            return &self.threadCheck;
        if (name == extGui)
            return &self.gui;
        return nullptr;
    };
    host.requestRestart = [](const Host*) {};
    host.requestProcess = [](const Host*) {};
    // Only counts the request; no call back into the plug-in follows from it.
    host.requestCallback = [](const Host* h) { ++of(h).callbackRequests; };
}

// ---------------------------------------------------------------------------------------------

EventList::EventList()
{
    table.ctx = this;
    table.size = [](const InputEvents* list) {
        return static_cast<uint32_t>(static_cast<EventList*>(list->ctx)->storage.size());
    };
    // Hands out a pointer into the stored bytes, valid until the list changes. An index past the
    // end gives null.
    table.get = [](const InputEvents* list, uint32_t index) -> const EventHeader* {
        auto& stored = static_cast<EventList*>(list->ctx)->storage;
        return index < stored.size() ? reinterpret_cast<const EventHeader*>(stored[index].data()) : nullptr;
    };
}

// The time is a frame offset within the block, and CLAP expects events in rising time order, so
// callers add them that way. A noteId of -1 means that the host assigns no id, leaving port,
// channel and key to identify the note.
void EventList::note(uint16_t type, uint32_t time, int key, double velocity, int channel)
{
    NoteEvent e {};
    e.header = { sizeof(NoteEvent), time, coreEventSpace, type, 0 };
    e.noteId = -1;
    e.portIndex = 0;
    e.channel = int16_t(channel);
    e.key = int16_t(key);
    e.velocity = velocity;
    add(e);
}

void EventList::noteOn(uint32_t time, int key, double velocity, int channel) { note(eventNoteOn, time, key, velocity, channel); }
void EventList::noteOff(uint32_t time, int key, int channel) { note(eventNoteOff, time, key, 0.0, channel); }
void EventList::noteChoke(uint32_t time, int key, int channel) { note(eventNoteChoke, time, key, 0.0, channel); }

void EventList::param(uint32_t time, Id id, double value)
{
    ParamValueEvent e {};
    e.header = { sizeof(ParamValueEvent), time, coreEventSpace, eventParamValue, 0 };
    e.paramId = id;
    // With -1 in all four fields the value addresses the parameter as a whole rather than a single
    // note, key or channel.
    e.noteId = -1;
    e.portIndex = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e);
}

void EventList::midi(uint32_t time, uint8_t a, uint8_t b, uint8_t c)
{
    MidiEvent e {};
    e.header = { sizeof(MidiEvent), time, coreEventSpace, eventMidi, 0 };
    e.portIndex = 0;
    e.data[0] = a;
    e.data[1] = b;
    e.data[2] = c;
    add(e);
}

OutputList::OutputList()
{
    table.ctx = this;
    // Copies the whole event by its own size, because the plug-in's copy need not outlive the
    // call. An event too short for a header is turned away, as countOfType reads the header back
    // later. Setting refuse imitates a list that takes no more.
    table.tryPush = [](const OutputEvents* list, const EventHeader* event) {
        auto& self = *static_cast<OutputList*>(list->ctx);
        if (self.refuse || event == nullptr || event->size < sizeof(EventHeader))
            return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(event);
        self.events.emplace_back(bytes, bytes + event->size);
        return true;
    };
}

int OutputList::countOfType(uint16_t type) const
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [type](const std::vector<uint8_t>& e) {
        return reinterpret_cast<const EventHeader*>(e.data())->type == type;
    }));
}

WriteStream::WriteStream()
{
    table.ctx = this;
    // A failing stream returns -1 before storing anything, so bytes stays as it was.
    table.write = [](const OutputStream* s, const void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<WriteStream*>(s->ctx);
        if (self.failing)
            return -1;
        // Takes at most 1000 bytes per call, as a pipe might.
        const uint64_t n = std::min<uint64_t>(size, 1000);
        const auto* data = static_cast<const uint8_t*>(buffer);
        // The returned count may be less than size, and the plug-in has to go on from there: 2500
        // bytes need three calls, storing 1000, 1000 and 500.
        self.bytes.insert(self.bytes.end(), data, data + n);
        return static_cast<int64_t>(n);
    };
}

// largest caps each read and failAfterBytes sets where errors begin; a negative value means no
// error. With 10 bytes, largest 4 and failAfterBytes 6, big requests return 4, then 2, then -1.
// Without the failure they return 4, 4, 2 and then 0 for the end of the stream.
ReadStream::ReadStream(std::vector<uint8_t> data, uint64_t largest, int64_t failAfterBytes)
    : bytes(std::move(data)), largestRead(largest), failAfter(failAfterBytes)
{
    table.ctx = this;
    table.read = [](const InputStream* s, void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<ReadStream*>(s->ctx);
        // Past this test, position is below failAfter whenever a limit is set, so the unsigned
        // subtraction further down cannot wrap.
        if (self.failAfter >= 0 && self.position >= static_cast<std::size_t>(self.failAfter))
            return -1;
        uint64_t n = std::min<uint64_t>({ size, self.largestRead, self.bytes.size() - self.position });
        if (self.failAfter >= 0)
            n = std::min<uint64_t>(n, static_cast<uint64_t>(self.failAfter) - self.position);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0)
            std::memcpy(buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t>(n);
    };
}

// ---------------------------------------------------------------------------------------------

Instance::Instance(TestHost& host, const Library& library)
{
    // Every early return leaves the extension pointers unfilled, so callers check what they need.
    // If init fails, the plugin pointer is kept, because CLAP still wants a created plug-in
    // destroyed. Extensions are queried only after init, as CLAP forbids it earlier.
    if (library.factory == nullptr)
        return;
    plugin = library.factory->createPlugin(library.factory, &host.host, library.factory->getPluginDescriptor(library.factory, 0)->id);
    if (plugin == nullptr || !plugin->init(plugin))
        return;
    params = static_cast<const PluginParams*>(plugin->getExtension(plugin, extParams));
    state = static_cast<const PluginState*>(plugin->getExtension(plugin, extState));
    audioPorts = static_cast<const PluginAudioPorts*>(plugin->getExtension(plugin, extAudioPorts));
    notePorts = static_cast<const PluginNotePorts*>(plugin->getExtension(plugin, extNotePorts));
    latency = static_cast<const PluginLatency*>(plugin->getExtension(plugin, extLatency));
    tail = static_cast<const PluginTail*>(plugin->getExtension(plugin, extTail));
    gui = static_cast<const PluginGui*>(plugin->getExtension(plugin, extGui));
    timerSupport = static_cast<const PluginTimerSupport*>(plugin->getExtension(plugin, extTimerSupport));
}

Instance::~Instance() { destroy(); }

// Clearing the pointer makes a second call do nothing. PlayingFace and GuiSetup rely on this: they
// call it early, and the destructor calls it again.
void Instance::destroy()
{
    if (plugin == nullptr)
        return;
    if (active)
    {
        plugin->stopProcessing(plugin);
        plugin->deactivate(plugin);
    }
    plugin->destroy(plugin);
    plugin = nullptr;
    active = false;
}

// Promises the plug-in blocks of 1 to maxFrames frames, so process must stay within that range
// until deactivation.
bool Instance::activate(double rate, uint32_t maxFrames)
{
    active = plugin->activate(plugin, rate, 1, maxFrames) && plugin->startProcessing(plugin);
    return active;
}

// Makes both calls without looking at active, so it is meant for an instance that was activated.
void Instance::deactivate()
{
    plugin->stopProcessing(plugin);
    plugin->deactivate(plugin);
    active = false;
}

// Renders one stereo block, which stays in left and right until the next call. A null transport is
// passed on as it is, which in CLAP means a free-running host.
ProcessStatus Instance::process(uint32_t frames, const EventList* events, const TransportEvent* transport, OutputList* out)
{
    left.assign(frames, 1.0f); // garbage the plug-in must overwrite
    right.assign(frames, 1.0f);
    float* channels[2] = { left.data(), right.data() };
    AudioBuffer output { channels, nullptr, 2, 0, 0 };
    // Empty lists for callers that pass none, so the plug-in gets usable tables either way. They
    // end with this call, and whatever is pushed to sink is dropped.
    EventList none;
    OutputList sink;
    Process p {};
    p.steadyTime = steadyTime;
    p.framesCount = frames;
    p.transport = transport;
    p.audioInputs = nullptr;
    p.audioOutputs = &output;
    p.audioInputsCount = 0;
    p.audioOutputsCount = 1;
    p.inEvents = events != nullptr ? &events->table : &none.table;
    p.outEvents = out != nullptr ? &out->table : &sink.table;
    // p already holds the start of this block; the counter moves on for the next one, so blocks of
    // 256 frames are stamped 256 apart.
    steadyTime += frames;
    return plugin->process(plugin, &p);
}

// Ids come in index order, but a parameter whose getInfo fails is skipped, so a position equals
// the parameter's index only when none before it failed.
std::vector<Id> Instance::paramIds() const
{
    std::vector<Id> ids;
    const uint32_t n = params->count(plugin);
    for (uint32_t i = 0; i < n; ++i)
    {
        ParamInfo info {};
        if (params->getInfo(plugin, i, &info))
            ids.push_back(info.id);
    }
    return ids;
}

double Instance::value(Id id) const
{
    // The result of getValue is not checked; if the plug-in leaves v alone, this conspicuous
    // number reaches the caller.
    double v = -12345.0;
    params->getValue(plugin, id, &v);
    return v;
}

std::string Instance::text(Id id, double v) const
{
    char buffer[256] = {};
    if (!params->valueToText(plugin, id, v, buffer, sizeof(buffer)))
        return "<none>";
    return buffer;
}

// A failed save gives an empty vector, even if some bytes had already been written.
std::vector<uint8_t> Instance::save() const
{
    WriteStream stream;
    if (!state->save(plugin, &stream.table))
        return {};
    return stream.bytes;
}

bool Instance::load(const std::vector<uint8_t>& bytes) const
{
    ReadStream stream(bytes);
    return state->load(plugin, &stream.table);
}

// Sends the values through flush, so they arrive without any audio being rendered. CLAP does not
// allow flush while process is running, so this must not overlap with a playing AudioThread.
void Instance::setValues(const std::vector<std::pair<Id, double>>& values) const
{
    EventList events;
    for (const auto& [id, v] : values)
        events.param(0, id, v);
    OutputList out;
    params->flush(plugin, &events.table, &out.table);
}

// ---------------------------------------------------------------------------------------------

double MainLoop::wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts the calling thread only, so work on an AudioThread is left out, and so is time spent
// sleeping or waiting for the X server.
double MainLoop::cpuNow()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// Keeps plain pointers, so host and instance must outlive the loop's use of them, and the instance
// must have a plug-in. The descriptor extension may be null, in which case run polls nothing for
// this member.
void MainLoop::add(TestHost& host, Instance& instance)
{
    members.push_back({ &host, &instance,
                        static_cast<const PluginPosixFdSupport*>(instance.plugin->getExtension(instance.plugin, extPosixFdSupport)),
                        {} });
}

// The two maxima are kept apart and may come from different calls. After one call of 4 ms wall and
// 1 ms CPU time and another of 3 ms and 2 ms, longestMs is 4 and longestCpuMs is 2. longestCall
// names the one with the longest wall time.
void MainLoop::note(const char* what, double wallSeconds, double cpu)
{
    ++calls;
    cpuSeconds += cpu;
    longestCpuMs = std::max(longestCpuMs, 1000.0 * cpu);
    if (1000.0 * wallSeconds > longestMs)
    {
        longestMs = 1000.0 * wallSeconds;
        longestCall = what;
    }
}

// Clears the measurements only; members and their due times stay, so setup can be kept out of the
// figures.
void MainLoop::resetFigures()
{
    longestMs = 0.0;
    longestCall.clear();
    longestCpuMs = 0.0;
    cpuSeconds = 0.0;
    runSeconds = 0.0;
    calls = 0;
}

void MainLoop::run(double seconds, const std::function<void()>& eachRound)
{
    const double start = wallNow();
    const double end = start + seconds;
    for (double now = start; now < end; now = wallNow())
    {
        // The timers that are due, each called once; the next call one period after this one.
        double next = end;
        bool round = false;
        for (auto& m : members)
            for (const auto& [id, period] : m.host->timers)
            {
                // Inserts only when the id is new, so a timer is due at once when first seen and
                // keeps its stored time in later rounds and runs.
                auto& due = m.due.try_emplace(id, now).first->second;
                if (due <= now)
                {
                    // Runs once per round at most, just before the first due timer; a round that
                    // only serves descriptors does not call it.
                    if (!round && eachRound)
                        eachRound();
                    round = true;
                    call("timer", [&] { m.instance->timerSupport->onTimer(m.instance->plugin, id); });
                    // Counted from the end of the call, so missed ticks are not made up: with a 16
                    // ms period and a 5 ms call, starts lie at least 21 ms apart.
                    due = wallNow() + 0.001 * period;
                }
                next = std::min(next, due);
            }
        // Until the next timer: the descriptors, each ready one handed to its plug-in.
        std::vector<pollfd> ready;
        // Runs parallel to ready, so one index gives both the descriptor and its member. Both are
        // rebuilt each round because callbacks may add or drop descriptors.
        std::vector<Member*> owners;
        for (auto& m : members)
            if (m.fds != nullptr)
                for (int fd : m.host->fds)
                {
                    ready.push_back({ fd, POLLIN, 0 });
                    owners.push_back(&m);
                }
        // Rounding up avoids waking just before the timer and spinning: 0.4 ms left becomes 1 ms.
        // An overdue timer gives 0, since poll would take a negative timeout as waiting without
        // limit.
        const int wait = std::max(0, (int) std::ceil(1000.0 * (next - wallNow())));
        if (ready.empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            continue;
        }
        // Covers both a timeout and an error such as an interrupting signal; either way the next
        // round looks at the timers again.
        if (poll(ready.data(), ready.size(), wait) <= 0)
            continue;
        for (size_t i = 0; i < ready.size(); ++i)
            if (ready[i].revents != 0)
            {
                // poll reports errors and hang-ups although only POLLIN was requested. A hang-up
                // with data still waiting sets both flags.
                const uint32_t flags = ((ready[i].revents & POLLIN) != 0 ? posixFdRead : 0u)
                                       | ((ready[i].revents & (POLLERR | POLLHUP)) != 0 ? posixFdError : 0u);
                auto* m = owners[i];
                call("fd", [&] { m->fds->onFd(m->instance->plugin, ready[i].fd, flags); });
            }
    }
    // Adds the time really spent, which can exceed the request because a callback or wait under
    // way at the end is not cut short.
    runSeconds += wallNow() - start;
}

// The plug-in calls that build the editor go through loop.call under their own names, apart from
// adjustSize. created is kept apart from ok because the GUI must be destroyed even when a later
// step fails.
EmbeddedEditor::EmbeddedEditor(Instance& instanceIn, void* displayIn, MainLoop& loop, uint32_t w, uint32_t h)
    : instance(instanceIn), display(displayIn)
{
    auto* x = static_cast<Display*>(display);
    const auto* p = instance.plugin;
    if (instance.gui == nullptr || x == nullptr)
        return;
    loop.call("gui.create", [&] { created = instance.gui->create(p, windowApiX11, false); });
    if (!created)
        return;
    // The plug-in may change w and h to a size it supports; the window and set_size then use the
    // result.
    instance.gui->adjustSize(p, &w, &h);
    width = w;
    height = h;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, w, h, 0, 0, 0);
    XMapWindow(x, window);
    // Waits until the server has handled the window's creation, so that a plug-in with its own
    // connection can already find the window by its id.
    XSync(x, False);
    murkclap::Window parent {};
    parent.api = windowApiX11;
    parent.x11 = window;
    bool embedded = false, sized = false, shown = false;
    loop.call("gui.set_parent", [&] { embedded = instance.gui->setParent(p, &parent); });
    loop.call("gui.set_size", [&] { sized = instance.gui->setSize(p, w, h); });
    loop.call("gui.show", [&] { shown = instance.gui->show(p); });
    ok = embedded && sized && shown;
}

EmbeddedEditor::~EmbeddedEditor()
{
    auto* x = static_cast<Display*>(display);
    // The GUI goes first, because destroying the parent window would also destroy the plug-in's
    // window inside it.
    if (created)
        instance.gui->destroy(instance.plugin);
    if (window != 0)
    {
        XDestroyWindow(x, window);
        XSync(x, False);
    }
}

// The thread holds a reference to instance, which must outlive it, and nobody else may call
// process or touch left and right while it runs. fill gets the block number and an emptied event
// list before each block.
AudioThread::AudioThread(Instance& instance, uint32_t frames, double rate,
                         std::function<void(long block, EventList& events)> fill)
{
    thread = std::thread([this, &instance, frames, rate, fill = std::move(fill)] {
        EventList events;
        const auto period = std::chrono::duration<double>((double) frames / rate);
        auto due = std::chrono::steady_clock::now();
        for (long b = 0; !stopping.load(); ++b)
        {
            events.clear();
            if (fill)
                fill(b, events);
            if (instance.process(frames, &events) == processError)
                failed.store(true);
            // One NaN or infinity in either channel sets failed, which is not reset here, so a
            // single bad block shows at the end.
            for (size_t i = 0; i < instance.left.size(); ++i)
                if (!std::isfinite(instance.left[i]) || !std::isfinite(instance.right[i]))
                    failed.store(true);
            blocks.fetch_add(1);
            // Steps from the previous due time rather than from now, so delays do not add up. At
            // 256 frames and 48000 Hz blocks are due every 5.33 ms, and after a late one the next
            // follow without sleeping until the schedule is caught up.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(due);
        }
    });
}

void AudioThread::stop()
{
    // The flag is read once per block, so join waits for the current block and its sleep. The
    // joinable test allows repeated calls.
    stopping.store(true);
    if (thread.joinable())
        thread.join();
}

// Gives up at the first step that fails and then creates no editor, so a test has to check the
// editor before using it.
PlayingFace::PlayingFace(const Library& library, void* display, MainLoop& loop, double scale, uint32_t blockIn)
    : instance(host, library), block(blockIn)
{
    if (instance.plugin == nullptr || !instance.activate(48000.0, block))
        return;
    ids = instance.paramIds();
    // There must be an id at the index of the last knob in the last slot, so that ids can be
    // looked up by knob index.
    if (ids.size() <= rack::knobIndex(rack::slots - 1, rack::knobs - 1))
        return;
    editor = std::make_unique<EmbeddedEditor>(instance, display, loop, (uint32_t) std::lround(rack::designWidth * scale),
                                              (uint32_t) std::lround(rack::designHeight * scale));
}

PlayingFace::~PlayingFace()
{
    // The order matters: the audio uses the instance and the editor calls into the plug-in, so
    // both go before the plug-in is destroyed.
    audio.reset();
    editor.reset();
    instance.destroy();
}

void PlayingFace::play(std::function<void(long block, EventList& events)> fill)
{
    // Block size and rate must match those given to activate in the constructor.
    audio = std::make_unique<AudioThread>(instance, block, 48000.0, std::move(fill));
}

// A null name makes Xlib use the DISPLAY variable. The first obstacle found is the one reported in
// failure, and the tests run from the display to the library to the extensions because each needs
// the one before.
GuiSetup::GuiSetup() : display(XOpenDisplay(nullptr)), instance(host, Library::get(Build::real))
{
    if (display == nullptr)
        failure = "the display cannot be opened";
    else if (Library::get(Build::real).factory == nullptr)
        failure = Library::get(Build::real).error;
    else if (instance.gui == nullptr || instance.timerSupport == nullptr)
        failure = "the plug-in offers no GUI or no timer support";
}

GuiSetup::~GuiSetup()
{
    // Destroyed by hand because the member's own destructor would run only after the display has
    // been closed.
    instance.destroy();
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

// Ignores the periods: each registered timer is called every round, with 4 ms of sleep between
// rounds. At least one round runs, even for 0 ms, and descriptors are not served.
void pumpTimers(TestHost& host, Instance& instance, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do
    {
        for (const auto& [id, period] : host.timers)
            instance.timerSupport->onTimer(instance.plugin, id);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    } while (std::chrono::steady_clock::now() < end);
}

// A window size of 0 means the size the GUI reports; other values give a host window larger or
// smaller than the GUI, which is not told about it.
HostWindowGui::HostWindowGui(void* connection, Instance& instance, uint32_t windowWidth, uint32_t windowHeight)
    : display(connection)
{
    auto* x = static_cast<Display*>(display);
    const auto* p = instance.plugin;
    // The chain stops at the first failure, so getSize is asked only of a GUI that was created,
    // and without a width no window is made.
    if (x == nullptr || instance.gui == nullptr || !instance.gui->create(p, windowApiX11, false)
        || !instance.gui->getSize(p, &width, &height) || width == 0)
        return;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, windowWidth > 0 ? windowWidth : width,
                                 windowHeight > 0 ? windowHeight : height, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
    murkclap::Window parent {};
    parent.api = windowApiX11;
    parent.x11 = window;
    shown = instance.gui->setParent(p, &parent) && instance.gui->show(p);
}

HostWindowGui::~HostWindowGui()
{
    if (auto* x = static_cast<Display*>(display); x != nullptr && window != 0)
    {
        XDestroyWindow(x, window);
        // Returns only once the server has carried out the destruction.
        XSync(x, False);
    }
}

} // namespace claptest
