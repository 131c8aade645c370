// Mends the LV2 description JUCE's writer leaves in the bundle, right after it is written, so that
// it says what the plug-in does and holds to the LV2 vocabularies:
//   murk_lv2_ttl <bundle folder> [maker's mail address]
// dsp.ttl:
// - The writer gives the scale points of a stepped parameter as positions 0..1, but the plug-in
//   reads a parameter's value in the parameter's own range (lv2:minimum .. lv2:maximum): each
//   point's rdf:value is moved into that range, so a host that builds a menu from the points sends
//   the value the plug-in takes for that label.
// - The writer marks stepped parameters with port properties (lv2:enumeration, lv2:toggled),
//   which describe ports only; a parameter's scale points and range say the same, and stay.
// - The maker's mailbox is written as an empty link: it becomes the address given, or goes.
// - The plug-in carries its maintainer and release, which belong to a doap:Project: it is
//   declared one as well as an instrument.
// ui.ttl:
// - ui:noUserResize is a feature, not extension data (and this face can be resized: it is not
//   declared as a feature either); opts:interface is extension data, listed as such already, not
//   an optional feature.
// manifest.ttl:
// - The preset keeps the host program under the program key, and hosts keep the state under the
//   state key: both keys are described as properties with labels.
// Each file carries a mark once mended and is then left as it is.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string indentOf(const std::string& line) { return line.substr(0, line.find_first_not_of(" \t")); }

// A line that starts a new description: a subject at the very start of the line.
bool isSubject(const std::string& line)
{
    return !line.empty() && line[0] != '\t' && line[0] != ' ' && line[0] != '#' && line[0] != '@';
}

// The number after `key` on a line such as "\tlv2:maximum 5\t ;".
bool numberAfter(const std::string& line, const std::string& key, double& value)
{
    const auto body = trimmed(line);
    if (!startsWith(body, key + " "))
        return false;
    try
    {
        std::size_t used = 0;
        value = std::stod(body.substr(key.size() + 1), &used);
        return std::isfinite(value);
    }
    catch (...)
    {
        return false;
    }
}

std::string numberText(double value)
{
    std::ostringstream out;
    out.precision(7);
    out << value;
    return out.str();
}

// An object list as the writer lays it out: the predicate alone on its line, then one object per
// line, each ended by "," and the last by ";" or ".". Drops the object `item`, moving the end of
// the list onto the object before it; a list left empty goes with its predicate.
void dropListItem(Lines& lines, const std::string& predicate, const std::string& item)
{
    for (size_t p = 0; p < lines.size(); ++p)
    {
        if (trimmed(lines[p]) != predicate)
            continue;
        for (size_t i = p + 1; i < lines.size(); ++i)
        {
            const auto entry = trimmed(lines[i]);
            if (entry.size() < 2)
                break;
            const char end = entry.back();
            const auto object = trimmed(entry.substr(0, entry.size() - 1));
            if (object == item)
            {
                if (end != ',')
                {
                    if (i == p + 1)
                    {
                        // The only object: the predicate goes too, and a "." ends the statement
                        // before it instead.
                        lines.erase(lines.begin() + (long) p, lines.begin() + (long) i + 1);
                        if (end == '.')
                            for (size_t b = p; b-- > 0;)
                                if (!trimmed(lines[b]).empty())
                                {
                                    if (endsWith(lines[b], ";"))
                                        lines[b].back() = '.';
                                    break;
                                }
                        return;
                    }
                    auto& before = lines[i - 1];
                    if (endsWith(before, ","))
                        before.back() = end;
                }
                lines.erase(lines.begin() + (long) i);
                return;
            }
            if (end != ',')
                break;
        }
    }
}

