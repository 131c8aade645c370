/*
 * Builds an index over preset texts without copying their command lines. The constructor separates
 * batch files from the vocabulary, indexes the batches in sorted order, then reads the vocabulary
 * and arranges the categories, which needs both the entries and the vocabulary in place. Each
 * entry holds its decoded header values plus a pointer and length into the file's own bytes, which
 * is what runPresetBody() later runs.
 */
#include "processor/factory/FactoryLibrary.h"
#include "VSPresetData.h"
#include <algorithm>

namespace velt::factory
{
namespace
{
bool isBlank(char c) { return c == ' ' || c == '\t'; }

juce::String decode(const char* from, const char* to)
{
    return juce::String::fromUTF8(from, (int) (to - from)).trim();
}
} // namespace

std::vector<Library::File> Library::embeddedFiles()
{
    std::vector<File> files;
    for (int i = 0; i < VSPresetData::namedResourceListSize; ++i)
    {
        const char* id = VSPresetData::namedResourceList[i];
        int size = 0;
        const char* data = VSPresetData::getNamedResource(id, size);
        const char* name = VSPresetData::getNamedResourceOriginalFilename(id);
        if (data != nullptr && name != nullptr)
            files.push_back({ juce::String::fromUTF8(name), data, size });
    }
    return files;
}

const Library& Library::get()
{
    // The language runs this initialiser once and makes other threads wait for it, so callers need
    // no lock of their own.
    static const Library library(embeddedFiles());
    return library;
}

Library::Library(const std::vector<File>& files)
{
    std::vector<File> batches;
    juce::StringArray vocabularyLines;
    for (const auto& f : files)
    {
        // An empty file contributes nothing and must not reach the sort or the decoder.
        if (f.data == nullptr || f.size <= 0)
            continue;
        if (f.fileName.endsWithIgnoreCase(".presets"))
            batches.push_back(f);
        else if (f.fileName == "VOCABULARY.txt")
            vocabularyLines.addLines(juce::String::fromUTF8(f.data, f.size));
    }
    // Character-code order: the three-digit prefixes give the numeric batch order.
    std::stable_sort(batches.begin(), batches.end(), [](const File& a, const File& b) {
        return a.fileName.compare(b.fileName) < 0;
    });
    for (const auto& b : batches)
        index(b.data, b.size);
    readVocabulary(vocabularyLines);
    // Keeps the list as the vocabulary gives it, before orderCategories() drops the unused ones.
    vocabularyCategories = categories;
    orderCategories();
}

void Library::readVocabulary(const juce::StringArray& lines)
{
    for (auto line : lines)
    {
        const int hash = line.indexOfChar('#');
        if (hash >= 0)
            line = line.substring(0, hash);
        line = line.trim();
        juce::StringArray* target = nullptr;
        if (line.startsWith("categories:"))
            target = &categories;
        else if (line.startsWith("tags:"))
            target = &vocabularyTags;
        // Lines with neither prefix are ignored, and several lines with the same prefix add to one
        // list.
        if (target == nullptr)
            continue;
        juce::StringArray items;
        items.addTokens(line.fromFirstOccurrenceOf(":", false, false), ",", "");
        for (const auto& item : items)
            if (item.trim().isNotEmpty())
                target->add(item.trim());
    }
}

// Puts used categories in vocabulary order, then those the vocabulary lacks in order of first
// appearance. With a vocabulary of Bass, Lead, Pad and presets in Pad, Drone, Bass, the result is
// Bass, Pad, Drone.
void Library::orderCategories()
{
    juce::StringArray used;
    for (const auto& e : entries)
        if (!used.contains(e.category)) // exact comparison
            used.add(e.category);
    juce::StringArray ordered;
    for (const auto& c : categories)
        if (used.contains(c) && !ordered.contains(c))
            ordered.add(c);
    for (const auto& c : used)
        if (!ordered.contains(c))
            ordered.add(c);
    categories = ordered;
}

void Library::index(const char* text, int size)
{
    const char* const end = text + std::max(0, size);
    Entry* open = nullptr;
    for (const char* line = text; line < end;)
    {
        const char* lineEnd = std::find(line, end, '\n');
        // A last line without a newline makes this the end of the text, which stops the loop.
        const char* next = lineEnd < end ? lineEnd + 1 : end;
        const char* p = line;
        while (p < lineEnd && isBlank(*p))
            ++p;

        // These lines are passed over here but stay inside the body's bytes.
        if (p == lineEnd || *p == '#')
        {
            line = next;
            continue;
        }

        if (*p == '[')
        {
            // The previous body ends where this line starts. It has to be closed before
            // push_back() below, which may move the entries and leave this pointer dangling.
            if (open != nullptr)
                open->bodyLength = (int32_t) (line - open->body);
            // Without a closing bracket the name runs to the end of the line.
            const char* nameEnd = std::find(p + 1, lineEnd, ']');
            Entry e;
            e.name = decode(p + 1, nameEnd);
            e.body = next;
            entries.push_back(e);
            open = &entries.back();
            line = next;
            continue;
        }

        if (open != nullptr)
        {
            // A header key is the first word with a colon directly after it. "tags: warm"
            // qualifies, while a command such as "put 0 grubwell" stops at the blank and is left
            // for the command runner.
            const char* q = p;
            while (q < lineEnd && !isBlank(*q) && *q != ':')
                ++q;
            if (q < lineEnd && *q == ':')
            {
                const juce::String key = juce::String::fromUTF8(p, (int) (q - p));
                const char* valueEnd = std::find(q + 1, lineEnd, '#');
                const juce::String value = decode(q + 1, valueEnd);
                if (key == "category")
                    open->category = value;
                else if (key == "batch")
                    open->batch = value;
                else if (key == "tags")
                {
                    open->tags.clear();
                    open->tags.addTokens(value, " \t\r,", "");
                    open->tags.removeEmptyStrings();
                }
                else if (key == "about")
                {
                    // "By Somebody: a warm pad" gives the producer "Somebody"; without a second
                    // colon the whole rest is the producer.
                    if (value.startsWith("By "))
                    {
                        open->isProducer = true;
                        open->producer = value.substring(3).upToFirstOccurrenceOf(":", false, false).trim();
                    }
                }
                else if (key == "ins")
                    open->insDefaults = value == "defaults";

                // Tested after each header line because "tags" and "about" may come in either
                // order, and a later "tags" line clears the list. The contains() test prevents a
                // second copy.
                if (open->isProducer && !open->tags.contains("PRODUCER"))
                    open->tags.insert(0, "PRODUCER");
            }
        }
        line = next;
    }
    // No opening line follows the last preset, so its body is closed at the end of the text.
    if (open != nullptr)
        open->bodyLength = (int32_t) (end - open->body);
}
} // namespace velt::factory
