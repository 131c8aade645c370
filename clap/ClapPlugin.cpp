/*
 * Makes a JUCE audio processor usable as a CLAP plug-in. The host's C calls land in captureless
 * lambdas, which find the instance through pluginData and forward to member functions; those
 * answer safely for a missing instance. On the audio side, process cuts each block at parameter,
 * transport and choke events and renders the pieces between. Changes made by the plug-in go
 * through an outgoing queue to the host, while QuietScope keeps the host's own changes from being
 * echoed. Work for the main thread is collected as bits in pendingMain and done in onMainThread.
 * While an editor exists, JUCE's message loop is pumped from host callbacks.
 */
#include "clap/ClapPlugin.h"
#include "clap/XErrorTrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace juce
{
// Runs the handlers of every ready file descriptor of JUCE's message loop without waiting;
// false when nothing was ready.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace murkclap
{
namespace
{

// Null equals nothing here, not even another null, so the ids a host passes need no check of their
// own.
bool sameText(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Clears the whole destination first, so that a shortened text still ends in a zero and no old
// bytes reach the host behind it. A null destination or zero capacity is left alone, which also
// keeps capacity - 1 from wrapping.
void copyText(char* destination, std::size_t capacity, const juce::String& text)
{
    if (destination == nullptr || capacity == 0)
        return;
    std::memset(destination, 0, capacity);
    text.copyToUTF8(destination, capacity - 1);
}

// Stable parameter ids: FNV-1a over the parameter's own id text.
Id hashId(const juce::String& text)
{
    // Hosts save these ids with automation, so the hash and the id texts have to stay as they are.
    // An empty text gives the start value itself, and "a" gives 0xE40C292C.
    uint32_t h = 2166136261u;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // The cast keeps bytes from 0x80 up positive; sign extension would otherwise change the
        // upper bits of the hash where char is signed.
        h ^= static_cast<uint8_t>(*p);
        h *= 16777619u;
    }
    return h;
}

// Casts only when the sender's stated size covers the whole struct, and returns null otherwise, so
// a shortened event is never read past its end. A larger size is accepted. The cast relies on the
// header being the event's first member.
template <typename Event>
const Event* eventAs(const EventHeader* header)
{
    return header->size >= sizeof(Event) ? reinterpret_cast<const Event*>(header) : nullptr;
}

// Length of a channel or system message from its status byte; 0 for what is passed over (sysex).
int midiLength(uint8_t status)
{
    // A data byte cannot start a message, and there is no running status to fall back on, since
    // each event stands alone.
    if (status < 0x80)
        return 0;
    // Masking with 0xE0 catches both 0xC0 (program change) and 0xD0 (channel pressure), which
    // carry one data byte; the other channel messages carry two.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status)
    {
        case 0xF1: case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 1;
        default: return 0;
    }
}

// The parameter groups above a parameter, joined as a path ("Rack/Slot 1").
juce::String groupPath(const juce::AudioProcessorParameterGroup& tree, const juce::AudioProcessorParameter* param)
{
    // The groups come outermost first and without the root, so the path reads from the outside in.
    // Groups without a name are left out instead of leaving an empty step between slashes.
    juce::StringArray names;
    for (auto* group : tree.getGroupsForParameter(const_cast<juce::AudioProcessorParameter*>(param)))
        if (group != nullptr && group->getName().isNotEmpty())
            names.add(group->getName());
    return names.joinIntoString("/");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Transport

void TransportPlayHead::set(const TransportEvent& event, uint32_t atFrame)
{
    // Keeps a copy of the event together with the frame it holds for. getPosition counts onward
    // from that frame, so one event serves all the pieces after it until the next one arrives.
    transport = event;
    originFrame = atFrame;
    present = true;
}

// Works out the position at the start of the piece being rendered from the last transport event
// plus the time passed since. Without a transport the result is empty, which tells the processor
// that the host gave none.
juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    if (!present)
        return {};

    PositionInfo info;
    // The test comes before the subtraction because both frames are unsigned and a negative
    // difference would wrap to a huge one.
    const double elapsed = renderFrame >= originFrame ? double(renderFrame - originFrame) : 0.0;
    const double seconds = elapsed / sampleRate;
    const bool hasTempo = (transport.flags & transportHasTempo) != 0 && std::isfinite(transport.tempo);
    // The 120 only moves the beat position onward when the host gives no usable tempo; it is not
    // reported as the tempo.
    const double bpm = hasTempo ? transport.tempo : 120.0;
    if (hasTempo)
        info.setBpm(transport.tempo);
    if ((transport.flags & transportHasTimeSignature) != 0 && transport.timeSigNumerator > 0
        && transport.timeSigDenominator > 0)
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { transport.timeSigNumerator,
                                                                   transport.timeSigDenominator });
    if ((transport.flags & transportHasBeatsTimeline) != 0)
    {
        // With 4.0 beats at frame 0, 120 bpm and 48000 Hz, a piece starting at frame 240 is 0.005
        // s on, so it reports 4.0 + 0.005 * 120 / 60 = 4.01 beats.
        info.setPpqPosition(double(transport.songPosBeats) / beatTimeFactor + seconds * bpm / 60.0);
        info.setPpqPositionOfLastBarStart(double(transport.barStart) / beatTimeFactor);
        info.setBarCount(transport.barNumber);
        info.setLoopPoints(juce::AudioPlayHead::LoopPoints { double(transport.loopStartBeats) / beatTimeFactor,
                                                             double(transport.loopEndBeats) / beatTimeFactor });
    }
    if ((transport.flags & transportHasSecondsTimeline) != 0)
    {
        const double songSeconds = double(transport.songPosSeconds) / secTimeFactor + seconds;
        info.setTimeInSeconds(songSeconds);
        // Derived from the seconds already advanced, so both clocks agree to within rounding.
        info.setTimeInSamples(static_cast<int64_t>(std::llround(songSeconds * sampleRate)));
    }
    info.setIsPlaying((transport.flags & transportIsPlaying) != 0);
    info.setIsRecording((transport.flags & transportIsRecording) != 0);
    info.setIsLooping((transport.flags & transportIsLoopActive) != 0);
    return info;
}

// ---------------------------------------------------------------------------------------------
// Plug-in table

ClapPlugin* ClapPlugin::from(const Plugin* plugin)
{
    // The counterpart of the constructor's pluginData assignment. The lambdas test the result for
    // null before they use it.
    return plugin != nullptr ? static_cast<ClapPlugin*>(plugin->pluginData) : nullptr;
}

// Fills the table with captureless lambdas, the only kind that converts to a plain C function
// pointer. No call to the host is made here: extension lookups wait for init, since CLAP allows
// them only from then on.
ClapPlugin::ClapPlugin(const Host* hostIn, const PluginDescriptor* descriptor) : host(hostIn)
{
    table.desc = descriptor;
    table.pluginData = this;
    table.init = [](const Plugin* p) { auto* self = from(p); return self != nullptr && self->init(); };
    table.destroy = [](const Plugin* p) {
        if (auto* self = from(p))
            self->destroy();
    };
    table.activate = [](const Plugin* p, double rate, uint32_t minFrames, uint32_t maxFramesIn) {
        auto* self = from(p);
        return self != nullptr && self->activate(rate, minFrames, maxFramesIn);
    };
    table.deactivate = [](const Plugin* p) {
        if (auto* self = from(p))
            self->deactivate();
    };
    table.startProcessing = [](const Plugin* p) { auto* self = from(p); return self != nullptr && self->startProcessing(); };
    table.stopProcessing = [](const Plugin* p) {
        if (auto* self = from(p))
            self->stopProcessing();
    };
    table.reset = [](const Plugin* p) {
        if (auto* self = from(p))
            self->reset();
    };
    table.process = [](const Plugin* p, const Process* pr) {
        auto* self = from(p);
        // The cast gives both branches the same type, as the unnamed enum and ProcessStatus are
        // different ones.
        return self != nullptr ? self->process(pr) : ProcessStatus(processError);
    };
    table.getExtension = [](const Plugin* p, const char* id) {
        auto* self = from(p);
        return self != nullptr ? self->getExtension(id) : nullptr;
    };
    table.onMainThread = [](const Plugin* p) {
        if (auto* self = from(p))
            self->onMainThread();
    };
}

// The order matters: the editor goes first because it refers to the processor, the processor lets
// go of this listener and play head before it is deleted, and the JUCE library goes last because
// both need it. guiDestroy also ends the message pump, so its thread no longer runs when the
// members go.
ClapPlugin::~ClapPlugin()
{
    const XErrorTrap trap;
    guiDestroy();
    if (processor != nullptr)
    {
        // The host may destroy an instance that is still active; prepareToPlay then still wants
        // its counterpart.
        if (active.load())
            processor->releaseResources();
        processor->removeListener(this);
        processor->setPlayHead(nullptr);
        processor.reset();
    }
    juceLibrary.reset();
}

// Null when the host has no getExtension or does not know the id. The cast is unchecked, so
// Extension has to be the struct that belongs to the id.
template <typename Extension>
const Extension* ClapPlugin::hostExtension(const char* id) const
{
    if (host == nullptr || host->getExtension == nullptr)
        return nullptr;
    return static_cast<const Extension*>(host->getExtension(host, id));
}

// Looks up the host's tables, starts JUCE, creates the processor and builds the parameter table.
// initialised is set last, so the other entry points refuse until everything they use exists. A
// second call returns false and changes nothing.
bool ClapPlugin::init()
{
    if (initialised)
        return false;

    hostParams = hostExtension<HostParams>(extParams);
    hostState = hostExtension<HostState>(extState);
    hostLatency = hostExtension<HostLatency>(extLatency);
    hostGui = hostExtension<HostGui>(extGui);
    hostTimers = hostExtension<HostTimerSupport>(extTimerSupport);
    hostFds = hostExtension<HostPosixFdSupport>(extPosixFdSupport);
    // Only tables the host fills in completely are used.
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->requestFlush == nullptr))
        hostParams = nullptr;
    if (hostState != nullptr && hostState->markDirty == nullptr)
        hostState = nullptr;
    if (hostLatency != nullptr && hostLatency->changed == nullptr)
        hostLatency = nullptr;
    // requestResize is the only function of this table called here, so the rest may be null
    // without the table being dropped. The same goes for clear in the parameter table.
    if (hostGui != nullptr && hostGui->requestResize == nullptr)
        hostGui = nullptr;
    if (hostTimers != nullptr && (hostTimers->registerTimer == nullptr || hostTimers->unregisterTimer == nullptr))
        hostTimers = nullptr;
    if (hostFds != nullptr && (hostFds->registerFd == nullptr || hostFds->unregisterFd == nullptr))
        hostFds = nullptr;

    // The host's main thread becomes JUCE's message thread (when this is the first instance).
    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // Comes after the JUCE initialiser, because a processor may use timers or messages as early as
    // its constructor.
    processor.reset(createPluginFilter());
    if (processor == nullptr)
    {
        juceLibrary.reset();
        return false;
    }
    // Null when the processor does not offer these hooks. Chokes then become note-offs, and state
    // goes through setStateInformation.
    hooks = dynamic_cast<WrapperHooks*>(processor.get());
    processor->enableAllBuses();
    // process uses only the host's 32-bit buffers, so the processor must not expect doubles.
    processor->setProcessingPrecision(juce::AudioProcessor::singlePrecision);
    processor->setPlayHead(&playHead);
    processor->setNonRealtime(false);
    // Built before addListener, because the listener callbacks index straight into params.
    buildParamTable();
    processor->addListener(this);
    initialised = true;
    return true;
}

