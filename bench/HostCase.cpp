/*
 * Measures what plug-in faces cost a host's main thread while their knobs move. Each face gets a
 * callback that turns its block number into parameter, module and note events, while one shared
 * main loop runs all the faces and gathers the timings. Any failure on the way leaves `ran` false
 * and puts the reason in `why`.
 */
#include "bench/HostCase.h"

#include "ClapTestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <X11/Xlib.h>

namespace facebench
{
namespace
{
using namespace claptest;

// The knobs of the first slots (eight to a slot) take new values `perSecond` times a second, each
// along a wave of its own (2 to 8 seconds for the whole range and back); once a second one of
// those slots takes another module.
void automateKnobs(PlayingFace& face, unsigned seed, int parameters, int perSecond)
{
    face.play([&face, seed, parameters, perSecond](long b, EventList& events) {
        // The generator outlives the call, so each block continues the sequence; block 0 restarts
        // it from the seed, which makes the draws repeatable.
        thread_local std::mt19937 rng;
        if (b == 0)
            rng.seed(seed);
        const double rate = 48000.0, block = (double) face.block;
        const auto change = [b, rate, block](double perSecondIn) {
            // Counts the changes due by the start of block n. With 480-sample blocks and 10
            // changes a second that is n / 10, so every tenth block differs from its predecessor.
            // Block 0 also counts as a change, because block -1 floors to -1.
            const auto at = [&](long n) { return (long) std::floor((double) n * block * perSecondIn / rate); };
            return at(b) != at(b - 1);
        };
        // Rounded up, so a partly used slot counts: 12 parameters at eight knobs give 2 slots.
        const int slots = std::min(rack::slots, (parameters + rack::knobs - 1) / rack::knobs);
        const double t = (double) b * block / rate;
        if (change((double) perSecond))
            for (int p = 0; p < parameters; ++p)
            {
                // Seed 11 gives knob 0 a period of 4.75 s and knob 2, where 25 wraps to 1, 2.25 s.
                const double period = 2.0 + 0.25 * (double) ((p * 7 + (int) seed) % 24);
                const double v = 0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * (t / period + 0.13 * p));
                events.param(0, face.ids[rack::knobIndex(p / rack::knobs, p % rack::knobs)], v);
            }
        if (change(1.0))
        {
            const int s = (int) (rng() % (unsigned) slots);
            events.param(1, face.ids[rack::typeIndex(s)], rack::moduleOf(s, (unsigned) rng()));
        }
        if (b % 3000 == 0)
            events.noteOn(2, 48 + (int) (b / 3000) % 24);
        // Still the same b / 3000 as at the note's start, so the same key is released: 49 starts
        // at block 3000 and ends at block 5000.
        if (b % 3000 == 2000)
            events.noteOff(2, 48 + (int) (b / 3000) % 24);
    });
}
} // namespace

HostFigures automatedFaces(int instances, double scale, double seconds, int parameters, int changesPerSecond)
{
    HostFigures figures;
    if (std::getenv("DISPLAY") == nullptr)
    {
        figures.why = "needs an X display";
        return figures;
    }
    const auto& library = Library::get(Build::real);
    if (library.factory == nullptr)
    {
        figures.why = "the plug-in did not load: " + library.error;
        return figures;
    }
    Display* const x = XOpenDisplay(nullptr);
    if (x == nullptr)
    {
        figures.why = "cannot open the X display";
        return figures;
    }
    {
        MainLoop loop;
        std::vector<std::unique_ptr<PlayingFace>> faces;
        for (int i = 0; i < instances; ++i)
        {
            faces.push_back(std::make_unique<PlayingFace>(library, x, loop, scale));
            if (!faces.back()->ok())
            {
                figures.why = "the editor did not open";
                break;
            }
            loop.add(faces.back()->host, faces.back()->instance);
        }
        // One face that failed to open skips the whole measurement.
        if (figures.why.empty())
        {
            // Opened and painted once; then the automation, measured from its first second on.
            loop.run(0.5);
            for (size_t i = 0; i < faces.size(); ++i)
                automateKnobs(*faces[i], 11u + (unsigned) i, parameters, changesPerSecond);
            loop.run(1.0);
            // Drops the cost of opening and of the first automated second.
            loop.resetFigures();
            loop.run(seconds);
            figures.ran = true;
            figures.share = loop.runSeconds > 0.0 ? loop.cpuSeconds / loop.runSeconds : 0.0;
            figures.longestMs = loop.longestMs;
            figures.longestCall = loop.longestCall;
            figures.longestCpuMs = loop.longestCpuMs;
        }
        faces.clear();
    }
    // The faces were built on this connection, so it closes after they are gone.
    XCloseDisplay(x);
    return figures;
}
} // namespace facebench