Lines mendDescription(const Lines& lines, const std::string& mail, int& moved)
{
    Lines out;
    bool haveMin = false, haveMax = false, inParameter = false, inPlugin = false;
    double low = 0.0, high = 1.0;
    for (const auto& line : lines)
    {
        const auto body = trimmed(line);
        if (isSubject(line))
        {
            haveMin = haveMax = inParameter = false;
            inPlugin = line[0] == '<'; // the plug-in is the one subject written as a full link
        }
        if (body == "a lv2:Parameter ;")
            inParameter = true;
        if (inParameter && startsWith(body, "lv2:portProperty "))
            continue;
        if (inPlugin && startsWith(body, "a lv2:") && endsWith(body, "Plugin ;"))
        {
            out.push_back(indentOf(line) + body.substr(0, body.size() - 2) + " , doap:Project ;");
            inPlugin = false;
            continue;
        }
        double v = 0.0;
        if (numberAfter(line, "lv2:minimum", v))
            low = v, haveMin = true;
        else if (numberAfter(line, "lv2:maximum", v))
            high = v, haveMax = true;
        else if (haveMin && haveMax && numberAfter(line, "rdf:value", v) && (low != 0.0 || high != 1.0))
        {
            out.push_back(indentOf(line) + "rdf:value " + numberText(low + v * (high - low)) + " ;");
            ++moved;
            continue;
        }
        if (body == "foaf:mbox <> ;")
        {
            if (!mail.empty())
                out.push_back(indentOf(line) + "foaf:mbox <mailto:" + mail + "> ;");
            continue;
        }
        out.push_back(line);
    }
    return out;
}

Lines mendInterface(Lines lines)
{
    dropListItem(lines, "lv2:extensionData", "ui:noUserResize");
    dropListItem(lines, "lv2:optionalFeature", "opts:interface");
    return lines;
}

Lines mendManifest(Lines lines)
{
    // The plug-in's link, from its own description: "<uri>" followed by "a lv2:Plugin ;".
    std::string plugin;
    for (size_t i = 0; i + 1 < lines.size() && plugin.empty(); ++i)
        if (startsWith(lines[i], "<") && endsWith(trimmed(lines[i]), ">") && trimmed(lines[i + 1]) == "a lv2:Plugin ;")
            plugin = trimmed(lines[i]).substr(1, trimmed(lines[i]).size() - 2);
    if (plugin.empty())
        return lines;

    size_t lastPrefix = 0;
    bool haveRdf = false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsWith(lines[i], "@prefix "))
        {
            lastPrefix = i + 1;
            haveRdf = haveRdf || startsWith(lines[i], "@prefix rdf: ");
        }
    if (!haveRdf)
        lines.insert(lines.begin() + (long) lastPrefix, "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .");

    while (!lines.empty() && trimmed(lines.back()).empty())
        lines.pop_back();
    const Lines keys = {
        "",
        "<" + plugin + ":Program>",
        "\ta rdf:Property ;",
        "\trdfs:label \"Program\" ;",
        "\trdfs:comment \"The number of the host program a preset loads.\" ;",
        "\trdfs:range xsd:int .",
        "",
        "<" + plugin + ":StateString>",
        "\ta rdf:Property ;",
        "\trdfs:label \"State\" ;",
        "\trdfs:comment \"The plug-in's whole state, as Base64 text.\" .",
    };
    lines.insert(lines.end(), keys.begin(), keys.end());
    return lines;
}

// Reads `path`, hands its lines to `mend` unless the file carries `mark` already, and writes the
// result with the mark on top in place of the file. Returns false on failure.
bool mendFile(const std::string& path, const std::string& mark, const std::function<Lines(const Lines&)>& mend)
{
    Lines lines;
    {
        std::ifstream in(path);
        if (!in)
        {
            std::cerr << "murk_lv2_ttl: cannot read " << path << "\n";
            return false;
        }
        for (std::string line; std::getline(in, line);)
        {
            if (line == mark)
                return true;
            lines.push_back(line);
        }
    }

    Lines out { mark };
    const auto mended = mend(lines);
    out.insert(out.end(), mended.begin(), mended.end());

    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const auto& line : out)
            file << line << '\n';
        file.flush();
        if (!file)
        {
            std::cerr << "murk_lv2_ttl: cannot write " << temporary << "\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "murk_lv2_ttl: cannot replace " << path << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: murk_lv2_ttl <bundle folder> [mail address]\n";
        return 2;
    }
    const std::string bundle = std::string(argv[1]) + "/";
    const std::string mail = argc > 2 ? argv[2] : "";

    int moved = 0;
    const bool ok
        = mendFile(bundle + "dsp.ttl", "# Scale points in the parameters' own units.",
                   [&](const Lines& lines) { return mendDescription(lines, mail, moved); })
          && mendFile(bundle + "ui.ttl", "# Features and extension data, each in its own list.", mendInterface)
          && mendFile(bundle + "manifest.ttl", "# With the state keys described.", mendManifest);
    if (!ok)
        return 1;
    std::cout << "murk_lv2_ttl: " << moved << " scale points moved into their parameters' ranges\n";
    return 0;
}