// The table the host holds is part of this object, so neither may be touched once this returns.
void ClapPlugin::destroy()
{
    // A host may destroy an active instance: it is deactivated first. The destructor does it.
    delete this;
}

// Checks everything before changing anything, so a refused call leaves the instance inactive and
// as it was. Calling it while already active is refused too.
bool ClapPlugin::activate(double rate, uint32_t minFrames, uint32_t maxFramesIn)
{
    if (!initialised || active.load())
        return false;
    // The finite test is needed on its own: a NaN rate would pass both comparisons.
    if (!std::isfinite(rate) || rate < lowestRate || rate > highestRate)
        return false;
    // The upper bound also keeps the casts to int below in range.
    if (maxFramesIn == 0 || maxFramesIn > (1u << 24) || minFrames > maxFramesIn)
        return false;

    sampleRate = rate;
    maxFrames = maxFramesIn;
    playHead.setSampleRate(rate);
    // Reserved here so that addMidi, which stays within midiCapacity, does not allocate on the
    // audio thread.
    midi.ensureSize(static_cast<size_t>(midiCapacity));
    midi.clear();
    midiBytes = 0;
    processor->setRateAndBufferSizeDetails(rate, static_cast<int>(maxFramesIn));
    processor->prepareToPlay(rate, static_cast<int>(maxFramesIn));
    processing.store(false);
    // Raised only after prepareToPlay, because process takes it as the sign that the processor is
    // ready.
    active.store(true);
    return true;
}

void ClapPlugin::deactivate()
{
    if (!initialised || !active.load())
        return;
    // The flags go down before the resources do, so that no call that tests them reaches a
    // released processor.
    active.store(false);
    processing.store(false);
    processor->releaseResources();
}

// Besides answering the host, this flag tells queueOutgoing that coming blocks will carry the
// changes, so that it need not ask for a flush.
bool ClapPlugin::startProcessing()
{
    if (!active.load())
        return false;
    processing.store(true);
    return true;
}

void ClapPlugin::stopProcessing() { processing.store(false); }

void ClapPlugin::reset()
{
    if (active.load())
        processor->reset();
}

