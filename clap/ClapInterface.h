/*
 * Declares the plain C-layout structs and constants that pass between a CLAP host and the plug-in;
 * the only function is a version check. Calls run both ways through structs of function pointers:
 * the host drives a Plugin table, and the plug-in calls back through the Host table it got at
 * creation. Either side finds further tables by string id through getExtension and casts the
 * untyped result to the struct that belongs to that id, so ids and structs must stay paired.
 * Events start with an EventHeader, which lets event lists hand them out as header pointers. The
 * assertions at the end stop the build when a checked size or offset moves.
 */
#pragma once
// The CLAP 1.2 binary interface as this plug-in speaks it: the entry object, the plug-in factory, the
// plug-in and host tables, processing and events, and the extensions the plug-in offers or asks the
// host for. Type and member names are this project's own; what hosts rely on is kept exactly:
// member order and types (so every layout matches), the string ids and the numeric constants.
// Every function pointer uses the C calling convention of the platform (plain functions on x86-64 Linux).

#include <cstddef>
#include <cstdint>

namespace murkclap
{

// ---------------------------------------------------------------------------------------------
// Versions and ids

struct Version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// The interface revision this layer was written against.
constexpr Version interfaceVersion { 1, 2, 7 };

// Every 1.x version is compatible; 0.x were development versions.
constexpr bool versionIsCompatible(const Version& v) { return v.major >= 1; }

using Id = uint32_t;
// Reserved as "none". ClapPlugin reports it as the in-place pair of its output port, stores it
// while no timer is registered, and steps past it when it numbers parameters.
constexpr Id invalidId = 0xFFFFFFFFu;

// These lengths are part of the binary layout: the info structs embed arrays of this size, so
// another value would shift the fields behind them. The terminator counts, which leaves 255 bytes
// of text in a name.
constexpr std::size_t nameSize = 256;
constexpr std::size_t pathSize = 1024;

// ---------------------------------------------------------------------------------------------
// Plug-in description, host and plug-in tables

struct PluginDescriptor
{
    // The version takes 12 bytes, so 4 bytes of padding follow before the first pointer.
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated list
};

// The host's side of the connection. The plug-in receives a pointer to it in createPlugin and
// passes that pointer back as the first argument of each call, so that the host can find its own
// instance through hostData.
struct Host
{
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // The result is untyped and null for an extension the host lacks. The struct behind it follows
    // from the id alone, so a wrong pairing compiles and then calls through the wrong table.
    const void* (*getExtension)(const Host* host, const char* extensionId);
    void (*requestRestart)(const Host* host);
    void (*requestProcess)(const Host* host);
    // Asks the host to call onMainThread later. Work noticed on the audio thread reaches the main
    // thread this way.
    void (*requestCallback)(const Host* host);
};

// Declared ahead because the process pointer in Plugin names it before its definition.
struct Process;

using ProcessStatus = int32_t;
// The error is 0 and the successes are positive, the reverse of the common zero-for-success return
// code.
enum : ProcessStatus
{
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4,
};

// The table a host drives. The lifecycle nests: init comes first and destroy last, activate and
// deactivate enclose processing, and startProcessing and stopProcessing enclose the process calls.
// The callbacks get only this pointer, so the instance behind it has to be reached through
// pluginData.
struct Plugin
{
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init)(const Plugin* plugin);
    void (*destroy)(const Plugin* plugin);
    // Fixes the sample rate and the bounds for the block length. Buffers can be sized for
    // maxFrames here, because a later block may not be longer.
    bool (*activate)(const Plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void (*deactivate)(const Plugin* plugin);
    bool (*startProcessing)(const Plugin* plugin);
    void (*stopProcessing)(const Plugin* plugin);
    void (*reset)(const Plugin* plugin);
    ProcessStatus (*process)(const Plugin* plugin, const Process* process);
    const void* (*getExtension)(const Plugin* plugin, const char* id);
    void (*onMainThread)(const Plugin* plugin);
};

// ---------------------------------------------------------------------------------------------
// Entry object and factory

struct PluginEntry
{
    Version clapVersion;
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    // Returns null for an unknown factory id; for pluginFactoryId the result is a PluginFactory.
    const void* (*getFactory)(const char* factoryId);
};

constexpr const char* pluginFactoryId = "clap.plugin-factory";

// Descriptors are listed by index, from 0 to getPluginCount() - 1, while createPlugin goes by the
// descriptor's id string. The plug-in it returns still has to be initialised through its own init.
struct PluginFactory
{
    uint32_t (*getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
    const Plugin* (*createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// ---------------------------------------------------------------------------------------------
// Events

constexpr uint16_t coreEventSpace = 0;

// A reader holds only this header until it has checked size against the struct it wants, then
// casts. The meaning of type depends on spaceId: 0 is a note-on only in the core space.
struct EventHeader
{
    uint32_t size; // of the whole event, header included
    uint32_t time; // sample offset within the block
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};

enum : uint32_t
{
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1,
};

// These numbers are valid only together with coreEventSpace, so spaceId has to be tested first.
enum : uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

// The key ends at byte 26, so 6 bytes of padding bring velocity to offset 32 and the whole to 40
// bytes. Negative address fields are wildcards: key -1 with channel 2 means all keys of channel 2.
struct NoteEvent
{
    EventHeader header;
    int32_t noteId; // -1: any
    int16_t portIndex;
    int16_t channel; // 0..15, -1: any
    int16_t key; // 0..127, -1: any
    double velocity; // 0..1
};

// The unit of the value depends on the expression. ClapPlugin::process acts on pressure alone,
// which it reads as 0..1.
enum : int32_t
{
    noteExpressionVolume = 0,
    noteExpressionPan = 1,
    noteExpressionTuning = 2,
    noteExpressionVibrato = 3,
    noteExpressionExpression = 4,
    noteExpressionBrightness = 5,
    noteExpressionPressure = 6,
};

struct NoteExpressionEvent
{
    EventHeader header;
    int32_t expressionId;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

// Four bytes of padding after paramId put cookie at offset 24. The value is in the parameter's
// plain units, between minValue and maxValue of its ParamInfo, not normalised to 0..1.
struct ParamValueEvent
{
    EventHeader header;
    Id paramId;
    // An opaque pointer that a plug-in may publish in ParamInfo to save the lookup by id.
    // ClapPlugin publishes null and goes by paramId.
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

// Has the same shape as ParamValueEvent, so only header.type tells them apart. The amount is an
// offset on top of the parameter's value and does not replace it.
struct ParamModEvent
{
    EventHeader header;
    Id paramId;
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double amount;
};

// Begin and end share this struct; header.type says which one it is.
struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

// Fixed-point musical and clock time: value / 2^31 beats or seconds.
using BeatTime = int64_t;
using SecTime = int64_t;
// Storing 4.5 beats gives 4.5 * 2147483648 = 9663676416; dividing by the factor gives the beats
// back.
constexpr double beatTimeFactor = 2147483648.0;
constexpr double secTimeFactor = 2147483648.0;

// The "has" bits vouch for the fields they name. Without transportHasTempo, for example, tempo
// must not be read.
enum : uint32_t
{
    transportHasTempo = 1u << 0,
    transportHasBeatsTimeline = 1u << 1,
    transportHasSecondsTimeline = 1u << 2,
    transportHasTimeSignature = 1u << 3,
    transportIsPlaying = 1u << 4,
    transportIsRecording = 1u << 5,
    transportIsLoopActive = 1u << 6,
    transportIsWithinPreRoll = 1u << 7,
};

// Reaches the plug-in in two ways: through Process::transport for the start of a block, and as an
// event in the input list for a change inside it, where header.time gives the frame.
struct TransportEvent
{
    EventHeader header;
    uint32_t flags;
    BeatTime songPosBeats;
    SecTime songPosSeconds;
    double tempo; // beats per minute
    double tempoInc; // tempo change per sample
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecTime loopStartSeconds;
    SecTime loopEndSeconds;
    BeatTime barStart;
    int32_t barNumber;
    uint16_t timeSigNumerator;
    uint16_t timeSigDenominator;
};

// There is room for three bytes whatever the message, so the length in use has to be worked out
// from the status byte: a program change, 0xC0, uses two.
struct MidiEvent
{
    EventHeader header;
    uint16_t portIndex;
    uint8_t data[3];
};

// The bytes sit behind the pointer rather than in the event, so header.size does not cover them;
// the field size counts them.
struct MidiSysexEvent
{
    EventHeader header;
    uint16_t portIndex;
    const uint8_t* buffer;
    uint32_t size;
};

struct Midi2Event
{
    EventHeader header;
    uint16_t portIndex;
    uint32_t data[4];
};

// Indices run from 0 to size(list) - 1. Both functions take the list itself, and ctx belongs to
// whoever filled in the table.
struct InputEvents
{
    void* ctx;
    uint32_t (*size)(const InputEvents* list);
    const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

// tryPush returns false when the event was not taken.
struct OutputEvents
{
    void* ctx;
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

// ---------------------------------------------------------------------------------------------
// Processing

struct AudioBuffer
{
    // One pointer per channel. ClapPlugin renders in single precision and uses this array only,
    // never data64.
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    // Bit n set says that channel n holds one value for the whole block. Whoever writes varying
    // audio has to clear the bit, or a reader may look at the first sample alone.
    uint64_t constantMask;
};

struct Process
{
    int64_t steadyTime;
    uint32_t framesCount;
    const TransportEvent* transport; // null when the host has none (offline, free running)
    const AudioBuffer* audioInputs;
    // Not const, unlike the inputs: the plug-in writes constantMask here as well as the samples.
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

// ---------------------------------------------------------------------------------------------
// Streams

struct InputStream
{
    void* ctx;
    // Bytes read, 0 at the end of the stream, -1 on error.
    int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};

// A single call may move fewer bytes than asked for, for writing as for reading, so callers repeat
// it with the remainder as saveState and loadState do.
struct OutputStream
{
    void* ctx;
    // Bytes written, -1 on error.
    int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};

// ---------------------------------------------------------------------------------------------
// Extension: audio ports

constexpr const char* extAudioPorts = "clap.audio-ports";
constexpr const char* portMono = "mono";
constexpr const char* portStereo = "stereo";

enum : uint32_t
{
    audioPortIsMain = 1u << 0,
    audioPortSupports64Bits = 1u << 1,
    audioPortPrefers64Bits = 1u << 2,
    audioPortRequiresCommonSampleSize = 1u << 3,
};

// The plug-in fills this in host memory. The name is copied into the struct, but portType stays a
// pointer, so it must refer to text that outlives the call, such as portStereo.
struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;
    // The id of the port in the other direction that may share its buffer with this one, or
    // invalidId when there is none.
    Id inPlacePair;
};

// Inputs and outputs are numbered separately, each from 0.
struct PluginAudioPorts
{
    uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

// ---------------------------------------------------------------------------------------------
// Extension: note ports

constexpr const char* extNotePorts = "clap.note-ports";

enum : uint32_t
{
    noteDialectClap = 1u << 0,
    noteDialectMidi = 1u << 1,
    noteDialectMidiMpe = 1u << 2,
    noteDialectMidi2 = 1u << 3,
};

// supportedDialects is a set of bits; preferredDialect is a single one of them.
struct NotePortInfo
{
    Id id;
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[nameSize];
};

struct PluginNotePorts
{
    uint32_t (*count)(const Plugin* plugin, bool isInput);
    bool (*get)(const Plugin* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

// ---------------------------------------------------------------------------------------------
// Extension: parameters

constexpr const char* extParams = "clap.params";

// The bits combine: a stepped, automatable parameter has 1 + 32 = 33.
enum : uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadonly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsAutomatablePerNoteId = 1u << 6,
    paramIsAutomatablePerKey = 1u << 7,
    paramIsAutomatablePerChannel = 1u << 8,
    paramIsAutomatablePerPort = 1u << 9,
    paramIsModulatable = 1u << 10,
    paramIsModulatablePerNoteId = 1u << 11,
    paramIsModulatablePerKey = 1u << 12,
    paramIsModulatablePerChannel = 1u << 13,
    paramIsModulatablePerPort = 1u << 14,
    paramRequiresProcess = 1u << 15,
    paramIsEnum = 1u << 16,
};

// No padding is needed: id and flags fill 8 bytes ahead of the pointer, and 16 + 256 + 1024 = 1296
// is a multiple of 8 for the doubles, which gives 1320 bytes.
struct ParamInfo
{
    Id id;
    uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

// Parameters are listed by index but addressed by id everywhere else, and values are in plain
// units. flush carries parameter events in both directions when no process call is there to do it.
struct PluginParams
{
    uint32_t (*count)(const Plugin* plugin);
    bool (*getInfo)(const Plugin* plugin, uint32_t paramIndex, ParamInfo* info);
    bool (*getValue)(const Plugin* plugin, Id paramId, double* value);
    bool (*valueToText)(const Plugin* plugin, Id paramId, double value, char* buffer, uint32_t capacity);
    bool (*textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
    void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// The bits combine; ClapPlugin sends values and text together, which is 3.
enum : uint32_t
{
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3,
};

enum : uint32_t
{
    paramClearAll = 1u << 0,
    paramClearAutomations = 1u << 1,
    paramClearModulations = 1u << 2,
};

struct HostParams
{
    void (*rescan)(const Host* host, uint32_t flags);
    void (*clear)(const Host* host, Id paramId, uint32_t flags);
    void (*requestFlush)(const Host* host);
};

// ---------------------------------------------------------------------------------------------
// Extension: state

constexpr const char* extState = "clap.state";

// The byte format is the plug-in's own business; the host only stores the stream and hands it
// back.
struct PluginState
{
    bool (*save)(const Plugin* plugin, const OutputStream* stream);
    bool (*load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState
{
    void (*markDirty)(const Host* host);
};

// ---------------------------------------------------------------------------------------------
// Extensions: latency and tail

constexpr const char* extLatency = "clap.latency";

struct PluginLatency
{
    uint32_t (*get)(const Plugin* plugin);
};

struct HostLatency
{
    void (*changed)(const Host* host);
};

constexpr const char* extTail = "clap.tail";

struct PluginTail
{
    uint32_t (*get)(const Plugin* plugin); // samples; 0xFFFFFFFF means endless
};

struct HostTail
{
    void (*changed)(const Host* host);
};

// ---------------------------------------------------------------------------------------------
// Extension: editor window

constexpr const char* extGui = "clap.gui";
constexpr const char* windowApiX11 = "x11";
constexpr const char* windowApiWayland = "wayland";

// api says which union member is valid, so compare it before reading one. The members overlay one
// another, which keeps the struct at 16 bytes.
struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

// The two ratio fields count only while preserveAspectRatio is set.
struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

// create comes before the calls that need an editor, setParent before show, and destroy ends it.
// Each getSize and adjustSize pointer is written by the plug-in; adjustSize also reads the wished
// size from it.
struct PluginGui
{
    bool (*isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create)(const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy)(const Plugin* plugin);
    bool (*setScale)(const Plugin* plugin, double scale);
    bool (*getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*canResize)(const Plugin* plugin);
    bool (*getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
    bool (*setParent)(const Plugin* plugin, const Window* window);
    bool (*setTransient)(const Plugin* plugin, const Window* window);
    void (*suggestTitle)(const Plugin* plugin, const char* title);
    bool (*show)(const Plugin* plugin);
    bool (*hide)(const Plugin* plugin);
};

struct HostGui
{
    void (*resizeHintsChanged)(const Host* host);
    bool (*requestResize)(const Host* host, uint32_t width, uint32_t height);
    bool (*requestShow)(const Host* host);
    bool (*requestHide)(const Host* host);
    void (*closed)(const Host* host, bool wasDestroyed);
};

// ---------------------------------------------------------------------------------------------
// Extensions: main-thread timers and file descriptors offered by the host

constexpr const char* extTimerSupport = "clap.timer-support";

struct PluginTimerSupport
{
    void (*onTimer)(const Plugin* plugin, Id timerId);
};

// registerTimer writes the new id through timerId; the same id comes back in onTimer and is needed
// to unregister.
struct HostTimerSupport
{
    bool (*registerTimer)(const Host* host, uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer)(const Host* host, Id timerId);
};

constexpr const char* extPosixFdSupport = "clap.posix-fd-support";

enum : uint32_t
{
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2,
};

struct PluginPosixFdSupport
{
    void (*onFd)(const Plugin* plugin, int fd, uint32_t flags);
};

// The host watches a registered descriptor until unregisterFd and reports readiness through onFd.
struct HostPosixFdSupport
{
    bool (*registerFd)(const Host* host, int fd, uint32_t flags);
    bool (*modifyFd)(const Host* host, int fd, uint32_t flags);
    bool (*unregisterFd)(const Host* host, int fd);
};

// ---------------------------------------------------------------------------------------------
// Host extensions for thread checks and logging

constexpr const char* extThreadCheck = "clap.thread-check";

struct HostThreadCheck
{
    bool (*isMainThread)(const Host* host);
    bool (*isAudioThread)(const Host* host);
};

constexpr const char* extLog = "clap.log";

enum : int32_t
{
    logDebug = 0,
    logInfo = 1,
    logWarning = 2,
    logError = 3,
    logFatal = 4,
    logHostMisbehaving = 5,
    logPluginMisbehaving = 6,
};

struct HostLog
{
    void (*log)(const Host* host, int32_t severity, const char* message);
};

// Layouts hosts depend on, checked where the compiler can see them.
static_assert(sizeof(Version) == 12);
static_assert(sizeof(EventHeader) == 16);
static_assert(sizeof(NoteEvent) == 40);
static_assert(offsetof(NoteEvent, velocity) == 32);
static_assert(sizeof(ParamValueEvent) == 56);
static_assert(offsetof(ParamValueEvent, cookie) == 24);
static_assert(offsetof(ParamValueEvent, value) == 48);
static_assert(sizeof(ParamGestureEvent) == 20);
static_assert(sizeof(MidiEvent) == 24);
static_assert(offsetof(MidiEvent, data) == 18);
static_assert(offsetof(TransportEvent, songPosBeats) == 24);
static_assert(offsetof(TransportEvent, barNumber) == 96);
static_assert(sizeof(TransportEvent) == 104);
static_assert(sizeof(AudioBuffer) == 32);
static_assert(sizeof(Process) == 64);
static_assert(sizeof(ParamInfo) == 16 + nameSize + pathSize + 24);
// The 4 before the 8 is padding ahead of the portType pointer, and the last 4 is padding at the
// end: 288 bytes in all.
static_assert(sizeof(AudioPortInfo) == 4 + nameSize + 4 + 4 + 4 + 8 + 4 + 4);
static_assert(sizeof(NotePortInfo) == 12 + nameSize);
// The 4 after the 12 is padding behind the version, here and in Host; then come nine pointers.
static_assert(sizeof(PluginDescriptor) == 12 + 4 + 9 * 8);
static_assert(sizeof(Host) == 12 + 4 + 5 * 8 + 4 * 8);
static_assert(sizeof(Plugin) == 12 * 8);
static_assert(sizeof(Window) == 16);

} // namespace murkclap
