#include "browser/Favourites.h"
#include "processor/PluginProcessor.h"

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
    const juce::File f = file();
    if (!f.existsAsFile())
        return;
    juce::StringArray lines;
    lines.addLines(f.loadFileAsString());
    for (const auto& line : lines)
    {
        const juce::String e = line.trim();
        if (e.isNotEmpty() && !contains(e))
            add(e);
    }
}

bool Favourites::save() const
{
    const juce::File f = file();
    if (!f.getParentDirectory().createDirectory())
        return false;
    juce::String text;
    for (const auto& e : *this)
        if (storable(e))
            text << e << "\r\n";
    if (text.isEmpty())
        text = "\r\n";

    juce::TemporaryFile temp(f, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()))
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
