#pragma once
#include <juce_core/juce_core.h>
#include <vector>

namespace velt::factory
{
// The index over the embedded factory preset files: every preset's name, category, batch, tags,
// producer and where its lines lie in the embedded bytes, plus the vocabulary of categories and
// tags. Built once per program or plug-in library by the first call of get(), never changed after.
class Library
{
public:
    struct Entry
    {
        juce::String name;
        juce::String category;
        juce::String batch;
        juce::StringArray tags;
        juce::String producer;
        bool isProducer = false;
        const char* body = nullptr; // first byte after the opening line, inside the file's bytes
        int32_t bodyLength = 0;     // up to the next opening line or the end of the file
        bool insDefaults = false;
    };

    // One embedded file as the build stores it.
    struct File
    {
        juce::String fileName;
        const char* data = nullptr;
        int size = 0;
    };

    std::vector<Entry> entries;
    juce::StringArray categories;
    juce::StringArray vocabularyCategories;
    juce::StringArray vocabularyTags;

    // The library of the embedded preset set, built by the first call from any thread.
    static const Library& get();

    // Builds an index over the given files (the embedded set, or test texts that outlive it).
    explicit Library(const std::vector<File>& files);

    // Indexes one batch file and appends its presets.
    void index(const char* text, int size);

    // Every file of the embedded set, in its stored order.
    static std::vector<File> embeddedFiles();

private:
    void readVocabulary(const juce::StringArray& lines);
    void orderCategories();
};
} // namespace velt::factory
