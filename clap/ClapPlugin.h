#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include "clap/ClapInterface.h"
#include "clap/FrameGate.h"
#include "clap/ParamEventQueue.h"
#include "processor/WrapperHooks.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>

// JUCE's Linux run loop: tells the plug-in which file descriptors the message loop watches.
#include <juce_events/native/juce_linux_EventLoopInternal.h>


namespace murkclap
{

// The host's transport as a JUCE play head. The audio thread sets it before each piece of a block;
// the processor reads it from inside processBlock on the same thread.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    void clear() { present = false; }
    void set(const TransportEvent& event, uint32_t atFrame);
    // Samples from the transport's own position to the start of the piece being rendered.
    void setRenderOffset(uint32_t frame) { renderFrame = frame; }
    void setSampleRate(double rate) { sampleRate = rate; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    bool present = false;
    TransportEvent transport {};
    uint32_t originFrame = 0;
    uint32_t renderFrame = 0;
    double sampleRate = 48000.0;
};

// One plug-in instance: the processor made by createPluginFilter, and everything the host reaches
// through the plug-in table and its extensions.
class ClapPlugin : private juce::AudioProcessorListener,
                   private juce::ComponentListener,
                   private juce::LinuxEventLoopInternal::Listener
{
public:
    ClapPlugin(const Host* host, const PluginDescriptor* descriptor);
    ~ClapPlugin() override;

    const Plugin* clapPlugin() const { return &table; }
    static ClapPlugin* from(const Plugin* plugin);

    // Sample rates the layer accepts at activation.
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 768000.0;

private:
    // Plug-in table ---------------------------------------------------------------------------
    bool init();
    void destroy();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    ProcessStatus process(const Process* process);
    const void* getExtension(const char* id) const;
    void onMainThread();

    // Audio ports, note ports ---------------------------------------------------------------
    uint32_t audioPortCount(bool isInput) const;
    bool audioPortInfo(uint32_t index, bool isInput, AudioPortInfo* info) const;
    uint32_t notePortCount(bool isInput) const;
    bool notePortInfo(uint32_t index, bool isInput, NotePortInfo* info) const;

    // Parameters ------------------------------------------------------------------------------
    struct ParamEntry
    {
        juce::AudioProcessorParameter* param = nullptr;
        juce::RangedAudioParameter* ranged = nullptr;
        Id id = invalidId;
        uint32_t flags = 0;
        double minValue = 0.0, maxValue = 1.0, defaultValue = 0.0;
        bool stepped = false;
        juce::String module;
    };
    void buildParamTable();
    int indexOf(Id id) const;
    double toPlain(const ParamEntry& entry, float normalised) const;
    float toNormalised(const ParamEntry& entry, double plain) const;
    uint32_t paramCount() const;
    bool paramInfo(uint32_t index, ParamInfo* info) const;
    bool paramValue(Id id, double* value) const;
    bool paramValueToText(Id id, double value, char* buffer, uint32_t capacity) const;
    bool paramTextToValue(Id id, const char* text, double* value) const;
    void paramFlush(const InputEvents* in, const OutputEvents* out);
    void applyParamValue(const ParamValueEvent& event);
    void sendOutgoing(const OutputEvents* out, uint32_t time);

    // State -----------------------------------------------------------------------------------
    bool saveState(const OutputStream* stream);
    bool loadState(const InputStream* stream);

    uint32_t latency() const;
    uint32_t tail() const;

    // Editor window ---------------------------------------------------------------------------
    bool guiApiSupported(const char* api, bool isFloating) const;
    bool guiCreate(const char* api, bool isFloating);
    void guiDestroy();
    bool guiGetSize(uint32_t* width, uint32_t* height) const;
    bool guiCanResize() const;
    bool guiResizeHints(GuiResizeHints* hints) const;
    bool guiAdjustSize(uint32_t* width, uint32_t* height) const;
    bool guiSetSize(uint32_t width, uint32_t height);
    bool guiSetParent(const Window* window);
    bool guiShow(bool visible);
    double editorScale() const;

    // JUCE's message loop, driven from the host's main thread. One call delivers messages for at
    // most `messageBudget` seconds and then paints the editor's frame in what is left of
    // `callBudget` (at least `paintBudget`): no call holds the host's thread much past a frame.
    static constexpr double callBudget = 0.010;
    static constexpr double messageBudget = 0.005;
    static constexpr double paintBudget = 0.002;
    void startMessagePump();
    void stopMessagePump();
    void pumpMessages();
    void syncHostFds();
    void fdCallbacksChanged() override;
    FrameGate* frameGate() const;

    // Processing helpers ----------------------------------------------------------------------
    void renderPiece(uint32_t from, uint32_t to);
    void addMidi(const uint8_t* bytes, int size, uint32_t frame);
    void addNote(const NoteEvent& event, bool on, uint32_t frame);
    void chokeNotes(const NoteEvent& event);
    // Asks the host, from its main thread, to read the parameter texts again when they changed.
    void checkParameterTexts();
    bool isQuiet() const;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void queueOutgoing(const OutgoingParamEvent& event);

    // juce::ComponentListener (the editor resizing itself)
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;

    template <typename Extension>
    const Extension* hostExtension(const char* id) const;

    // Marks the calling thread while it changes parameters on the host's behalf, so that the
    // processor's listener callbacks are not echoed back to the host.
    struct QuietScope
    {
        QuietScope(std::atomic<pthread_t>& slotIn) : slot(slotIn) { slot.store(pthread_self()); }
        ~QuietScope() { slot.store(pthread_t {}); }
        std::atomic<pthread_t>& slot;
    };

    Plugin table {};
    const Host* host = nullptr;
    const HostParams* hostParams = nullptr;
    const HostState* hostState = nullptr;
    const HostLatency* hostLatency = nullptr;
    const HostGui* hostGui = nullptr;
    const HostTimerSupport* hostTimers = nullptr;
    const HostPosixFdSupport* hostFds = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<juce::AudioProcessor> processor;
    WrapperHooks* hooks = nullptr; // the processor's, when it offers them
    std::vector<ParamEntry> params;
    std::vector<std::pair<Id, int>> idToIndex; // sorted by id

    bool initialised = false;
    std::atomic<bool> active { false };
    std::atomic<bool> processing { false };
    double sampleRate = 48000.0;
    uint32_t maxFrames = 0;

    // Audio thread
    juce::AudioBuffer<float> outputView;
    juce::MidiBuffer midi;
    int midiBytes = 0;
    static constexpr int midiCapacity = 1 << 16;
    static constexpr int maxOutputChannels = 8;
    float* outputChannels[maxOutputChannels] = {};
    int outputChannelCount = 0;
    TransportPlayHead playHead;

    ParamEventQueue<4096> outgoing;
    std::atomic<pthread_t> quietAudio {};
    std::atomic<pthread_t> quietMain {};

    // Work asked of the main thread by other threads (bits below).
    enum : uint32_t
    {
        pendingLatency = 1u << 0,
        pendingParamText = 1u << 1,
        pendingDirty = 1u << 2,
        pendingFlush = 1u << 3,
    };
    std::atomic<uint32_t> pendingMain { 0 };

    // Editor
    juce::AudioProcessorEditor* editor = nullptr;
    FrameGate* gate = nullptr; // owned by the editor, as its cached image
    bool hostResizing = false;
    bool pumpRunning = false;
    bool timerRegistered = false;
    Id timerId = invalidId;
    bool fdListenerRegistered = false;
    std::vector<int> hostWatchedFds;
    std::thread pumpThread; // asks the host for main-thread callbacks when it offers no timers
    std::atomic<bool> pumpThreadStop { false };
    std::atomic<bool> pumpByCallback { false };

    JUCE_DECLARE_NON_COPYABLE(ClapPlugin)
};

} // namespace murkclap
