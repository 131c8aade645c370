#include "browser/Favourites.h"
#include "processor/OutsideFile.h"
#include "processor/PluginProcessor.h"
#include <unordered_set>

namespace vsbrowse
{
juce::File Favourites::file()
{
    return VeltspireProcessor::userPresetFolder().getParentDirectory().getChildFile("favourites.txt");
}

juce::String Favourites::entry(bool own, const juce::String& key) { return (own ? "U " : "F ") + key; }

bool Favourites::storable(const juce::String& key)
{
    for (auto p = key.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

void Favourites::load()
{
    clear();
    const auto contents = veltspire::outside::readFile(file(), maxFileBytes);
    if (!contents.ok())
        return;
    // Read as juce::File::loadFileAsString reads (UTF-8, or UTF-16 with a byte-order mark). Lines
    // end in LF, CR LF or CR; each is trimmed, cut to the longest entry kept, and kept once. The
    // entries seen are hashed, so a long file costs its length once.
    const juce::String text = juce::String::createStringFromData(contents.bytes.getData(), (int) contents.bytes.getSize());
    std::unordered_set<juce::String> seen;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto start = p;
        while (!p.isEmpty() && *p != '\n' && *p != '\r')
            ++p;
        const auto end = p;
        const bool cr = *p == '\r';
        if (!p.isEmpty())
            ++p;
        if (cr && *p == '\n')
            ++p;
        while (start != end && juce::CharacterFunctions::isWhitespace(*start))
            ++start;
        auto cut = start;
        for (int n = 0; n < maxEntryLength && cut != end; ++n)
            ++cut;
        const juce::String e = juce::String(start, cut).trimEnd();
        if (e.isNotEmpty() && seen.insert(e).second)
            add(e);
    }
}

bool Favourites::save() const
{
    const juce::File f = file();
    if (!f.getParentDirectory().createDirectory())
        return false;
    // Gathered as bytes: a juce::String grown an entry at a time would copy itself each time.
    juce::MemoryOutputStream text;
    for (const auto& e : *this)
        if (storable(e))
            text << e << "\r\n";
    if (text.getDataSize() == 0)
        text << "\r\n";

    juce::TemporaryFile temp(f, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(text.getData(), text.getDataSize()))
            return false;
        out.flush();
        if (!out.getStatus().wasOk())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool Favourites::saveOrReload()
{
    if (save())
        return true;
    load(); // what the file still says
    return false;
}

Favourites::Toggle Favourites::toggle(bool own, const juce::String& key)
{
    load();
    const juce::String e = entry(own, key);
    if (!storable(key))
        return { contains(e), false };
    const bool adding = !contains(e);
    if (adding)
        add(e);
    else
        removeString(e);
    if (!saveOrReload())
        return { contains(e), false };
    return { adding, true };
}

bool Favourites::remove(bool own, const juce::String& key)
{
    load();
    removeString(entry(own, key));
    return saveOrReload();
}

bool Favourites::rename(bool own, const juce::String& oldKey, const juce::String& newKey)
{
    load();
    const int index = indexOf(entry(own, oldKey));
    if (index < 0)
        return true;
    if (!storable(newKey))
        return false;
    set(index, entry(own, newKey));
    return saveOrReload();
}
} // namespace vsbrowse