// Hands out tables that are static and hold no instance data: all instances share them, and the
// pointers stay valid for the life of the library. The lambdas fill the structs by position, so
// their order must follow the member order in ClapInterface.h. Unknown ids, and any id before
// init, give null.
const void* ClapPlugin::getExtension(const char* id) const
{
    static const PluginAudioPorts audioPorts {
        [](const Plugin* p, bool in) { auto* s = from(p); return s != nullptr ? s->audioPortCount(in) : 0u; },
        [](const Plugin* p, uint32_t i, bool in, AudioPortInfo* info) {
            auto* s = from(p);
            return s != nullptr && s->audioPortInfo(i, in, info);
        },
    };
    static const PluginNotePorts notePorts {
        [](const Plugin* p, bool in) { auto* s = from(p); return s != nullptr ? s->notePortCount(in) : 0u; },
        [](const Plugin* p, uint32_t i, bool in, NotePortInfo* info) {
            auto* s = from(p);
            return s != nullptr && s->notePortInfo(i, in, info);
        },
    };
    static const PluginParams paramsTable {
        [](const Plugin* p) { auto* s = from(p); return s != nullptr ? s->paramCount() : 0u; },
        [](const Plugin* p, uint32_t i, ParamInfo* info) { auto* s = from(p); return s != nullptr && s->paramInfo(i, info); },
        [](const Plugin* p, Id pid, double* v) { auto* s = from(p); return s != nullptr && s->paramValue(pid, v); },
        [](const Plugin* p, Id pid, double v, char* buffer, uint32_t capacity) {
            auto* s = from(p);
            return s != nullptr && s->paramValueToText(pid, v, buffer, capacity);
        },
        [](const Plugin* p, Id pid, const char* text, double* v) {
            auto* s = from(p);
            return s != nullptr && s->paramTextToValue(pid, text, v);
        },
        [](const Plugin* p, const InputEvents* in, const OutputEvents* out) {
            if (auto* s = from(p))
                s->paramFlush(in, out);
        },
    };
    static const PluginState stateTable {
        [](const Plugin* p, const OutputStream* stream) { auto* s = from(p); return s != nullptr && s->saveState(stream); },
        [](const Plugin* p, const InputStream* stream) { auto* s = from(p); return s != nullptr && s->loadState(stream); },
    };
    static const PluginLatency latencyTable {
        [](const Plugin* p) { auto* s = from(p); return s != nullptr ? s->latency() : 0u; },
    };
    static const PluginTail tailTable {
        [](const Plugin* p) { auto* s = from(p); return s != nullptr ? s->tail() : 0u; },
    };
    static const PluginGui guiTable {
        [](const Plugin* p, const char* api, bool floating) {
            auto* s = from(p);
            return s != nullptr && s->guiApiSupported(api, floating);
        },
        [](const Plugin* p, const char** api, bool* floating) {
            // The answer is fixed, X11 and embedded, matching the only combination guiApiSupported
            // accepts.
            if (from(p) == nullptr || api == nullptr || floating == nullptr)
                return false;
            *api = windowApiX11;
            *floating = false;
            return true;
        },
        [](const Plugin* p, const char* api, bool floating) { auto* s = from(p); return s != nullptr && s->guiCreate(api, floating); },
        [](const Plugin* p) {
            if (auto* s = from(p))
                s->guiDestroy();
        },
        // JUCE follows the display's scale itself; sizes are given in physical pixels.
        [](const Plugin*, double) { return false; },
        [](const Plugin* p, uint32_t* w, uint32_t* h) { auto* s = from(p); return s != nullptr && s->guiGetSize(w, h); },
        [](const Plugin* p) { auto* s = from(p); return s != nullptr && s->guiCanResize(); },
        [](const Plugin* p, GuiResizeHints* hints) { auto* s = from(p); return s != nullptr && s->guiResizeHints(hints); },
        [](const Plugin* p, uint32_t* w, uint32_t* h) { auto* s = from(p); return s != nullptr && s->guiAdjustSize(w, h); },
        [](const Plugin* p, uint32_t w, uint32_t h) { auto* s = from(p); return s != nullptr && s->guiSetSize(w, h); },
        [](const Plugin* p, const Window* window) { auto* s = from(p); return s != nullptr && s->guiSetParent(window); },
        [](const Plugin*, const Window*) { return false; }, // embedded only: no floating window
        [](const Plugin*, const char*) {},
        [](const Plugin* p) { auto* s = from(p); return s != nullptr && s->guiShow(true); },
        [](const Plugin* p) { auto* s = from(p); return s != nullptr && s->guiShow(false); },
    };
    static const PluginTimerSupport timerTable {
        [](const Plugin* p, Id timer) {
            auto* s = from(p);
            // A late tick for a timer that has been given up, or that belongs to something else,
            // is ignored.
            if (s != nullptr && s->timerRegistered && timer == s->timerId)
                s->pumpMessages();
        },
    };
    // The descriptor and its flags do not matter here: pumpMessages runs the handlers of whatever
    // is ready.
    static const PluginPosixFdSupport fdTable {
        [](const Plugin* p, int, uint32_t) {
            if (auto* s = from(p))
                s->pumpMessages();
        },
    };

    if (id == nullptr || !initialised)
        return nullptr;
    if (sameText(id, extAudioPorts))
        return &audioPorts;
    if (sameText(id, extNotePorts))
        return &notePorts;
    if (sameText(id, extParams))
        return &paramsTable;
    if (sameText(id, extState))
        return &stateTable;
    if (sameText(id, extLatency))
        return &latencyTable;
    if (sameText(id, extTail))
        return &tailTable;
    // Offered only if the processor has an editor, so a host does not show an editor button that
    // leads nowhere.
    if (sameText(id, extGui))
        return processor->hasEditor() ? &guiTable : nullptr;
    if (sameText(id, extTimerSupport))
        return &timerTable;
    if (sameText(id, extPosixFdSupport))
        return &fdTable;
    return nullptr;
}

// Does the work other threads have left as bits in pendingMain. They set bits and call
// requestCallback, because the host functions used here belong to the main thread.
void ClapPlugin::onMainThread()
{
    if (!initialised)
        return;
    // Reads and clears in one step. A bit set after this stays for the next callback, which its
    // setter asks for, so nothing is lost between reading and clearing.
    const uint32_t work = pendingMain.exchange(0);
    if ((work & pendingLatency) != 0)
    {
        // An active instance asks to be restarted, so that the host takes up the new latency on
        // reactivation; an inactive one just reports the change.
        if (active.load())
        {
            if (host != nullptr && host->requestRestart != nullptr)
                host->requestRestart(host);
        }
        else if (hostLatency != nullptr)
            hostLatency->changed(host);
    }
    if ((work & pendingParamText) != 0 && hostParams != nullptr)
        hostParams->rescan(host, paramRescanValues | paramRescanText);
    if ((work & pendingDirty) != 0 && hostState != nullptr)
        hostState->markDirty(host);
    // If processing has begun since the request was made, the next block sends the queue and no
    // flush is needed.
    if ((work & pendingFlush) != 0 && hostParams != nullptr && !processing.load())
        hostParams->requestFlush(host);
    // Set only while the helper thread stands in for host timers; each of its ticks arrives here.
    if (pumpByCallback.load())
        pumpMessages();
}

// ---------------------------------------------------------------------------------------------
// Audio and note ports

uint32_t ClapPlugin::audioPortCount(bool isInput) const { return isInput ? 0u : 1u; }

// Describes the single stereo output. There is no input port, hence no in-place partner. The
// struct is zeroed first so that no uninitialised bytes go to the host.
bool ClapPlugin::audioPortInfo(uint32_t index, bool isInput, AudioPortInfo* info) const
{
    if (isInput || index != 0 || info == nullptr)
        return false;
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    copyText(info->name, sizeof(info->name), "Output");
    info->flags = audioPortIsMain;
    info->channelCount = 2;
    info->portType = portStereo;
    info->inPlacePair = invalidId;
    return true;
}

uint32_t ClapPlugin::notePortCount(bool isInput) const { return isInput ? 1u : 0u; }

