// The plug-in state block that hosts keep with their sessions, and the checks every state or preset
// tree passes before it replaces the parameter tree.
#include "processor/PluginProcessor.h"
#include "processor/Numbers.h"
#include "processor/SafeXml.h"
#include "processor/factory/FactoryLibrary.h"
#include <cmath>
#include <cstdlib>

namespace
{
const juce::Identifier stateProgramID { "program" };
const juce::Identifier stateUserPresetID { "userPreset" };
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier memoryTag { "MEMORY" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// A number as stored text: finite, or nothing. Read in the "C" locale's terms (a full stop), so
// that a host's locale cannot change what a state means, and without overflow however long its
// digit runs are.
bool finiteNumber(const juce::var& v, double& out)
{
    if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
    {
        out = (double) v;
        return std::isfinite(out);
    }
    const juce::String text = v.toString().trim();
    if (text.isEmpty())
        return false;
    auto end = text.getCharPointer();
    if (!veltspire::readDecimal(end, out))
        return false;
    // Anything but trailing blanks after the number makes it unreadable.
    return end.isEmpty() || juce::String(end).trim().isEmpty();
}

// The decimal digits at `p` (no sign), read without overflow: a number of a billion or more reads
// as a billion. `digits` counts the digits read.
int readDigits(juce::String::CharPointerType& p, int& digits)
{
    constexpr int saturated = 1000000000;
    int v = 0;
    for (digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits)
        v = v >= saturated / 10 ? saturated : v * 10 + (int) (*p - '0');
    return v;
}

// A stored integer read as JUCE reads one (leading blanks, an optional minus, the digits up to the
// first other character, 0 without digits), but without overflow.
int storedInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int digits = 0;
    const int v = readDigits(p, digits);
    return negative ? -v : v;
}

// The slot number and module type of a knob memory key "s<slot>_t<type>"; false for any other key.
bool memoryKey(const juce::String& key, int& slot, int& type)
{
    auto p = key.getCharPointer();
    int digits = 0;
    if (*p != 's')
        return false;
    slot = readDigits(++p, digits);
    if (digits == 0 || *p != '_' || *++p != 't')
        return false;
    type = readDigits(++p, digits);
    return digits > 0 && p.isEmpty();
}
} // namespace

void fillMissingParams(juce::ValueTree& tree)
{
    juce::StringArray ids;
    for (int n = 1; n <= 16; ++n)
        for (auto suffix : { "_src", "_dst", "_amt" })
            ids.add("r" + juce::String(n) + suffix);
    ids.add("seq_arp");
    for (const auto& id : ids)
    {
        bool found = false;
        for (const auto& child : tree)
            if (child.getProperty(idProperty).toString() == id)
            {
                found = true;
                break;
            }
        if (!found)
        {
            juce::ValueTree row(paramTag);
            row.setProperty(idProperty, id, nullptr);
            row.setProperty(valueProperty, 0, nullptr);
            tree.appendChild(row, nullptr);
        }
    }
}

void VeltspireProcessor::sanitiseTree(juce::ValueTree& tree) const
{
    // The parameter tree binds every direct child whose "id" names a parameter, whatever its tag,
    // and takes its "value". Only PARAM rows are written for parameters, so a row of any other tag
    // that would bind is dropped.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild(i);
        if (!child.hasType(paramTag) && child.hasProperty(idProperty)
            && apvts.getParameter(child.getProperty(idProperty).toString()) != nullptr)
            tree.removeChild(i, nullptr);
    }
    for (auto child : tree)
    {
        if (child.hasType(paramTag))
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(
                apvts.getParameter(child.getProperty(idProperty).toString()));
            if (parameter == nullptr)
                continue;
            const auto& range = parameter->getNormalisableRange();
            double v = 0.0;
            if (!finiteNumber(child.getProperty(valueProperty), v))
                v = parameter->convertFrom0to1(parameter->getDefaultValue());
            child.setProperty(valueProperty, juce::jlimit((double) range.start, (double) range.end, v), nullptr);
        }
        else if (child.hasType(memoryTag))
        {
            // s<i>_t<t>: eight knob positions; an unreadable one becomes the module's default.
            for (int p = 0; p < child.getNumProperties(); ++p)
            {
                const juce::Identifier name = child.getPropertyName(p);
                int slot = 0, type = 0;
                const velt::ModuleSpec* spec = (memoryKey(name.toString(), slot, type) && slot >= 1 && slot <= numSlots)
                                                   ? velt::moduleSpec(velt::slotFamily[slot - 1], type)
                                                   : nullptr;
                juce::StringArray parts;
                parts.addTokens(child.getProperty(name).toString(), " ", "");
                if (parts.size() != numKnobs)
                    continue; // the rack model ignores a memory of any other shape
                juce::String cleaned;
                for (int j = 0; j < numKnobs; ++j)
                {
                    double v = 0.0;
                    if (!finiteNumber(parts[j], v))
                        v = (spec != nullptr && j < spec->knobCount) ? spec->knobs[j].def : 0.5;
                    v = juce::jlimit(0.0, 1.0, v);
                    if (j > 0)
                        cleaned << " ";
                    cleaned << juce::String(v, 6);
                }
                child.setProperty(name, cleaned, nullptr);
            }
        }
    }
}

void VeltspireProcessor::adoptTree(juce::ValueTree tree)
{
    tree.removeProperty(stateProgramID, nullptr);
    tree.removeProperty(stateUserPresetID, nullptr);
    sanitiseTree(tree); // first, so that a dropped row counts as missing
    fillMissingParams(tree);
    apvts.replaceState(tree);
    stateGeneration.fetch_add(1);
}

void VeltspireProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty(stateProgramID, currentProgram, nullptr);
    if (userPresetName.isNotEmpty())
        state.setProperty(stateUserPresetID, veltspire::xml::storableText(userPresetName), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void VeltspireProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool VeltspireProcessor::restoreState(const void* data, int sizeInBytes)
{
    auto xml = veltspire::xml::parseBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return false;
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;
    const int program = tree.hasProperty(stateProgramID) ? storedInt(tree.getProperty(stateProgramID).toString()) : -1;
    const juce::String preset = tree.getProperty(stateUserPresetID).toString();
    adoptTree(tree);

    const auto& library = velt::factory::Library::get();
    if ((unsigned) program < (unsigned) library.entries.size())
    {
        currentProgram = program;
        userPresetName = preset;
        packName.clear();
    }
    return true;
}
