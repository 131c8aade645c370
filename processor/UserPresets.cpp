// User preset files in the user's data folder, the one-time take-over of the older codename's
// folder, and the snapshots that make a preset load undoable.
#include "processor/PluginProcessor.h"
#include "processor/OutsideFile.h"
#include "processor/SafeXml.h"
#include <algorithm>
#include <string>

namespace
{
const juce::String presetExtension = ".murkhollow";
const juce::String olderExtension = ".veltspire";

constexpr int maxFileNameBytes = 255;

juce::File userDataFolder() { return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory); }

// Copies the older product folder to the new one and renames the preset files directly in its
// "Presets" folder to the new extension, never over a file that already has the new name.
void takeOverOlderFolder(const juce::File& product, const juce::File& older)
{
    if (!older.copyDirectoryTo(product))
        return;
    const juce::File presets = product.getChildFile("Presets");
    for (const auto& f : presets.findChildFiles(juce::File::findFiles, false, "*" + olderExtension))
    {
        const juce::File renamed = f.withFileExtension(presetExtension);
        if (!renamed.exists())
            f.moveFileTo(renamed);
    }
}

// Whether `file` lies directly inside `folder` (after resolving the names).
bool directlyInside(const juce::File& file, const juce::File& folder)
{
    return file.getParentDirectory() == folder && file.getFileName().isNotEmpty();
}
} // namespace

juce::File& VeltspireProcessor::userDataOverride()
{
    static juce::File override;
    return override;
}

juce::File VeltspireProcessor::userPresetFolder()
{
    if (userDataOverride() != juce::File())
        return userDataOverride().getChildFile("Presets");
    const juce::File maker = userDataFolder().getChildFile("Pellmoss Audio");
    const juce::File product = maker.getChildFile("Murkhollow");
    const juce::File older = maker.getChildFile("Veltspire");
    if (!product.exists() && older.isDirectory())
        takeOverOlderFolder(product, older);
    return product.getChildFile("Presets");
}

juce::File VeltspireProcessor::packsFolder() { return userPresetFolder().getChildFile("Packs"); }

juce::String VeltspireProcessor::legalPresetName(const juce::String& name)
{
    // Control characters go, and so do leading "~" and "." (a home-folder reference, a hidden or
    // relative name), besides what the file system cannot hold. No more of a name than can reach a
    // file name is read. In UTF-8 a control character is one byte, never part of another character.
    std::string bytes = veltspire::outside::leadingText(name, maxNameCharacters).toStdString();
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                               [](char c) { return (unsigned char) c < 0x20 || c == 0x7f; }),
                bytes.end());
    juce::String cleaned = juce::String::fromUTF8(bytes.data(), (int) bytes.size());
    cleaned = juce::File::createLegalFileName(cleaned.trim()).trim();
    while (cleaned.startsWithChar('~') || cleaned.startsWithChar('.'))
        cleaned = cleaned.substring(1).trimStart();
    cleaned = cleaned.substring(0, presetNameLength).trim();
    // A file name holds at most 255 bytes, the extension included.
    while ((int) cleaned.getNumBytesAsUTF8() + (int) presetExtension.getNumBytesAsUTF8() > maxFileNameBytes)
        cleaned = cleaned.dropLastCharacters(1).trimEnd();
    return cleaned;
}

juce::File VeltspireProcessor::userPresetFile(const juce::String& name)
{
    return userPresetFolder().getChildFile(legalPresetName(name) + presetExtension);
}

bool VeltspireProcessor::saveUserPreset(const juce::String& name)
{
    const juce::String legal = legalPresetName(name);
    if (legal.isEmpty())
        return false;
    auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return false;
    const juce::File folder = userPresetFolder();
    if (!folder.createDirectory())
        return false;
    const juce::File target = userPresetFile(name);
    if (!directlyInside(target, folder) || target.isDirectory())
        return false;

    // Written beside the target and moved over it only once complete, so a failed write leaves
    // the previous file as it was. The temporary name is short whatever the preset's name, so that
    // every name that fits as a file name can be saved.
    const juce::String tempName = ".save_" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt());
    juce::TemporaryFile temp(target, folder.getNonexistentChildFile(tempName, ".tmp", false));
    if (!xml->writeTo(temp.getFile(), {}) || !temp.getFile().existsAsFile())
        return false;
    if (auto check = veltspire::xml::parseFile(temp.getFile()); check == nullptr || !check->hasTagName("STATE"))
        return false;
    if (!temp.overwriteTargetFileWithTemporary())
        return false;

    userPresetName = legal;
    packName.clear();
    return true;
}

bool VeltspireProcessor::loadUserPreset(const juce::File& file)
{
    auto xml = veltspire::xml::parseFile(file, veltspire::outside::maxPresetFileBytes);
    if (xml == nullptr || !xml->hasTagName("STATE"))
        return false;
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;
    adoptTree(tree);
    userPresetName = file.getFileNameWithoutExtension();
    const juce::File folder = file.getParentDirectory();
    packName = folder.getParentDirectory() == packsFolder() ? folder.getFileName() : juce::String();
    return true;
}

juce::Array<juce::File> VeltspireProcessor::userPresetFiles()
{
    auto files = userPresetFolder().findChildFiles(juce::File::findFiles, false, "*" + presetExtension);
    struct ByName
    {
        static int compareElements(const juce::File& a, const juce::File& b)
        {
            return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false);
        }
    };
    ByName comparator;
    files.sort(comparator);
    return files;
}

VeltspireProcessor::Snapshot VeltspireProcessor::takeSnapshot()
{
    return { apvts.copyState(), currentProgram, userPresetName, packName };
}

void VeltspireProcessor::restoreSnapshot(const Snapshot& snapshot)
{
    if (!snapshot.tree.isValid())
        return;
    apvts.replaceState(snapshot.tree.createCopy());
    stateGeneration.fetch_add(1);
    currentProgram = snapshot.program;
    userPresetName = snapshot.userPresetName;
    packName = snapshot.packName;
}
