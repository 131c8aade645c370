// The rack model the face and the patching views edit: modules per slot with their knob memory, the
// sixteen routes, slot exchange, and the texts that name sources, destinations and routes. Every
// edit writes parameters, each in its own host change gesture.
#include "processor/Numbers.h"
#include "processor/PluginProcessor.h"

using veltspire::roundHalfEven;

namespace
{
// Names the child of the parameter state that holds the knob memories. The state checks look for
// the same tag, so the two texts must stay equal.
const juce::Identifier memoryID { "MEMORY" };

// NaN becomes 0 before the clamp, because jlimit compares and a NaN would pass straight through
// it.
float clampDepth(float depth)
{
    if (std::isnan(depth))
        return 0.0f;
    return juce::jlimit(-1.0f, 1.0f, depth);
}

// Slots count from 0 in code but from 1 in parameter ids: slot 0 with "_type" gives "s1_type".
juce::String slotID(int s, const char* suffix)
{
    return "s" + juce::String(s + 1) + suffix;
}

juce::String routeID(int r, const char* suffix)
{
    return "r" + juce::String(r + 1) + suffix;
}

// Slot 0 with type 5 gives "s1_t5". The state checks parse this exact form, so both must change
// together.
juce::String memoryName(int s, int type)
{
    return "s" + juce::String(s + 1) + "_t" + juce::String(type);
}

// Destinations run from 1 with eight per slot, so 73 to 96 are the knobs of slots 9 to 11, counted
// from 0.
bool effectKnob(int destination)
{
    return destination >= 73 && destination <= 96;
}

bool effectSource(int source)
{
    return source == 7 || source == 8;
}
} // namespace

// A missing or non-finite value falls back to the slot's default type. Rounding comes before the
// clamp, so 31.6 becomes 32 and then 31.
int VeltspireProcessor::slotType(int s) const
{
    if (s < 0 || s >= numSlots)
        return 0;
    const auto* value = slotTypeValues[(size_t) s];
    if (value == nullptr)
        return defaultSlotType(s);
    const float v = value->load(std::memory_order_relaxed);
    if (! std::isfinite(v))
        return defaultSlotType(s);
    return juce::jlimit(0, 31, roundHalfEven(v));
}

// An index out of range yields an empty route, which is one whose source is 0.
velt::Route VeltspireProcessor::route(int r) const
{
    velt::Route result {};
    result.source = 0;
    result.destination = 0;
    result.depth = 0.0f;
    if (r < 0 || r >= numRoutes)
        return result;
    result.source = readRounded(rawRouteSource + r);
    result.destination = readRounded(rawRouteDestination + r);
    result.depth = readRaw(rawRouteDepth + r);
    return result;
}

int VeltspireProcessor::findRoute(int source, int destination) const
{
    // Source 0 marks an empty route, so searching for it would match unused entries.
    if (source == 0)
        return -1;
    for (int r = 0; r < numRoutes; ++r)
    {
        const auto x = route(r);
        if (x.source == source && x.destination == destination)
            return r;
    }
    return -1;
}

// Tells whether a new route would work with the modules now in the slots. The answer can change
// after a module swap.
bool VeltspireProcessor::routeAccepts(int source, int destination) const
{
    if (source < 1 || source > 9 || destination <= 0)
        return false;
    // These two destinations belong to no slot, so every source from 1 to 9 may drive them.
    if (destination == 97 || destination == 98)
        return true;
    if (destination > 98)
        return false;
    // Destination 20 gives 19 / 8 = 2 and 19 % 8 = 3: slot 2, knob 3, both counted from 0.
    const int slot = (destination - 1) / 8;
    const int knob = (destination - 1) % 8;
    const auto* spec = velt::moduleSpec(velt::slotFamily[slot], slotType(slot));
    if (spec == nullptr || spec->knobCount <= knob)
        return false;
    return ! effectKnob(destination) || effectSource(source);
}

// Looks at the destination alone, whatever the source. Unlike routeAccepts it lets 0 through, so
// routeLoose tests for 0 itself.
bool VeltspireProcessor::destinationValid(int destination) const
{
    if (destination == 0 || destination == 97 || destination == 98)
        return true;
    if (destination < 1 || destination > 96)
        return false;
    const int slot = (destination - 1) / 8;
    const int knob = (destination - 1) % 8;
    const auto* spec = velt::moduleSpec(velt::slotFamily[slot], slotType(slot));
    return spec != nullptr && spec->knobCount > knob;
}

