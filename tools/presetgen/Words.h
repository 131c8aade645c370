#pragma once
#include <string>
#include <vector>

namespace presetgen
{
// Word pools for preset names: adjectives and nouns with the flavour of one category, plus
// shared pools that any category may borrow from.
struct WordPool
{
    std::vector<std::string> adjectives;
    std::vector<std::string> nouns;
};

// The pool of a category ("Bass", "Pads", ...); the shared pool for an unknown one.
const WordPool& wordsFor(const std::string& category);
const WordPool& sharedWords();
} // namespace presetgen
