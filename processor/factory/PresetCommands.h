#pragma once
#include <juce_core/juce_core.h>
#include <cstdint>

namespace velt::factory
{
// The module identifiers of the preset language, searched in this order.
struct ModuleName
{
    const char* name;
    int32_t family;
    int32_t type;
};
constexpr int moduleNameCount = 19;
extern const ModuleName moduleNames[moduleNameCount];

// Modulation source names by source number; route commands accept numbers 1 to 9 only.
extern const char* const sourceNames[10];

// Where the commands write: parameters by ID, as real (unnormalised) values.
class ParameterSink
{
public:
    virtual ~ParameterSink() = default;
    // Sets a parameter to a real value inside its own change gesture; false for an unknown ID.
    virtual bool write(const juce::String& id, float value) = 0;
    // The parameter's current real value; 0 for an unknown ID.
    virtual float read(const juce::String& id) const = 0;
    // Whether a parameter with this ID exists.
    virtual bool has(const juce::String& id) const = 0;
};

enum class LineResult
{
    nothing, // empty, a comment or a header: not a command
    applied, // the command wrote everything it writes
    skipped  // a malformed, unknown or miscounted command: nothing written
};

// Runs one command line (already cut at its comment or not). Every token is checked before the
// first write, so a line writes all it names or nothing.
LineResult runCommandLine(const juce::String& line, ParameterSink& sink);

struct BodyResult
{
    int applied = 0;
    int skipped = 0;
};

// Runs every command line of a preset body (the bytes after its opening line, up to the next one).
BodyResult runPresetBody(const char* body, int length, ParameterSink& sink);
} // namespace velt::factory
