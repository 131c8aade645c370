// The face's cost, measured the way a host meets it: the editor is made on a processor, put into a
// host window, sized, painted and ticked. The window is the program's own (its peer records what the
// editor asks to repaint and paints nothing to a screen), so each frame costs what a host pays for
// it: the tick, the messages it posts and the paint of the repainted region into an image.
// Every case runs three times and the median run is printed.
//
//   murk_face_bench            every case
//   murk_face_bench --quick    shorter runs (a few seconds in all); CI runs this as face_bench_quick
#include "bench/BenchClock.h"
#include "bench/HostCase.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

using benchclock::residentMegabytes;
using benchclock::threadSeconds;
using benchclock::wallSeconds;

namespace
{
constexpr double frameSeconds = 1.0 / 30.0;
constexpr double rate = 48000.0;
constexpr int block = 512;

// A peer that keeps what its component asks to have repainted, for the host window below.
class RecordingPeer : public juce::ComponentPeer
{
public:
    RecordingPeer(juce::Component& c, int flagsIn) : juce::ComponentPeer(c, flagsIn) {}
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    juce::RectangleList<int> dirty;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& b, bool) override
    {
        bounds = b;
        handleMovedOrResized();
    }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>& area) override { dirty.add(area.getIntersection(bounds.withZeroOrigin())); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    // Paints what was asked for (or everything) into the image, as a platform peer does when the
    // window system asks it to, and forgets the request. Returns the area painted in pixels.
    long paintInto(juce::Image& image, bool everything)
    {
        if (everything)
        {
            dirty.clear();
            dirty.add(bounds.withZeroOrigin());
        }
        long area = 0;
        for (const auto& r : dirty)
            area += (long) r.getWidth() * r.getHeight();
        if (area > 0)
        {
            juce::LowLevelGraphicsSoftwareRenderer context(image, {}, dirty);
            handlePaint(context);
        }
        dirty.clear();
        return area;
    }

private:
    juce::Rectangle<int> bounds;
};

// The host's window around one editor.
class HostWindow : public juce::Component
{
public:
    HostWindow(VeltspireProcessor& processor, float scale)
        : editor(static_cast<VeltspireEditor*>(processor.createEditor()))
    {
        editor->setSize(juce::roundToInt(VeltspireEditor::designWidth * scale),
                        juce::roundToInt(VeltspireEditor::designHeight * scale));
        setSize(editor->getWidth(), editor->getHeight());
        addAndMakeVisible(*editor);
        addToDesktop(0);
        setVisible(true);
        // The benchmark calls the tick itself, thirty times a second of its own clock.
        editor->animator.stopTimer();
        image = juce::Image(juce::Image::RGB, getWidth(), getHeight(), false);
    }
    ~HostWindow() override
    {
        removeFromDesktop();
        editor.reset();
    }

    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
    {
        return peer = new RecordingPeer(*this, styleFlags);
    }

    // One frame: the messages waiting, the tick, and the paint of what it asked for.
    long frame()
    {
        const double start = threadSeconds();
        drain();
        editor->tick();
        const double ticked = threadSeconds();
        const long area = peer->paintInto(image, false);
        tickSeconds += ticked - start;
        paintSeconds += threadSeconds() - ticked;
        return area;
    }
    // CPU time spent in frames so far: messages and tick, and painting.
    double tickSeconds = 0.0, paintSeconds = 0.0;
    long paintAll() { return peer->paintInto(image, true); }
    static void drain()
    {
        for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
        {
        }
    }

    std::unique_ptr<VeltspireEditor> editor;
    RecordingPeer* peer = nullptr;
    juce::Image image;
};

