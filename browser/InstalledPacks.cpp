/*
 * Scans the packs folder from scratch at each call and keeps nothing between calls. Interrupted
 * installs are dealt with first, then each subfolder that passes the name and manifest checks
 * becomes one pack. Its files are sorted before their metas are built, which keeps the two arrays
 * in step. Manifest categories and tags go through the factory vocabulary on their way into a
 * meta.
 */
#include "browser/InstalledPacks.h"
#include "processor/factory/FactoryLibrary.h"

namespace vspack
{
namespace
{
struct ByName
{
    static int compareElements(const juce::File& a, const juce::File& b)
    {
        return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false);
    }
};

struct ByPack
{
    static int compareElements(const Pack& a, const Pack& b) { return a.name.compareNatural(b.name, false); }
};

PresetMeta metaOf(const juce::var& member, const velt::factory::Library& library)
{
    PresetMeta meta;
    if (!member.isObject())
        return meta;
    const juce::String category = vocabularySpelling(library.vocabularyCategories, member["category"].toString());
    // "Init" in any letter case is not stored, so such a preset keeps the category that a default
    // PresetMeta has.
    if (!category.equalsIgnoreCase("Init"))
        meta.category = category;
    if (const auto* tags = member["tags"].getArray())
        for (const auto& t : *tags)
        {
            const juce::String tag = vocabularySpelling(library.vocabularyTags, t.toString());
            if (tag.isNotEmpty())
                meta.tags.addIfNotAlreadyThere(tag);
        }
    return meta;
}
} // namespace

juce::Array<Pack> installedPacks()
{
    juce::Array<Pack> packs;
    const juce::File root = packsFolder();
    if (!root.isDirectory())
        return packs;
    // Comes before the scan, so that the folder list below reflects whatever this call changes on
    // disk.
    finishInterruptedInstalls();
    const auto& library = velt::factory::Library::get();
    for (const auto& folder : root.findChildFiles(juce::File::findDirectories, false, "*"))
    {
        if (folder.getFileName().startsWithChar('.'))
            continue;
        const juce::var manifest = readPackManifest(folder);
        if (!manifest.isObject() || manifest.isArray())
            continue;
        Pack pack;
        pack.name = folder.getFileName();
        pack.author = manifest["author"].toString();
        pack.about = manifest["about"].toString();
        pack.folder = folder;
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
            if (f.getFileName().endsWith(".murkhollow"))
                pack.files.add(f);
        ByName byName;
        pack.files.sort(byName, true);
        const juce::var presets = manifest["presets"];
        // Runs after the sort and adds one meta per file, a default one when the manifest has no
        // entry for it; skipping a file here would shift the later metas.
        for (const auto& f : pack.files)
        {
            const juce::String key = f.getFileNameWithoutExtension();
            juce::var member;
            // The key turns into a juce::Identifier, which must not be empty.
            if (auto* object = presets.getDynamicObject(); object != nullptr && key.isNotEmpty())
                if (object->hasProperty(key))
                    member = object->getProperty(key);
            pack.metas.add(metaOf(member, library));
        }
        packs.add(std::move(pack));
    }
    ByPack byPack;
    packs.sort(byPack, true);
    return packs;
}
} // namespace vspack