bool ClapPlugin::notePortInfo(uint32_t index, bool isInput, NotePortInfo* info) const
{
    if (!isInput || index != 0 || info == nullptr)
        return false;
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    // Keep in step with the event cases in process, which take CLAP notes and plain MIDI but not
    // MIDI 2.
    info->supportedDialects = noteDialectClap | noteDialectMidi;
    info->preferredDialect = noteDialectClap;
    copyText(info->name, sizeof(info->name), "Notes");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parameters

void ClapPlugin::buildParamTable()
{
    // Adds exactly one entry per parameter in the processor's order, so a position in params is
    // also the index JUCE passes to the listener callbacks. Skipping a parameter would break that.
    const auto& all = processor->getParameters();
    const auto& tree = processor->getParameterTree();
    params.clear();
    params.reserve(static_cast<size_t>(all.size()));
    idToIndex.clear();

    for (int i = 0; i < all.size(); ++i)
    {
        ParamEntry entry;
        entry.param = all[i];
        entry.ranged = dynamic_cast<juce::RangedAudioParameter*>(entry.param);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(entry.param);
        // The text id keeps a parameter's number when parameters are added or reordered. Without
        // one, the position has to do.
        Id id = withId != nullptr ? hashId(withId->paramID) : static_cast<Id>(i);
        // Ids are unique and never the invalid id; a clash moves on to the next free number.
        auto taken = [this](Id candidate) {
            return candidate == invalidId
                || std::any_of(params.begin(), params.end(), [candidate](const ParamEntry& e) { return e.id == candidate; });
        };
        // If two texts hash to 100, the first parameter keeps 100 and the second gets 101. Passing
        // 0xFFFFFFFF wraps round to 0, since the invalid id counts as taken.
        while (taken(id))
            ++id;
        entry.id = id;

        if (entry.ranged != nullptr)
        {
            const auto& range = entry.ranged->getNormalisableRange();
            entry.minValue = range.start;
            entry.maxValue = range.end;
            // Whole-number ranges count as stepped even when the parameter does not call itself
            // discrete.
            entry.stepped = range.interval >= 1.0f || entry.param->isDiscrete() || entry.param->isBoolean();
        }
        else
            entry.stepped = entry.param->isDiscrete() || entry.param->isBoolean();
        // Comes after the range and stepped are set, because toPlain reads both from the entry.
        entry.defaultValue = toPlain(entry, entry.param->getDefaultValue());

        entry.flags = 0;
        if (entry.param->isAutomatable())
            entry.flags |= paramIsAutomatable;
        if (entry.stepped)
            entry.flags |= paramIsStepped;
        if (dynamic_cast<juce::AudioParameterChoice*>(entry.param) != nullptr || entry.param->isBoolean())
            entry.flags |= paramIsEnum;
        entry.module = groupPath(tree, entry.param);
        params.push_back(entry);
        idToIndex.emplace_back(entry.id, i);
    }
    // Sorted by id for the binary search in indexOf; params itself keeps the processor's order.
    std::sort(idToIndex.begin(), idToIndex.end());
}

// Returns the position in params, or -1 for an unknown id. Pairs compare by id first and positions
// are never negative, so searching for (id, 0) lands on the id's own pair.
int ClapPlugin::indexOf(Id id) const
{
    const auto it = std::lower_bound(idToIndex.begin(), idToIndex.end(), std::make_pair(id, 0));
    return it != idToIndex.end() && it->first == id ? it->second : -1;
}

double ClapPlugin::toPlain(const ParamEntry& entry, float normalised) const
{
    const float n = juce::jlimit(0.0f, 1.0f, normalised);
    if (entry.ranged == nullptr)
        return n;
    const auto& range = entry.ranged->getNormalisableRange();
    const float plain = range.convertFrom0to1(n);
    return entry.stepped ? range.snapToLegalValue(plain) : plain;
}

float ClapPlugin::toNormalised(const ParamEntry& entry, double plain) const
{
    const double clamped = juce::jlimit(entry.minValue, entry.maxValue, plain);
    if (entry.ranged == nullptr)
        return static_cast<float>(clamped);
    const auto& range = entry.ranged->getNormalisableRange();
    return juce::jlimit(0.0f, 1.0f, range.convertTo0to1(range.snapToLegalValue(static_cast<float>(clamped))));
}

uint32_t ClapPlugin::paramCount() const { return initialised ? static_cast<uint32_t>(params.size()) : 0u; }

bool ClapPlugin::paramInfo(uint32_t index, ParamInfo* info) const
{
    if (!initialised || info == nullptr || index >= params.size())
        return false;
    const auto& entry = params[index];
    std::memset(info, 0, sizeof(*info));
    info->id = entry.id;
    info->flags = entry.flags;
    // No cookie is given out, so incoming events are matched by id alone.
    info->cookie = nullptr;
    copyText(info->name, sizeof(info->name), entry.param->getName(static_cast<int>(nameSize) - 1));
    copyText(info->module, sizeof(info->module), entry.module);
    info->minValue = entry.minValue;
    info->maxValue = entry.maxValue;
    info->defaultValue = entry.defaultValue;
    return true;
}

bool ClapPlugin::paramValue(Id id, double* value) const
{
    const int index = initialised ? indexOf(id) : -1;
    if (index < 0 || value == nullptr)
        return false;
    const auto& entry = params[static_cast<size_t>(index)];
    *value = toPlain(entry, entry.param->getValue());
    return true;
}

// Formats any value the host asks about, not just the current one, and leaves the parameter
// unchanged. The text is shortened to fit the capacity.
bool ClapPlugin::paramValueToText(Id id, double value, char* buffer, uint32_t capacity) const
{
    const int index = initialised ? indexOf(id) : -1;
    if (index < 0 || buffer == nullptr || capacity == 0 || !std::isfinite(value))
        return false;
    const auto& entry = params[static_cast<size_t>(index)];
    const float normalised = toNormalised(entry, value);
    juce::String text = entry.param->getText(normalised, static_cast<int>(capacity) - 1);
    // The label is the unit of a bare number; a text that ends in anything else ("2.00 s", "30%",
    // "Saw") carries its own.
    const auto label = entry.param->getLabel();
    // With the label "Hz", a bare "440" becomes "440 Hz".
    if (label.isNotEmpty() && text.isNotEmpty() && juce::CharacterFunctions::isDigit(text.getLastCharacter()))
        text << " " << label;
    copyText(buffer, capacity, text);
    return true;
}

// Undoes paramValueToText: trims, takes off the unit and lets the parameter parse the rest, so
// "440 Hz" is parsed as "440". On failure the output value is left untouched.
bool ClapPlugin::paramTextToValue(Id id, const char* text, double* value) const
{
    const int index = initialised ? indexOf(id) : -1;
    if (index < 0 || text == nullptr || value == nullptr)
        return false;
    const auto& entry = params[static_cast<size_t>(index)];
    // Kept beside the shortened text because a named value may itself end in the label's letters;
    // the comparison further down accepts either form.
    const auto whole = juce::String::fromUTF8(text).trim();
    auto typed = whole;
    const auto label = entry.param->getLabel();
    if (label.isNotEmpty() && typed.endsWith(label))
        typed = typed.dropLastCharacters(label.length()).trim();
    if (typed.isEmpty())
        return false;
    const float normalised = entry.param->getValueForText(typed);
    if (!std::isfinite(normalised))
        return false;
    // A text without a number is taken only when it names a value ("Saw", "On"); any other word
    // would otherwise come back as whatever the parser makes of it.
    if (!typed.containsAnyOf("0123456789"))
    {
        const auto named = entry.param->getText(normalised, 1024).trim();
        if (!named.equalsIgnoreCase(typed) && !named.equalsIgnoreCase(whole))
            return false;
    }
    *value = toPlain(entry, normalised);
    return true;
}

// Sets a value that came from the host. The notification also reaches this object's own listener
// callback, so callers must hold a QuietScope or the change would be queued back to the host.
// Unknown ids and values that are not finite are ignored.
void ClapPlugin::applyParamValue(const ParamValueEvent& event)
{
    const int index = indexOf(event.paramId);
    if (index < 0 || !std::isfinite(event.value))
        return;
    auto* param = params[static_cast<size_t>(index)].param;
    const float normalised = toNormalised(params[static_cast<size_t>(index)], event.value);
    // An equal value is not set again, which spares the listeners a notification when automation
    // repeats itself.
    if (param->getValue() == normalised)
        return;
    param->setValue(normalised);
    param->sendValueChangedMessageToListeners(normalised);
}

// Exchanges parameter changes outside process: takes the host's values first, then sends what is
// queued. Events other than parameter values are passed over, and their times play no part.
void ClapPlugin::paramFlush(const InputEvents* in, const OutputEvents* out)
{
    if (!initialised)
        return;
    {
        // CLAP calls flush on the audio thread while active and on the main thread otherwise, so
        // the matching slot is used.
        QuietScope quiet(active.load() ? quietAudio : quietMain);
        const uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0u;
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto* header = in->get(in, i);
            if (header == nullptr || header->spaceId != coreEventSpace || header->type != eventParamValue)
                continue;
            if (const auto* event = eventAs<ParamValueEvent>(header))
                applyParamValue(*event);
        }
    }
    sendOutgoing(out, 0);
    checkParameterTexts();
}