// A loose route is in use but has nothing to act on. Module swaps leave the routes alone, so a
// route can turn loose when the new module has fewer knobs, and work again when the old one
// returns.
bool VeltspireProcessor::routeLoose(int r) const
{
    if (r < 0 || r >= numRoutes)
        return false;
    const auto x = route(r);
    if (x.source == 0)
        return false;
    return x.source < 1 || x.source > 9 || x.destination <= 0 || ! destinationValid(x.destination)
           || (effectKnob(x.destination) && ! effectSource(x.source));
}

std::vector<int> VeltspireProcessor::destinationsFor(int source) const
{
    std::vector<int> result;
    if (source < 1 || source > 9)
        return result;
    for (int d = 1; d <= 98; ++d)
        if (routeAccepts(source, d))
            result.push_back(d);
    return result;
}

juce::String VeltspireProcessor::sourceName(int source)
{
    if (source < 0 || source >= velt::modSourceCount)
        return "None";
    return velt::modSourceNames[source];
}

juce::String VeltspireProcessor::destinationName(int destination) const
{
    if (destination == 97)
        return "Pitch";
    if (destination == 98)
        return "Volume";
    if (destination < 1 || destination > 96)
        return "None";
    const int slot = (destination - 1) / 8;
    const int knob = (destination - 1) % 8;
    const juce::String slotName(velt::slotNames[slot]);
    const auto* spec = velt::moduleSpec(velt::slotFamily[slot], slotType(slot));
    if (spec != nullptr && knob < spec->knobCount)
        return slotName + " > " + spec->knobs[knob].name;
    // A loose route still needs a name, so a knob the module lacks is shown by its number, counted
    // from 1.
    return slotName + " > knob " + juce::String(knob + 1);
}

