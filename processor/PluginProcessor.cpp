// The processor's construction, bus rules, editor hook, preparation and the parameter hand-over to
// the engine that preparation and block processing share.
#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>

VeltspireProcessor::VeltspireProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "STATE", createParameterLayout())
{
    // Look every raw value up once, in snapshot order, so that the audio thread never searches.
    auto bind = [this](int index, const juce::String& id) {
        rawValues[(size_t) index] = apvts.getRawParameterValue(id);
        auto& limits = rawLimits[(size_t) index];
        if (auto* parameter = apvts.getParameter(id))
        {
            const auto& range = parameter->getNormalisableRange();
            limits.low = range.start;
            limits.high = range.end;
            limits.fallback = parameter->convertFrom0to1(parameter->getDefaultValue());
        }
    };

    for (int s = 0; s < numSlots; ++s)
    {
        const juce::String i(s + 1);
        bind(rawType + s, "s" + i + "_type");
        bind(rawIn + s, "s" + i + "_in");
        for (int j = 0; j < numKnobs; ++j)
            bind(rawKnob + s * numKnobs + j, knobID(s, j));
        slotTypeValues[(size_t) s] = rawValues[(size_t) (rawType + s)];
    }
    for (int r = 0; r < numRoutes; ++r)
    {
        const juce::String n(r + 1);
        bind(rawRouteSource + r, "r" + n + "_src");
        bind(rawRouteDestination + r, "r" + n + "_dst");
        bind(rawRouteDepth + r, "r" + n + "_amt");
    }
    const char* const globals[] = { "input",  "output", "mode",    "voices",    "glide",     "bend",
                                    "filter_routing", "amp_a", "amp_d", "amp_s", "amp_r", "amp_vel",
                                    "seq_on", "seq_rate", "seq_steps", "seq_swing", "seq_gate", "seq_latch",
                                    "seq_arp" };
    for (int g = 0; g < 19; ++g)
        bind(rawInput + g, globals[g]);
    for (int k = 0; k < numSteps; ++k)
    {
        const juce::String n(k + 1);
        bind(rawStepOn + k, "q" + n + "_on");
        bind(rawStepPitch + k, "q" + n + "_pitch");
        bind(rawStepAccent + k, "q" + n + "_acc");
        bind(rawStepSlide + k, "q" + n + "_slide");
    }

    for (int s = 0; s < numSlots; ++s)
        reportedTypes[(size_t) s].store(slotType(s), std::memory_order_relaxed);
    startTimer(100);
}

VeltspireProcessor::~VeltspireProcessor()
{
    // A wrapper may delete the processor on a thread of its host while the message thread runs the
    // parameter tree's timer (which restarts itself from inside its callback) or this processor's
    // own. The message thread is kept out until the members are gone; the timers are stopped first.
    teardownLock.hold();
    stopTimer();
}

const juce::String VeltspireProcessor::getName() const { return "Murkhollow"; }
void VeltspireProcessor::releaseResources() {}
double VeltspireProcessor::getTailLengthSeconds() const { return 2.0; }
bool VeltspireProcessor::acceptsMidi() const { return true; }
bool VeltspireProcessor::producesMidi() const { return false; }
bool VeltspireProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* VeltspireProcessor::createEditor() { return new VeltspireEditor(*this); }
bool VeltspireProcessor::hasEditor() const { return true; }
int VeltspireProcessor::getNumPrograms() { return 1; }
int VeltspireProcessor::getCurrentProgram() { return 0; }
void VeltspireProcessor::setCurrentProgram(int) {}
const juce::String VeltspireProcessor::getProgramName(int) { return "Murkhollow"; }
void VeltspireProcessor::changeProgramName(int, const juce::String&) {}

bool VeltspireProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet().size() > 0)
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void VeltspireProcessor::prepareToPlay(double sampleRate, int)
{
    // The wrappers never pass a rate of zero or below; should one arrive, the engine's own
    // 48000 Hz keeps every memory size sane.
    const double rate = (std::isfinite(sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;

    // The engine's part: its rate, the process-wide tables (built once per process, so the audio
    // thread only ever reads them), envelope cache, delay memories, noise tables, generator seeds,
    // DC blocker, reset (which arms the snap) and control-step position.
    engine.prepare(rate);

    lastSeenGeneration = stateGeneration.load();

    auto snapshot = readParams();
    applyEngineParams(snapshot);

    auto& seq = sequencer;
    seq.soundingCount = 0;
    seq.heldCount = 0;
    seq.latchedCount = 0;
    restartArpeggio();
    seq.sliding = false;
    seq.running = false;
    seq.hostPlaying = false;
    seq.nextStep = 0;
    seq.stepPlaying = -1;
    seq.beatPos = 0.0;
    seq.gateOffAt = 1e300;
    seq.sampleRate = rate;
    seq.setParams(engine, readSeqParams());

    midiStatus = 0;
}

void VeltspireProcessor::applyEngineParams(velt::EngineParams& snapshot)
{
    // Voice-mode release, refade drop of unchanged effect slots, copy, family check of the module
    // types and, when armed, the snap.
    engine.applyParams(snapshot);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeltspireProcessor();
}
