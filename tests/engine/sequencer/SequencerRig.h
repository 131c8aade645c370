#pragma once
#include "engine/Engine.h"
#include "engine/sequencer/Sequencer.h"
#include "support/EngineHarness.h"

#include <vector>

namespace seqtest
{
// A note event the sequencer caused, placed before the sample it first affects.
struct Event
{
    enum Kind
    {
        on,    // a voice started (new attack)
        off,   // a voice's key went up
        slide  // a sounding voice moved to a new note without a new attack
    };
    long sample = 0;
    Kind kind = on;
    int note = 0;
};

// An engine and a sequencer prepared together, with the processor's key rules, and a way to render
// while recording the note events the sequencer causes. The amp envelope has instant attack and
// release, so whether an event came before or after a rendered sample shows in the envelope.
struct Rig
{
    murktest::EngineHarness harness;
    velt::Engine* engine = &harness.engine();
    velt::Sequencer seq;
    velt::SeqParams params;
    long rendered = 0; // samples rendered so far
    std::vector<float> left, right;

    explicit Rig(double sampleRate = 48000.0, double bpm = 120.0, int mode = 0);

    void setBpm(double bpm);
    // Puts the usual Saw Pit rack in (the sequencer's notes then sound).
    void useSaw();
    // Hands the current `params` over as a new block's snapshot (keeps the tempo).
    void apply();

    // The processor's key rules while the sequencer is on.
    void press(int note);
    void release(int note);

    // Renders `samples` one at a time, recording the events.
    std::vector<Event> run(long samples);
    // Renders one block of `samples` in a single call (events are not placed).
    void block(int samples);

    static std::vector<int> notesOf(const std::vector<Event>& events, Event::Kind kind);
    static std::vector<long> timesOf(const std::vector<Event>& events, Event::Kind kind);
};
} // namespace seqtest