juce::String VeltspireProcessor::routeText(int r) const
{
    const auto x = route(r);
    if (r < 0 || r >= numRoutes || x.source == 0)
        return "Route " + juce::String(r + 1) + ": empty";
    // Only the plus sign is added by hand, as a negative number brings its own: 0.25 reads "+25%"
    // and -0.5 reads "-50%".
    auto text = sourceName(x.source) + " to " + destinationName(x.destination) + ", "
                + (x.depth >= 0.0f ? "+" : "") + juce::String(roundHalfEven((double) x.depth * 100.0)) + "%";
    if (! routeAccepts(x.source, x.destination))
        text += " (loose: nothing there now)";
    return text;
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host
// expects. An unknown id is ignored.
void VeltspireProcessor::setParam(const juce::String& id, float value)
{
    if (auto* parameter = apvts.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

void VeltspireProcessor::clearRoute(int r)
{
    if (r < 0 || r >= numRoutes)
        return;
    // The source goes first, so the route is already empty while its depth and destination are
    // reset.
    setParam(routeID(r, "_src"), 0.0f);
    setParam(routeID(r, "_amt"), 0.0f);
    setParam(routeID(r, "_dst"), 0.0f);
}

// A source or destination out of range empties the route. Whether the module accepts the pair is
// not checked, so the result may be loose.
void VeltspireProcessor::setRoute(int r, int source, int destination, float depth)
{
    if (r < 0 || r >= numRoutes)
        return;
    if (source < 1 || source > 9 || destination < 1 || destination > 98)
    {
        clearRoute(r);
        return;
    }
    setParam(routeID(r, "_amt"), clampDepth(depth));
    setParam(routeID(r, "_dst"), (float) destination);
    setParam(routeID(r, "_src"), (float) source);
}

// Returns the index of the route that holds the pair, or -1 when the pair is out of range or no
// route is free. A pair already routed keeps its present depth.
int VeltspireProcessor::addRoute(int source, int destination, float depth)
{
    if (source < 1 || source > 9 || destination < 1 || destination > 98)
        return -1;
    const int existing = findRoute(source, destination);
    if (existing >= 0)
        return existing;
    for (int r = 0; r < numRoutes; ++r)
    {
        if (route(r).source != 0)
            continue;
        // The source goes last, so the route comes alive only once it is complete.
        setParam(routeID(r, "_amt"), clampDepth(depth));
        setParam(routeID(r, "_dst"), (float) destination);
        setParam(routeID(r, "_src"), (float) source);
        return r;
    }
    return -1;
}

void VeltspireProcessor::moveRoute(int r, int destination)
{
    if (r < 0 || r >= numRoutes || route(r).source == 0 || destination < 1 || destination > 98)
        return;
    setParam(routeID(r, "_dst"), (float) destination);
}

void VeltspireProcessor::setRouteDepth(int r, float depth)
{
    if (r < 0 || r >= numRoutes)
        return;
    setParam(routeID(r, "_amt"), clampDepth(depth));
}

void VeltspireProcessor::swapModule(int s, int type)
{
    if (s < 0 || s >= numSlots)
        return;
    const int t = juce::jlimit(0, 31, type);
    const int current = slotType(s);
    if (t == current)
        return;

    // Remember the knobs the slot leaves behind with the current module.
    juce::String remembered;
    // This must run before the type and knobs are written, while the raw values still belong to
    // the outgoing module.
    for (int j = 0; j < numKnobs; ++j)
    {
        if (j > 0)
            remembered << " ";
        remembered << veltspire::fixedText(readRaw(rawKnob + s * numKnobs + j), 6);
    }
    // The memory lives inside the parameter state, so it is saved with the session. The null undo
    // manager keeps it out of undo.
    auto memory = apvts.state.getOrCreateChildWithName(memoryID, nullptr);
    memory.setProperty(memoryName(s, current), remembered, nullptr);

    setParam(slotID(s, "_type"), (float) t);
    // Leaving type 0 also sets the slot's "_in" to 1; a swap between other types keeps it as it
    // was.
    if (current == 0 && type > 0)
        setParam(slotID(s, "_in"), 1.0f);

    float knobs[numKnobs];
    const auto* spec = velt::moduleSpec(velt::slotFamily[s], t);
    // Defaults come first and stay unless a usable memory replaces them. Knobs beyond the module's
    // count get 0.5.
    for (int j = 0; j < numKnobs; ++j)
        knobs[j] = (spec != nullptr && j < spec->knobCount) ? (float) spec->knobs[j].def : 0.5f;

    const auto stored = memory.getProperty(memoryName(s, t));
    if (! stored.isVoid())
    {
        // Each blank ends one part; only a text of exactly eight parts is taken.
        const auto text = stored.toString();
        juce::StringArray parts;
        int start = 0;
        // The loop runs one step past the last character to close the final part: "0.5 0.25" is
        // cut at 3 and at 8. A doubled blank makes an empty part and so a wrong count.
        for (int i = 0; i <= text.length(); ++i)
        {
            if (i == text.length() || text[i] == ' ')
            {
                parts.add(text.substring(start, i));
                start = i + 1;
            }
        }
        if (parts.size() == numKnobs)
        {
            for (int j = 0; j < numKnobs; ++j)
            {
                const double v = parts[j].getDoubleValue();
                knobs[j] = std::isnan(v) ? 0.0f : (float) juce::jlimit(0.0, 1.0, v);
            }
        }
    }

    for (int j = 0; j < numKnobs; ++j)
        setParam(knobID(s, j), knobs[j]);
    reportTextChange();
}

bool VeltspireProcessor::takeParameterTextChange()
{
    // Each change is taken once, whichever thread looks first.
    bool changed = false;
    for (int s = 0; s < numSlots; ++s)
    {
        const int type = slotType(s);
        // The exchange stores the new type and returns the old in one step. The loop does not stop
        // at the first difference, since a slot left behind would be reported again next time.
        if (reportedTypes[(size_t) s].exchange(type, std::memory_order_relaxed) != type)
            changed = true;
    }
    return changed;
}

void VeltspireProcessor::reportTextChange()
{
    if (takeParameterTextChange())
        updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

// A host or a loaded state can swap modules too: their texts are reported at the next look.
void VeltspireProcessor::timerCallback() { reportTextChange(); }

// Only slots of one family can trade, because a type number is looked up within its family. Routes
// and knob memories stay with their slots, so a route into slot a then acts on the module that
// came from b.
void VeltspireProcessor::exchangeSlots(int a, int b)
{
    if (a == b || a < 0 || a >= numSlots || b < 0 || b >= numSlots || velt::slotFamily[a] != velt::slotFamily[b])
        return;
    // Both slots are copied in full before the first write, which would otherwise overwrite values
    // still to be moved.
    const int typeA = slotType(a), typeB = slotType(b);
    float knobsA[numKnobs], knobsB[numKnobs];
    for (int j = 0; j < numKnobs; ++j)
    {
        knobsA[j] = readRaw(rawKnob + a * numKnobs + j);
        knobsB[j] = readRaw(rawKnob + b * numKnobs + j);
    }
    const float inA = readRaw(rawIn + a), inB = readRaw(rawIn + b);

    setParam(slotID(a, "_type"), (float) typeB);
    setParam(slotID(b, "_type"), (float) typeA);
    for (int j = 0; j < numKnobs; ++j)
    {
        setParam(knobID(a, j), knobsB[j]);
        setParam(knobID(b, j), knobsA[j]);
    }
    setParam(slotID(a, "_in"), inB);
    setParam(slotID(b, "_in"), inA);
    reportTextChange();
}

void VeltspireProcessor::keyEvent(int note, bool down)
{
    // Notes outside the MIDI range 0 to 127 are dropped before either stamp call sees them.
    if (note < 0 || note > 127)
        return;
    if (down)
        stampKey(note);
    else
        unstampKey(note);
}
