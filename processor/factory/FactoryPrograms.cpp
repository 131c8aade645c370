/*
 * Serves the processor's program calls from the factory index and applies a preset in three
 * stages: all parameters to default, the preset's command lines through a sink that ends in
 * setParam(), then the slots' "_in" switches. Loading records the program and clears the user
 * preset and pack names before any parameter is written.
 */
#include "processor/PluginProcessor.h"
#include "processor/factory/FactoryLibrary.h"
#include "processor/factory/PresetCommands.h"
#include <cmath>

namespace
{
using velt::factory::Library;

// The preset commands write through the processor's own gestures.
class ProcessorSink : public velt::factory::ParameterSink
{
public:
    explicit ProcessorSink(VeltspireProcessor& p) : processor(p) {}

    bool write(const juce::String& id, float value) override
    {
        if (!has(id))
            return false;
        processor.setParam(id, value);
        return true;
    }

    float read(const juce::String& id) const override
    {
        if (auto* raw = processor.apvts.getRawParameterValue(id))
            return raw->load();
        return 0.0f;
    }

    bool has(const juce::String& id) const override { return processor.apvts.getParameter(id) != nullptr; }

private:
    VeltspireProcessor& processor;
};

bool validProgram(int index) { return index >= 0 && index < (int) Library::get().entries.size(); }
} // namespace

// Reports one program even for an empty library; validProgram() still refuses index 0 then, so its
// name is empty and loading it does nothing.
int VeltspireProcessor::numFactoryPrograms() { return juce::jmax(1, (int) Library::get().entries.size()); }

const juce::StringArray& VeltspireProcessor::programCategories() { return Library::get().categories; }

juce::String VeltspireProcessor::programCategory(int index)
{
    return validProgram(index) ? Library::get().entries[(size_t) index].category : juce::String();
}

juce::String VeltspireProcessor::factoryProgramName(int index) const
{
    return validProgram(index) ? Library::get().entries[(size_t) index].name : juce::String();
}

void VeltspireProcessor::loadFactoryProgram(int index)
{
    if (!validProgram(index))
        return;
    currentProgram = index;
    userPresetName.clear();
    packName.clear();
    applyFactory(index);
}

void VeltspireProcessor::selectFactoryProgram(int index)
{
    // Selecting the current program again leaves edits alone, whereas loadFactoryProgram() would
    // reset them.
    if (index == currentProgram)
        return;
    loadFactoryProgram(index);
}

void VeltspireProcessor::applyFactory(int index)
{
    // A body writes only the parameters it names, so without this reset the others would keep
    // values from the previous sound.
    for (auto* parameter : getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }

    const Library& library = Library::get();
    // The reset has already happened here, so an index out of range leaves the defaults in place.
    if (index < 0 || index >= (int) library.entries.size())
        return;
    const Library::Entry& entry = library.entries[(size_t) index];

    ProcessorSink sink(*this);
    const auto result = velt::factory::runPresetBody(entry.body, entry.bodyLength, sink);
    lastFactoryLinesApplied = result.applied;
    lastFactoryLinesSkipped = result.skipped;

    // Unless the preset says "ins: defaults", a slot with a nonzero type is switched in and an
    // empty one out, replacing any "_in" value from the body. This must follow the body, whose put
    // lines set the types.
    if (!entry.insDefaults)
    {
        for (int s = 0; s < numSlots; ++s)
        {
            const int type = (int) std::lround(slotTypeValues[(size_t) s]->load());
            setParam("s" + juce::String(s + 1) + "_in", type != 0 ? 1.0f : 0.0f);
        }
    }
    stateGeneration.fetch_add(1);
}
