#pragma once
// The face benchmark's host case, kept apart from JUCE (Xlib's names clash with it): the built CLAP
// plug-in loaded by the project's CLAP test host, instances with their faces embedded in X windows,
// an audio thread each and the host's main loop calling the plug-ins' timers and descriptors. The
// figures are what the host's main thread pays inside the plug-ins' calls.
#include <string>

namespace facebench
{
struct HostFigures
{
    bool ran = false;
    std::string why;          // when it did not run
    double share = 0.0;       // the plug-ins' calls, as a share of the main thread's time
    double longestMs = 0.0;    // the longest single call, wall time
    std::string longestCall;   // what it was
    double longestCpuMs = 0.0; // the most CPU time a single call took
};

// `instances` faces at `scale` times the design size for `seconds`: the host sets `parameters`
// knobs of each rack to new values `changesPerSecond` times a second and swaps one module a second.
HostFigures automatedFaces(int instances, double scale, double seconds, int parameters, int changesPerSecond);
} // namespace facebench