// Passes a change of parameter texts on to the main thread, where onMainThread asks the host for a
// rescan. It can be called at the end of a block because it only sets a bit and requests a
// callback.
void ClapPlugin::checkParameterTexts()
{
    if (hooks == nullptr || !hooks->takeParameterTextChange())
        return;
    pendingMain.fetch_or(pendingParamText);
    if (host != nullptr && host->requestCallback != nullptr)
        host->requestCallback(host);
}

// Empties the queue into the host's event list, all at the given time. With no list to write to,
// it returns before taking anything, so the items wait for the next call.
void ClapPlugin::sendOutgoing(const OutputEvents* out, uint32_t time)
{
    if (out == nullptr || out->tryPush == nullptr)
        return;
    OutgoingParamEvent item;
    while (outgoing.pop(item))
    {
        if (item.index < 0 || static_cast<size_t>(item.index) >= params.size())
            continue;
        const Id id = params[static_cast<size_t>(item.index)].id;
        if (item.kind == OutgoingParamEvent::value)
        {
            ParamValueEvent event {};
            event.header = { sizeof(ParamValueEvent), time, coreEventSpace, eventParamValue, 0 };
            event.paramId = id;
            event.cookie = nullptr;
            // -1 in the address fields makes this a change of the parameter as a whole, not for
            // one note, channel or port.
            event.noteId = -1;
            event.portIndex = -1;
            event.channel = -1;
            event.key = -1;
            event.value = item.plainValue;
            out->tryPush(out, &event.header);
        }
        else
        {
            ParamGestureEvent event {};
            const uint16_t type = item.kind == OutgoingParamEvent::gestureBegin ? eventParamGestureBegin : eventParamGestureEnd;
            event.header = { sizeof(ParamGestureEvent), time, coreEventSpace, type, 0 };
            event.paramId = id;
            out->tryPush(out, &event.header);
        }
    }
}

// True when the calling thread is one that is applying the host's values just now. Going by thread
// matters: a knob moved in the editor during a block comes from another thread and must still
// reach the host.
bool ClapPlugin::isQuiet() const
{
    const pthread_t self = pthread_self();
    return pthread_equal(self, quietAudio.load()) != 0 || pthread_equal(self, quietMain.load()) != 0;
}

// The one way out for changes and gestures made by the plug-in. Outside processing the route is
// pendingFlush, requestCallback, onMainThread, requestFlush and then paramFlush, which sends the
// queue.
void ClapPlugin::queueOutgoing(const OutgoingParamEvent& event)
{
    if (isQuiet())
        return;
    outgoing.push(event);
    // While the host is processing, the next block carries the change; otherwise the host is asked
    // for a flush, from its main thread.
    if (!processing.load() && hostParams != nullptr)
    {
        pendingMain.fetch_or(pendingFlush);
        if (host != nullptr && host->requestCallback != nullptr)
            host->requestCallback(host);
    }
}

// JUCE reports the normalised value, and the host expects plain units, so it is converted before
// it is queued.
void ClapPlugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    if (index < 0 || static_cast<size_t>(index) >= params.size())
        return;
    queueOutgoing({ OutgoingParamEvent::value, index, toPlain(params[static_cast<size_t>(index)], newValue) });
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    if (index >= 0 && static_cast<size_t>(index) < params.size())
        queueOutgoing({ OutgoingParamEvent::gestureBegin, index, 0.0 });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    if (index >= 0 && static_cast<size_t>(index) < params.size())
        queueOutgoing({ OutgoingParamEvent::gestureEnd, index, 0.0 });
}

// JUCE may call this on any thread, so the changes are only noted as bits and the host is told
// from onMainThread.
void ClapPlugin::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    uint32_t work = 0;
    if (details.latencyChanged)
        work |= pendingLatency;
    if (details.parameterInfoChanged)
        work |= pendingParamText;
    if (details.nonParameterStateChanged)
        work |= pendingDirty;
    if (work == 0)
        return;
    pendingMain.fetch_or(work);
    if (host != nullptr && host->requestCallback != nullptr)
        host->requestCallback(host);
}

// ---------------------------------------------------------------------------------------------
// State

bool ClapPlugin::saveState(const OutputStream* stream)
{
    if (!initialised || stream == nullptr || stream->write == nullptr)
        return false;
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    uint64_t done = 0;
    const uint64_t total = block.getSize();
    // A host may take part of the data at a time: 100000 bytes can go as 65536 and then 34464.
    // Taking nothing counts as failure, since the loop would otherwise never end.
    while (done < total)
    {
        const int64_t written = stream->write(stream, bytes + done, total - done);
        // A count above what was offered is refused too, as total - done would wrap round.
        if (written <= 0 || static_cast<uint64_t>(written) > total - done)
            return false;
        done += static_cast<uint64_t>(written);
    }
    return true;
}

