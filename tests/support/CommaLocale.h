#pragma once
#include <filesystem>
#include <string>

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime, compiling one into a
// temporary folder when none is installed (and the locale sources are there). Tests that depend on
// it skip when active() is false.
namespace murktest
{
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();
    static bool active();

private:
    std::string previous;
    std::filesystem::path folder;
};
} // namespace murktest