std::unique_ptr<VeltspireProcessor> makePrepared()
{
    auto p = std::make_unique<VeltspireProcessor>();
    p->setRateAndBufferSizeDetails(rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

// The audio side between two frames: a thirtieth of a second in blocks, with its MIDI.
struct Player
{
    VeltspireProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, block };
    int64_t frames = 0;

    void render(const std::function<void(juce::MidiBuffer&, int64_t blockStart)>& midi)
    {
        const auto target = (int64_t) ((double) (frames + 1) * frameSeconds * rate);
        for (int64_t t = (int64_t) ((double) frames * frameSeconds * rate); t < target; t += block)
        {
            const int n = (int) std::min<int64_t>(block, target - t);
            juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), 2, n);
            part.clear();
            juce::MidiBuffer events;
            midi(events, t);
            processor.processBlock(part, events);
        }
        ++frames;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs this program again for one figure that needs a process of its own; the number it prints.
double childFigure(const char* argv0, const char* what)
{
    const std::string command = std::string("'") + argv0 + "' --child " + what;
    double value = -1.0;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        if (std::fscanf(pipe, "%lf", &value) != 1)
            value = -1.0;
        pclose(pipe);
    }
    return value;
}

// The first editor of the process: made, sized, put in its window and painted once (ms).
double openCold()
{
    auto processor = makePrepared();
    const double start = wallSeconds();
    HostWindow window(*processor, 1.0f);
    window.paintAll();
    return 1000.0 * (wallSeconds() - start);
}

// What one editor at 200 % adds to the resident set once it has painted and ticked (MB).
double editorMemory()
{
    auto processor = makePrepared();
    HostWindow::drain();
    const double before = residentMegabytes();
    HostWindow window(*processor, 2.0f);
    window.paintAll();
    for (int f = 0; f < 30; ++f)
        window.frame();
    return residentMegabytes() - before;
}

// Sixteen cables from the sources that reach the rack's knobs, Pitch and Volume.
void patchSixteen(VeltspireProcessor& p)
{
    int added = 0;
    for (int round = 0; added < 16 && round < 16; ++round)
        for (int source : { 1, 4, 5, 6, 7, 8, 9 })
        {
            const auto targets = p.destinationsFor(source);
            if (added < 16 && round < (int) targets.size() && p.addRoute(source, targets[(size_t) round], 0.4f) >= 0)
                ++added;
        }
}

struct FrameFigures
{
    double cpuShare = 0.0;   // of one core
    double meanArea = 0.0;   // pixels per frame
    double editorArea = 1.0; // pixels of the whole editor
};

// A stretch of frames at 30 Hz with the audio running in between; the CPU time of the frames only.
FrameFigures playFrames(VeltspireProcessor& processor, HostWindow& window, int frames,
                        const std::function<void(int frame, juce::MidiBuffer&, int64_t)>& midi,
                        const std::function<void(int frame)>& beforeFrame)
{
    Player player { processor };
    double cpu = 0.0;
    double area = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        player.render([&](juce::MidiBuffer& m, int64_t t) { midi(f, m, t); });
        const double start = threadSeconds();
        if (beforeFrame)
            beforeFrame(f);
        area += (double) window.frame();
        cpu += threadSeconds() - start;
    }
    return { cpu / (frames * frameSeconds), area / frames,
             (double) window.getWidth() * (double) window.getHeight() };
}

void printLine(const char* name, const char* scale, const std::string& figure, const std::string& area)
{
    std::printf("%-22s %5s  %16s  %s\n", name, scale, figure.c_str(), area.c_str());
}

std::string format(const char* f, double a)
{
    char text[64];
    std::snprintf(text, sizeof(text), f, a);
    return text;
}

std::string areaText(double pixels, double whole)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.0f px (%.2f%% of the editor)", pixels, 100.0 * pixels / whole);
    return text;
}