// Reads to the end of the stream first and only then restores, so a stream that breaks off with an
// error leaves the current state alone.
bool ClapPlugin::loadState(const InputStream* stream)
{
    if (!initialised || stream == nullptr || stream->read == nullptr)
        return false;
    // A state block of this plug-in is a few hundred kilobytes at most; a stream that goes on past
    // this limit is not one.
    constexpr uint64_t largestState = 64u << 20;
    constexpr uint64_t chunk = 1u << 16;
    juce::MemoryBlock block;
    uint64_t total = 0;
    for (;;)
    {
        // A full chunk must still fit before the read that finds the end, so the largest state
        // accepted is 67108864 - 65536 = 67043328 bytes.
        if (total + chunk > largestState)
            return false;
        // Growing the block keeps the bytes already read; the new chunk goes in behind them.
        block.setSize(static_cast<size_t>(total + chunk), false);
        const int64_t got = stream->read(stream, static_cast<uint8_t*>(block.getData()) + total, chunk);
        if (got == 0)
            break;
        if (got < 0 || static_cast<uint64_t>(got) > chunk)
            return false;
        total += static_cast<uint64_t>(got);
    }
    // An empty stream is a failure, not a reset to defaults.
    if (total == 0 || total > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return false;
    {
        // Restoring sets many parameters. They are not queued as single changes, because the
        // rescan further down makes the host read them all again.
        QuietScope quiet(quietMain);
        if (hooks != nullptr)
        {
            if (!hooks->restoreState(block.getData(), static_cast<int>(total)))
                return false;
        }
        else
            processor->setStateInformation(block.getData(), static_cast<int>(total));
    }
    if (hooks != nullptr)
        hooks->takeParameterTextChange(); // the rescan below covers the texts
    if (hostParams != nullptr)
        hostParams->rescan(host, paramRescanValues | paramRescanText);
    return true;
}

uint32_t ClapPlugin::latency() const
{
    return initialised ? static_cast<uint32_t>(std::max(0, processor->getLatencySamples())) : 0u;
}

// The tail in samples: 2.5 s at 48000 Hz gives 120000. Part samples round up so that the end is
// not cut off.
uint32_t ClapPlugin::tail() const
{
    if (!initialised)
        return 0;
    const double seconds = processor->getTailLengthSeconds();
    if (std::isinf(seconds) && seconds > 0)
        return 0xFFFFFFFFu;
    // Written as a negation so that NaN gives 0 as well as zero and negative lengths.
    if (!(seconds > 0))
        return 0;
    const double samples = std::ceil(seconds * sampleRate);
    // A finite tail too long for 32 bits stops one short of 0xFFFFFFFF, which would mean endless.
    return samples >= 4294967295.0 ? 0xFFFFFFFEu : static_cast<uint32_t>(samples);
}

// ---------------------------------------------------------------------------------------------
// Processing

void ClapPlugin::addMidi(const uint8_t* bytes, int size, uint32_t frame)
{
    constexpr int perEventOverhead = static_cast<int>(sizeof(int32_t) + sizeof(uint16_t));
    // The buffer stores a 4-byte position and a 2-byte length with each event, so a note of 3
    // bytes costs 9. midiBytes counts this alongside the buffer, so it must be zeroed wherever
    // midi is cleared.
    if (midiBytes + size + perEventOverhead > midiCapacity)
        return; // full: the rest of this piece's events are dropped rather than allocating
    midi.addEvent(bytes, size, static_cast<int>(frame));
    midiBytes += size + perEventOverhead;
}

// Turns a CLAP note into MIDI for the processor. A channel of -1 is written out to all 16
// channels, and a port of -1 passes as port 0. The note id has no place in MIDI and is dropped.
void ClapPlugin::addNote(const NoteEvent& event, bool on, uint32_t frame)
{
    if (event.portIndex > 0 || event.key > 127 || event.channel > 15)
        return;
    const int firstChannel = event.channel < 0 ? 0 : event.channel;
    const int lastChannel = event.channel < 0 ? 15 : event.channel;
    const double velocity = std::isfinite(event.velocity) ? juce::jlimit(0.0, 1.0, event.velocity) : 0.0;
    for (int channel = firstChannel; channel <= lastChannel; ++channel)
    {
        if (event.key < 0)
        {
            if (on)
                return; // a note-on names its key
            // A note-off for any key becomes controller 123, all notes off: on channel 2 the bytes
            // are 0xB2, 123, 0.
            const uint8_t allNotesOff[3] = { uint8_t(0xB0 | channel), 123, 0 };
            addMidi(allNotesOff, 3, frame);
            continue;
        }
        uint8_t message[3];
        // At least 1, because MIDI reads a note-on of velocity 0 as a note-off. 0.001 * 127 rounds
        // to 0 and is raised to 1; 0.5 gives 64.
        if (on)
            message[0] = uint8_t(0x90 | channel), message[2] = uint8_t(juce::jlimit(1, 127, int(std::lround(velocity * 127.0))));
        else
            message[0] = uint8_t(0x80 | channel), message[2] = uint8_t(juce::jlimit(0, 127, int(std::lround(velocity * 127.0))));
        message[1] = uint8_t(event.key);
        addMidi(message, 3, frame);
    }
}

// Renders frames from up to but not including to, straight into the host's buffers, with the
// events gathered since the last cut. It leaves midi empty, so event positions in the next piece
// count from that piece's own start.
void ClapPlugin::renderPiece(uint32_t from, uint32_t to)
{
    if (outputChannelCount == 0 || (to <= from && midi.isEmpty()))
    {
        midi.clear();
        midiBytes = 0;
        return;
    }
    // A piece of no length still hands its events over, so that they keep their order with what
    // the layer does between pieces.
    outputView.setDataToReferTo(outputChannels, outputChannelCount, static_cast<int>(from),
                                static_cast<int>(to > from ? to - from : 0));
    // Set before processBlock, so that the position the processor asks for is that of this piece
    // and not of the block's start.
    playHead.setRenderOffset(from);
    // A suspended processor must not be called, and the host's buffer may hold anything, so
    // silence is written.
    if (processor->isSuspended())
        outputView.clear();
    else
        processor->processBlock(outputView, midi);
    midi.clear();
    midiBytes = 0;
}

// Renders one block as a row of pieces. With 512 frames and a parameter value at 128, frames 0 to
// 127 are rendered, the value is set, and 128 to 511 follow; a note at 200 then goes in at offset
// 200 - 128 = 72. This gives the change its exact sample, although the processor sees parameters
// only once per call.
ProcessStatus ClapPlugin::process(const Process* p)
{
    if (!initialised || !active.load() || p == nullptr)
        return processError;
    const uint32_t frames = p->framesCount;
    // The processor was prepared for at most maxFrames.
    if (frames > maxFrames)
        return processError;

    // The main output: up to eight channels the host hands over (two are declared).
    outputChannelCount = 0;
    if (p->audioOutputsCount > 0 && p->audioOutputs != nullptr && p->audioOutputs[0].data32 != nullptr)
    {
        const auto& port = p->audioOutputs[0];
        const int count = static_cast<int>(std::min<uint32_t>(port.channelCount, maxOutputChannels));
        // Stops at the first missing channel, so the pointers passed on are gapless and not null.
        for (int c = 0; c < count && port.data32[c] != nullptr; ++c)
            outputChannels[outputChannelCount++] = port.data32[c];
        // Clears what the host left there, since the channels are about to receive varying
        // samples.
        p->audioOutputs[0].constantMask = 0;
    }

    // Before the block's own events, so that changes made in the editor since the last block go
    // out at its first frame.
    sendOutgoing(p->outEvents, 0);

    if (p->transport != nullptr)
        playHead.set(*p->transport, 0);
    else
        playHead.clear();

    // From here to the end, values set on this thread come from the host or from rendering and are
    // not queued for it.
    QuietScope quiet(quietAudio);
    midi.clear();
    midiBytes = 0;
    uint32_t pieceStart = 0;
    const auto* in = p->inEvents;
    const uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0u;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get(in, i);
        if (header == nullptr || header->spaceId != coreEventSpace || header->size < sizeof(EventHeader))
            continue;
        // Events come in time order; one that is earlier than the piece already cut takes effect
        // now, and one past the block's end takes effect at its last sample.
        uint32_t t = frames > 0 ? std::min(header->time, frames - 1) : 0;
        // Keeps t - pieceStart from going below zero, which would wrap round in unsigned
        // arithmetic.
        t = std::max(t, pieceStart);

        switch (header->type)
        {
            case eventParamValue:
                if (const auto* event = eventAs<ParamValueEvent>(header))
                {
                    // An unknown id changes nothing, so the block is not cut for it.
                    if (indexOf(event->paramId) < 0)
                        break;
                    renderPiece(pieceStart, t);
                    pieceStart = t;
                    applyParamValue(*event);
                }
                break;
            case eventTransport:
                if (const auto* event = eventAs<TransportEvent>(header))
                {
                    // The piece before the change still runs on the old transport; the new one is
                    // anchored at t.
                    renderPiece(pieceStart, t);
                    pieceStart = t;
                    playHead.set(*event, t);
                }
                break;
            case eventNoteOn:
            case eventNoteOff:
                if (const auto* event = eventAs<NoteEvent>(header))
                    addNote(*event, header->type == eventNoteOn, t - pieceStart);
                break;
            case eventNoteChoke:
                if (const auto* event = eventAs<NoteEvent>(header))
                {
                    // Without hooks a choke can only be passed on as a note-off, which goes into
                    // the buffer and needs no cut.
                    if (hooks == nullptr)
                    {
                        addNote(*event, false, t - pieceStart);
                        break;
                    }
                    // chokeNotes acts at once, so the notes gathered before it have to be played
                    // first, even if the piece has no length.
                    renderPiece(pieceStart, t);
                    pieceStart = t;
                    chokeNotes(*event);
                }
                break;
            case eventNoteExpression:
                if (const auto* event = eventAs<NoteExpressionEvent>(header))
                {
                    if (event->expressionId == noteExpressionPressure && event->key >= 0 && event->key <= 127
                        && event->channel >= 0 && event->channel <= 15 && event->portIndex <= 0
                        && std::isfinite(event->value))
                    {
                        // Pressure on one key becomes polyphonic aftertouch, so both key and
                        // channel have to be given. A value of 0.5 gives 64.
                        const uint8_t message[3] = { uint8_t(0xA0 | event->channel), uint8_t(event->key),
                                                     uint8_t(juce::jlimit(0, 127, int(std::lround(event->value * 127.0)))) };
                        addMidi(message, 3, t - pieceStart);
                    }
                }
                break;
            case eventMidi:
                if (const auto* event = eventAs<MidiEvent>(header))
                {
                    const int length = midiLength(event->data[0]);
                    if (event->portIndex == 0 && length > 0)
                    {
                        bool valid = true;
                        // A data byte with its top bit set would read as a status byte, so such a
                        // message is dropped whole.
                        for (int b = 1; b < length; ++b)
                            valid = valid && event->data[b] < 0x80;
                        if (valid)
                            addMidi(event->data, length, t - pieceStart);
                    }
                }
                break;
            default:
                break; // modulation, gestures, sysex and MIDI 2 are not used
        }
    }
    // The rest after the last cut, or the whole block when nothing cut it.
    renderPiece(pieceStart, frames);
    checkParameterTexts();
    return processContinue;
}

