/*
 * Switches the numeric locale of the whole process and puts the earlier one back on destruction.
 * Installed locales are tried first and one is compiled only when none can be set; if that fails
 * too, the locale stays as it was.
 */
#include "CommaLocale.h"
#include <clocale>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace murktest
{
// A null name only queries. The result is copied into a string because later setlocale calls may
// overwrite it.
CommaLocale::CommaLocale() : previous(std::setlocale(LC_NUMERIC, nullptr))
{
    const char* const installed[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" };
    for (const char* name : installed)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            return;
    folder = std::filesystem::temp_directory_path() / ("murk-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        ::setenv("LOCPATH", folder.c_str(), 1);
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!folder.empty())
    {
        ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

bool CommaLocale::active() { return std::localeconv()->decimal_point[0] == ','; }
} // namespace murktest
