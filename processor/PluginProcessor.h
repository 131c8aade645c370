#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "engine/sequencer/Sequencer.h"
#include "engine/specs/ModuleSpecs.h"
#include "processor/TeardownLock.h"
#include "processor/WrapperHooks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Adds the PARAM rows (value 0) for the route and arpeggiator parameters a tree lacks.
void fillMissingParams(juce::ValueTree& tree);

// The audio processor that every deliverable hosts: one per plug-in instance. It owns the 251 host
// parameters, the synth engine and the sequencer, and the few values the audio thread publishes for
// the face. The face reads the public fields directly; every edit other than turning a knob or
// flipping a switch goes through the rack-model operations below.
class VeltspireProcessor : public juce::AudioProcessor, public WrapperHooks, private juce::Timer
{
public:
    static constexpr int numSlots = 12;
    static constexpr int numKnobs = 8;
    static constexpr int numRoutes = 16;
    static constexpr int numSteps = 16;
    static constexpr int numParameters = 251;

    VeltspireProcessor();
    ~VeltspireProcessor() override;

    // juce::AudioProcessor --------------------------------------------------------------------
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int) override;
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override;
    void getStateInformation(juce::MemoryBlock&) override;
    void setStateInformation(const void*, int) override;
    bool isBusesLayoutSupported(const BusesLayout&) const override;

    // Parameters ------------------------------------------------------------------------------
    // Every parameter in host order. Text functions of the knob and destination parameters keep a
    // pointer to this processor, so the layout must not outlive it.
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Hands one parameter snapshot to the engine (voice-mode release, refade drop, type check, snap).
    void applyEngineParams(velt::EngineParams& snapshot);

    // The block's engine and sequencer snapshots, read through rawValues.
    velt::EngineParams readParams() const;
    velt::SeqParams readSeqParams() const;

    // Texts ------------------------------------------------------------------------------------
    // The module a slot holds in a fresh instance.
    static int defaultSlotType(int s);
    // "Blank plate", "GRUBWELL Saw Pit", or "Unknown part 7".
    static juce::String moduleName(int slot, int type);
    // "s1_k1" for (0, 0).
    static juce::String knobID(int slot, int knob);
    // The text of a knob of a slot at a normalised position, following the slot's current module.
    juce::String knobText(int slot, int knob, float value) const;
    // The normalised position a typed text stands for.
    float knobFromText(int slot, int knob, const juce::String& text) const;
    // The route destination whose name a typed text matches, else the number in it.
    int destinationFromText(const juce::String& text) const;

    // Rack model: queries ------------------------------------------------------------------------
    int slotType(int s) const;
    velt::Route route(int r) const;
    int findRoute(int source, int destination) const;
    bool routeAccepts(int source, int destination) const;
    bool destinationValid(int destination) const;
    bool routeLoose(int r) const;
    std::vector<int> destinationsFor(int source) const;
    static juce::String sourceName(int source);
    juce::String destinationName(int destination) const;
    juce::String routeText(int r) const;

    // Rack model: edits (each parameter write is one host change gesture) ----------------------
    void setParam(const juce::String& id, float value);
    void clearRoute(int r);
    void setRoute(int r, int source, int destination, float depth);
    int addRoute(int source, int destination, float depth);
    void moveRoute(int r, int destination);
    void setRouteDepth(int r, float depth);
    void swapModule(int s, int type);
    void exchangeSlots(int a, int b);
    void keyEvent(int note, bool down);

    // Factory presets ---------------------------------------------------------------------------
    // The number of factory presets (at least 1), their categories and per-index queries.
    static int numFactoryPrograms();
    static const juce::StringArray& programCategories();
    static juce::String programCategory(int index);
    juce::String factoryProgramName(int index) const;
    // Loads factory preset `index` (ignored when out of range), even when it is the current one.
    void loadFactoryProgram(int index);
    // The same, but does nothing when `index` is already the current program.
    void selectFactoryProgram(int index);
    // Lines of the last factory load that ran and that were skipped as malformed.
    int lastFactoryLinesApplied = 0;
    int lastFactoryLinesSkipped = 0;

    // State and user presets ----------------------------------------------------------------------
    // Restores a block written by getStateInformation; false (and nothing changed) for anything else.
    bool restoreState(const void* data, int sizeInBytes) override;

    // Wrapper hooks -------------------------------------------------------------------------------
    void chokeNote(int key) override;
    bool takeParameterTextChange() override;

    // What a preset load replaces, so that it can be undone.
    struct Snapshot
    {
        juce::ValueTree tree;
        int program = 0;
        juce::String userPresetName;
        juce::String packName;
    };
    Snapshot takeSnapshot();
    void restoreSnapshot(const Snapshot& snapshot);

    // When set, the user preset folder is its child "Presets" and no take-over happens.
    static juce::File& userDataOverride();
    static juce::File userPresetFolder();
    // The folder of installed producer packs, one folder per pack: the user preset folder's child
    // "Packs". It is not created here.
    static juce::File packsFolder();
    static juce::File userPresetFile(const juce::String& name);
    // A file name holds at most 255 bytes, so no more characters of a name can be kept: a longer
    // name is cut to them before it is cleaned.
    static constexpr int maxNameCharacters = 255;
    // The name trimmed, made a legal file name and cut to its first presetNameLength characters.
    static juce::String legalPresetName(const juce::String& name);
    static constexpr int presetNameLength = 60;
    static juce::Array<juce::File> userPresetFiles();
    bool saveUserPreset(const juce::String& name);
    bool loadUserPreset(const juce::File& file);