// The caller must have checked hooks. Any negative key is passed on as -1.
void ClapPlugin::chokeNotes(const NoteEvent& event)
{
    // The processor plays every channel alike: a key is choked whatever channel it names.
    if (event.portIndex > 0 || event.key > 127 || event.channel > 15)
        return;
    hooks->chokeNote(event.key < 0 ? -1 : event.key);
}

// ---------------------------------------------------------------------------------------------
// Editor window

bool ClapPlugin::guiApiSupported(const char* api, bool isFloating) const
{
    return initialised && !isFloating && sameText(api, windowApiX11) && processor->hasEditor();
}

// Builds the editor without a window; guiSetParent gives it one later. A second editor is refused
// while one exists.
bool ClapPlugin::guiCreate(const char* api, bool isFloating)
{
    const XErrorTrap trap;
    if (!guiApiSupported(api, isFloating) || editor != nullptr)
        return false;
    editor = processor->createEditorIfNeeded();
    if (editor == nullptr)
        return false;
    // The editor's repaints wait for the frames the message pump paints.
    gate = new FrameGate(*editor);
    editor->setCachedComponentImage(gate);
    editor->addComponentListener(this);
    // Comes last, since the pump paints through the editor and its gate.
    startMessagePump();
    return true;
}

// Does nothing without an editor, so the destructor may call it after the host already has. The
// listener and the pump go first, so that nothing calls back while the editor is taken apart.
void ClapPlugin::guiDestroy()
{
    const XErrorTrap trap;
    if (editor == nullptr)
        return;
    editor->removeComponentListener(this);
    stopMessagePump();
    // Takes the image off only if it is still ours; gate is cleared afterwards because the editor
    // owned that object.
    if (frameGate() != nullptr)
        editor->setCachedComponentImage(nullptr);
    gate = nullptr;
    // The editor tells its processor it is going when it is deleted.
    delete editor;
    editor = nullptr;
}

double ClapPlugin::editorScale() const
{
    if (editor != nullptr)
        if (auto* peer = editor->getPeer())
            return std::max(0.25, peer->getPlatformScaleFactor());
    return 1.0;
}

bool ClapPlugin::guiGetSize(uint32_t* width, uint32_t* height) const
{
    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;
    const double scale = editorScale();
    *width = static_cast<uint32_t>(std::lround(editor->getWidth() * scale));
    *height = static_cast<uint32_t>(std::lround(editor->getHeight() * scale));
    return true;
}

bool ClapPlugin::guiCanResize() const { return editor != nullptr && editor->isResizable(); }

bool ClapPlugin::guiResizeHints(GuiResizeHints* hints) const
{
    if (editor == nullptr || hints == nullptr)
        return false;
    const bool resizable = editor->isResizable();
    hints->canResizeHorizontally = resizable;
    hints->canResizeVertically = resizable;
    hints->preserveAspectRatio = false;
    hints->aspectRatioWidth = 0;
    hints->aspectRatioHeight = 0;
    if (auto* constrainer = editor->getConstrainer())
    {
        const double ratio = constrainer->getFixedAspectRatio();
        if (resizable && ratio > 0.0)
        {
            hints->preserveAspectRatio = true;
            // The hints hold whole numbers, so the ratio is given against 10000: 1.6 becomes 16000
            // to 10000.
            hints->aspectRatioWidth = static_cast<uint32_t>(std::lround(ratio * 10000.0));
            hints->aspectRatioHeight = 10000;
        }
    }
    return true;
}