int benchmark(const char* argv0, bool quick)
{
    const int runs = 3;
    const int paints = quick ? 1 : 8;
    const int seconds = 1;
    const int frames = quick ? 8 : (int) (seconds / frameSeconds + 0.5);

    std::printf("Murkhollow face benchmark: the editor in a host window, one core, median of %d runs%s\n", runs,
                quick ? " (quick: figures are rough)" : "");
    printLine("case", "scale", "figure", "repainted per frame");

    std::vector<double> cold;
    for (int r = 0; r < runs; ++r)
        cold.push_back(childFigure(argv0, "cold"));
    printLine("open, first paint cold", "100%", format("%.1f ms", median(cold)), "");

    auto processor = makePrepared();
    {
        HostWindow keeper(*processor, 1.0f); // keeps the art cache alive
        keeper.paintAll();
        std::vector<double> warm;
        for (int r = 0; r < runs; ++r)
        {
            const double start = wallSeconds();
            HostWindow window(*processor, 1.0f);
            window.paintAll();
            warm.push_back(1000.0 * (wallSeconds() - start));
        }
        printLine("open, first paint warm", "100%", format("%.1f ms", median(warm)), "");
    }

    for (const auto& [scale, label] : { std::pair<float, const char*> { 1.0f, "100%" }, { 2.0f, "200%" }, { 3.0f, "300%" } })
    {
        HostWindow window(*processor, scale);
        window.paintAll(); // decodes the art at this scale
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
        {
            const double start = threadSeconds();
            for (int k = 0; k < paints; ++k)
                window.paintAll();
            times.push_back(1000.0 * (threadSeconds() - start) / paints);
        }
        printLine("full paint", label, format("%.2f ms", median(times)), "");
    }

    HostWindow window(*processor, 2.0f);
    window.paintAll();
    for (int f = 0; f < 10; ++f)
        window.frame();
    {
        std::vector<double> times, areas, ticks;
        for (int r = 0; r < runs; ++r)
        {
            double area = 0.0;
            window.tickSeconds = 0.0;
            const double start = threadSeconds();
            for (int f = 0; f < frames; ++f)
                area += (double) window.frame();
            times.push_back(1000.0 * (threadSeconds() - start) / frames);
            ticks.push_back(1000.0 * window.tickSeconds / frames);
            areas.push_back(area / frames);
        }
        printLine("idle frame", "200%", format("%.3f ms", median(times)),
                  areaText(median(areas), (double) window.getWidth() * window.getHeight()));
        printLine("  of which the tick", "200%", format("%.3f ms", median(ticks)), "");
    }

    // Playing: a held chord through the sequencer (notes, step lamps, the yimble following the
    // keys and the level), the LCD saying something new twice a second.
    processor->setParam("seq_on", 1.0f);
    {
        std::vector<double> shares, areas;
        double whole = 1.0;
        for (int r = 0; r < runs; ++r)
        {
            const auto figures = playFrames(
                *processor, window, frames,
                [&](int f, juce::MidiBuffer& m, int64_t) {
                    if (f == 0)
                        for (int key : { 48, 55, 60 })
                            m.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), 0);
                    if (f == frames - 1)
                        for (int key : { 48, 55, 60 })
                            m.addEvent(juce::MidiMessage::noteOff(1, key), 0);
                },
                [&](int f) {
                    if (f % 15 == 0)
                        window.editor->lcdSay("FRAME " + juce::String(f));
                });
            shares.push_back(figures.cpuShare);
            areas.push_back(figures.meanArea);
            whole = figures.editorArea;
        }
        printLine("playing face, 1 s", "200%", format("%.2f %% of a core", 100.0 * median(shares)),
                  areaText(median(areas), whole));
    }
    processor->setParam("seq_on", 0.0f);

    // Routing view: sixteen cables, their sources moving (mod wheel, pressure, a held chord).
    patchSixteen(*processor);
    window.editor->setRoutingView(true);
    window.paintAll();
    {
        std::vector<double> shares, areas;
        double whole = 1.0;
        for (int r = 0; r < runs; ++r)
        {
            const auto figures = playFrames(
                *processor, window, frames,
                [&](int f, juce::MidiBuffer& m, int64_t) {
                    if (f == 0)
                        for (int key : { 50, 57, 62 })
                            m.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 90), 0);
                    m.addEvent(juce::MidiMessage::controllerEvent(1, 1, (f * 9) % 128), 0);
                    m.addEvent(juce::MidiMessage::channelPressureChange(1, (f * 5) % 128), 0);
                    if (f == frames - 1)
                        for (int key : { 50, 57, 62 })
                            m.addEvent(juce::MidiMessage::noteOff(1, key), 0);
                },
                {});
            shares.push_back(figures.cpuShare);
            areas.push_back(figures.meanArea);
            whole = figures.editorArea;
        }
        printLine("routing view, 1 s", "200%", format("%.2f %% of a core", 100.0 * median(shares)),
                  areaText(median(areas), whole));
    }

    // The host's side: two instances through the CLAP layer, their faces at 200 % on the X display,
    // the host changing 64 knobs of each 60 times a second and swapping a module once a second.
    {
        std::vector<double> shares, longest, longestCpu;
        std::string why, longestCall;
        // A first run, not counted, warms the process as a host that has shown the face before
        // (fonts, the art at 200 %).
        why = facebench::automatedFaces(2, 2.0, 1.0, 64, 60).why;
        for (int r = 0; r < runs && why.empty(); ++r)
        {
            const auto figures = facebench::automatedFaces(2, 2.0, quick ? 1.0 : 5.0, 64, 60);
            if (!figures.ran)
                why = figures.why;
            shares.push_back(figures.share);
            longest.push_back(figures.longestMs);
            longestCpu.push_back(figures.longestCpuMs);
            if (figures.longestMs >= *std::max_element(longest.begin(), longest.end()))
                longestCall = figures.longestCall;
        }
        if (!why.empty())
            printLine("host automating 2 faces", "200%", "not run", why);
        else
        {
            printLine("host automating 2 faces", "200%", format("%.2f %% of a core", 100.0 * median(shares)),
                      "the plug-ins' calls on the host's main thread");
            printLine("  longest call, CPU", "200%", format("%.1f ms", *std::max_element(longestCpu.begin(), longestCpu.end())),
                      "of " + std::to_string(runs) + " runs");
            printLine("  longest call, wall", "200%", format("%.1f ms", *std::max_element(longest.begin(), longest.end())),
                      "of " + std::to_string(runs) + " runs (" + longestCall + "), waits for a core included");
        }
    }

    std::vector<double> memory;
    for (int r = 0; r < runs; ++r)
        memory.push_back(childFigure(argv0, "memory"));
    printLine("open editor adds", "200%", format("%.1f MB", median(memory)), "");

    for (double v : cold)
        if (v < 0.0)
            return 1;
    for (double v : memory)
        if (v < 0.0)
            return 1;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    bool quick = false, hostOnly = false;
    const char* child = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--host") == 0)
            hostOnly = true;
        else if (std::strcmp(argv[i], "--child") == 0 && i + 1 < argc)
            child = argv[++i];
        else
        {
            std::printf("usage: murk_face_bench [--quick] [--host]\n");
            return 2;
        }
    }
    if (hostOnly)
    {
        // The host case alone, three times, each run's figures (for a profiler).
        for (int r = 0; r < 3; ++r)
        {
            const auto figures = facebench::automatedFaces(2, 2.0, quick ? 1.0 : 5.0, 64, 60);
            if (!figures.ran)
            {
                std::printf("not run: %s\n", figures.why.c_str());
                return 1;
            }
            std::printf("%.2f %% of a core, the longest call %.1f ms of CPU, %.1f ms wall (%s)\n", 100.0 * figures.share,
                        figures.longestCpuMs, figures.longestMs, figures.longestCall.c_str());
        }
        return 0;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    if (child != nullptr)
    {
        const double value = std::strcmp(child, "cold") == 0 ? openCold() : editorMemory();
        std::printf("%.3f\n", value);
        return 0;
    }
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    return benchmark(self.toRawUTF8(), quick);
}