private:
    // Held by the destructor until the members below are gone (see TeardownLock).
    veltspire::TeardownLock teardownLock;

public:
    // Published for the face (audio thread writes, face reads) --------------------------------
    std::atomic<int> seqStepShown { -1 };
    std::atomic<int> voicesActive { 0 };
    std::atomic<int> lastHeldKey { -1 };
    std::atomic<int> keyEventCount { 0 };
    std::atomic<float> peakLevel { 0.0f };

    // Raw values of s1_type .. s12_type.
    std::array<std::atomic<float>*, numSlots> slotTypeValues {};

    juce::AudioProcessorValueTreeState apvts;

    // Bumped by every wholesale state change; the audio thread refades the effect slots on a change.
    std::atomic<int> stateGeneration { 0 };
    int lastSeenGeneration = 0;

    // Raw values of every parameter in snapshot order: 12 types, 12 on switches, 96 knobs
    // slot-major, 16 route sources, 16 destinations, 16 depths, the 18 globals, seq_arp, then the
    // step gates, pitches, accents and slides.
    std::array<std::atomic<float>*, numParameters> rawValues {};

    velt::Engine engine;
    velt::Sequencer sequencer;

    int currentProgram = 0;
    juce::String userPresetName;
    juce::String packName;

    // Press stamps of held keys (0: up) and their source.
    uint32_t keyStamp[128] = {};
    uint32_t keyStampCounter = 0;

    // Indices into rawValues.
    enum RawIndex : int
    {
        rawType = 0,
        rawIn = 12,
        rawKnob = 24,
        rawRouteSource = 120,
        rawRouteDestination = 136,
        rawRouteDepth = 152,
        rawInput = 168,
        rawOutput,
        rawMode,
        rawVoices,
        rawGlide,
        rawBend,
        rawFilterRouting,
        rawAmpA,
        rawAmpD,
        rawAmpS,
        rawAmpR,
        rawAmpVel,
        rawSeqOn,
        rawSeqRate,
        rawSeqSteps,
        rawSeqSwing,
        rawSeqGate,
        rawSeqLatch,
        rawSeqArp,
        rawStepOn = 187,
        rawStepPitch = 203,
        rawStepAccent = 219,
        rawStepSlide = 235,
    };

private:
    // The legal range and default of each raw value, so that a value a host pushed past the
    // parameter's range (NaN included) never reaches the engine.
    struct RawLimits
    {
        float low = 0.0f, high = 1.0f, fallback = 0.0f;
    };
    std::array<RawLimits, numParameters> rawLimits {};

    // The module of each slot the parameter texts were last reported for.
    std::array<std::atomic<int>, numSlots> reportedTypes {};
    // Asks the host to read the parameter texts again after a swap (message thread).
    void timerCallback() override;
    void reportTextChange();

    // Running status of the MIDI stream (audio thread).
    uint8_t midiStatus = 0;

    float readRaw(int index) const;
    int readRounded(int index) const;
    bool readSwitch(int index) const;

    void handleMidi(const uint8_t* data, int size);
    void handleMessage(uint8_t status, uint8_t data1, uint8_t data2);
    void seqKeyDown(int note);
    void seqKeyUp(int note);
    void restartArpeggio();
    // Releases the sequencer's notes, forgets held and latched keys and stops it.
    void stopSequencer();
    void stampKey(int note);
    void unstampKey(int note);
    void followTransport(bool playing, double ppq);
    // Takes a state or preset tree into the parameter tree: strips the session-only properties,
    // drops rows of other tags that would set a parameter, adds rows older trees lack, turns
    // unreadable numbers into defaults and clamps the others to their range, bumps the generation.
    void adoptTree(juce::ValueTree tree);
    void sanitiseTree(juce::ValueTree& tree) const;
    // Resets every parameter and runs factory preset `index` (a valid index).
    void applyFactory(int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeltspireProcessor)
};