// Answers with the nearest size the editor would accept, without resizing it. The wish is turned
// into logical units, limited there and turned back.
bool ClapPlugin::guiAdjustSize(uint32_t* width, uint32_t* height) const
{
    if (editor == nullptr || width == nullptr || height == nullptr || !editor->isResizable())
        return false;
    const double scale = editorScale();
    // Capped before dividing, because the host may pass any 32-bit number: 65536 / 0.25 is 262144,
    // which fits an int.
    int w = static_cast<int>(std::lround(std::min<double>(*width, 1 << 16) / scale));
    int h = static_cast<int>(std::lround(std::min<double>(*height, 1 << 16) / scale));
    if (auto* constrainer = editor->getConstrainer())
    {
        juce::Rectangle<int> bounds(0, 0, w, h);
        const auto limits = juce::Rectangle<int>(0, 0, 1 << 16, 1 << 16);
        // The flags name the dragged edges: bottom and right, as when a window is pulled at its
        // lower right corner.
        constrainer->checkBounds(bounds, editor->getLocalBounds(), limits, false, false, true, true);
        w = bounds.getWidth();
        h = bounds.getHeight();
    }
    *width = static_cast<uint32_t>(std::lround(std::max(1, w) * scale));
    *height = static_cast<uint32_t>(std::lround(std::max(1, h) * scale));
    return true;
}

bool ClapPlugin::guiSetSize(uint32_t width, uint32_t height)
{
    const XErrorTrap trap;
    if (editor == nullptr)
        return false;
    const double scale = editorScale();
    const int w = static_cast<int>(std::lround(std::min<double>(width, 1 << 16) / scale));
    const int h = static_cast<int>(std::lround(std::min<double>(height, 1 << 16) / scale));
    // A fixed editor agrees only to the size it already has.
    if (!editor->isResizable())
        return w == editor->getWidth() && h == editor->getHeight();
    // Tells componentMovedOrResized that the host began this, or the new size would be sent back
    // as a request.
    const juce::ScopedValueSetter<bool> resizing(hostResizing, true);
    editor->setSize(w, h);
    return true;
}

// Puts the editor into the host's window as a child. The union is read only after api has been
// confirmed as X11.
bool ClapPlugin::guiSetParent(const Window* window)
{
    const XErrorTrap trap;
    if (editor == nullptr || window == nullptr || !sameText(window->api, windowApiX11) || window->x11 == 0)
        return false;
    editor->setOpaque(true);
    editor->addToDesktop(0, reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11)));
    // Runs the loop at once, so that the new window does not wait for the next host callback.
    pumpMessages();
    return editor->getPeer() != nullptr;
}

bool ClapPlugin::guiShow(bool visible)
{
    const XErrorTrap trap;
    if (editor == nullptr)
        return false;
    editor->setVisible(visible);
    if (visible)
        editor->grabKeyboardFocus();
    pumpMessages();
    return true;
}

// Passes on a size change that began in the editor. Plain moves, and sizes set by guiSetSize, are
// not the host's concern.
void ClapPlugin::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (!wasResized || hostResizing || &component != editor || hostGui == nullptr)
        return;
    const double scale = editorScale();
    hostGui->requestResize(host, static_cast<uint32_t>(std::lround(component.getWidth() * scale)),
                           static_cast<uint32_t>(std::lround(component.getHeight() * scale)));
}

// ---------------------------------------------------------------------------------------------
// JUCE's message loop on the host's main thread

void ClapPlugin::startMessagePump()
{
    if (pumpRunning)
        return;
    // Set before the descriptors are synced, because syncHostFds does nothing while it is false.
    pumpRunning = true;
    // A timer is used even where descriptors are watched: painting needs regular calls, and 16 ms
    // is about 62 a second.
    if (hostTimers != nullptr && hostTimers->registerTimer(host, 16, &timerId))
        timerRegistered = true;
    if (hostFds != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
        fdListenerRegistered = true;
        syncHostFds();
    }
    if (!timerRegistered && host != nullptr && host->requestCallback != nullptr)
    {
        // No host timers: a small thread asks the host for main-thread callbacks instead.
        pumpByCallback.store(true);
        pumpThreadStop.store(false);
        // The thread touches no JUCE object: it only calls requestCallback, which CLAP allows from
        // any thread, and onMainThread does the pumping. It captures this, so stopMessagePump must
        // join it before the object goes.
        pumpThread = std::thread([this] {
            while (!pumpThreadStop.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
                if (!pumpThreadStop.load())
                    host->requestCallback(host);
            }
        });
    }
}

void ClapPlugin::stopMessagePump()
{
    if (!pumpRunning)
        return;
    // Cleared first, so that a change of descriptors during the shutdown registers nothing new.
    pumpRunning = false;
    if (timerRegistered)
        hostTimers->unregisterTimer(host, timerId);
    timerRegistered = false;
    timerId = invalidId;
    // Unhooked before the host's watches are given up, so that no notification comes in between.
    if (fdListenerRegistered)
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    fdListenerRegistered = false;
    if (hostFds != nullptr)
        for (int fd : hostWatchedFds)
            hostFds->unregisterFd(host, fd);
    hostWatchedFds.clear();
    pumpThreadStop.store(true);
    // Waits for at most about one sleep of 16 ms, as the thread tests the stop flag after waking.
    if (pumpThread.joinable())
        pumpThread.join();
    pumpByCallback.store(false);
}

// Runs waiting JUCE messages and then lets the editor paint, within a time budget, so the host's
// main thread is not held up. It is reached from timers, descriptors, onMainThread and some window
// calls, so it checks for itself that it is on the message thread.
void ClapPlugin::pumpMessages()
{
    if (!initialised || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    // Several instances share one loop; a handler that ends up here again returns at once.
    static bool running = false;
    if (running)
        return;
    const XErrorTrap trap;
    // Resets the flag on each way out, an exception included.
    const juce::ScopedValueSetter<bool> inside(running, true);
    const auto seconds = [] { return 0.001 * juce::Time::getMillisecondCounterHiRes(); };
    const double start = seconds();
    // A pass over the loop's descriptors at a time, while the budget lasts; what is still waiting
    // then is left for the next callback (the host calls again at once for a ready descriptor).
    while (seconds() - start < messageBudget && juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
    // Asked for only now, as a handler may have changed the editor. Painting gets what is left of
    // callBudget but at least paintBudget, so busy messages cannot stop it altogether.
    if (auto* frames = frameGate())
        frames->paintFrame(seconds(), std::max(paintBudget, callBudget - (seconds() - start)));
}

FrameGate* ClapPlugin::frameGate() const
{
    // The editor owns it; were it ever to put another cached image in its place, this one is gone.
    return editor != nullptr && gate != nullptr && editor->getCachedComponentImage() == gate ? gate : nullptr;
}

// Brings the host's watches in line with JUCE's descriptors: with 5 and 7 watched and 7 and 9
// wanted, 5 is unregistered and 9 registered.
void ClapPlugin::syncHostFds()
{
    if (hostFds == nullptr || !pumpRunning)
        return;
    const auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    for (auto it = hostWatchedFds.begin(); it != hostWatchedFds.end();)
    {
        if (std::find(wanted.begin(), wanted.end(), *it) == wanted.end())
        {
            hostFds->unregisterFd(host, *it);
            it = hostWatchedFds.erase(it);
        }
        else
            ++it;
    }
    // A descriptor the host refuses is not noted as watched, so the next sync tries it again.
    for (int fd : wanted)
        if (std::find(hostWatchedFds.begin(), hostWatchedFds.end(), fd) == hostWatchedFds.end()
            && hostFds->registerFd(host, fd, posixFdRead | posixFdError))
            hostWatchedFds.push_back(fd);
}

// JUCE calls this when its set of descriptors changes. The host's functions and hostWatchedFds
// belong to the main thread, so a call on another thread does nothing here.
void ClapPlugin::fdCallbacksChanged()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
        syncHostFds();
}

} // namespace murkclap
