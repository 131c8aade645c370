// Mends the LV2 description JUCE's writer leaves in the bundle, right after it is written:
//   murk_lv2_ttl <bundle>/dsp.ttl [maker's mail address]
// - The writer gives the scale points of a stepped parameter as positions 0..1, but the plug-in
//   reads a parameter's value in the parameter's own range (lv2:minimum .. lv2:maximum): each
//   point's rdf:value is moved into that range, so a host that builds a menu from the points sends
//   the value the plug-in takes for that label.
// - The maker's mailbox is written as an empty link: it becomes the address given, or goes.
// A file mended once is left as it is.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const mark = "# Scale points in the parameters' own units.";

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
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
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: murk_lv2_ttl dsp.ttl [mail address]\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string mail = argc > 2 ? argv[2] : "";

    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        if (!in)
        {
            std::cerr << "murk_lv2_ttl: cannot read " << path << "\n";
            return 1;
        }
        for (std::string line; std::getline(in, line);)
        {
            if (line == mark)
                return 0;
            lines.push_back(line);
        }
    }

    std::vector<std::string> out;
    out.push_back(mark);
    bool haveMin = false, haveMax = false;
    double low = 0.0, high = 1.0;
    int moved = 0;
    for (const auto& line : lines)
    {
        // A subject at the start of a line begins a new description.
        if (!line.empty() && line[0] != '\t' && line[0] != ' ' && line[0] != '#')
            haveMin = haveMax = false;
        double v = 0.0;
        if (numberAfter(line, "lv2:minimum", v))
            low = v, haveMin = true;
        else if (numberAfter(line, "lv2:maximum", v))
            high = v, haveMax = true;
        else if (haveMin && haveMax && numberAfter(line, "rdf:value", v) && (low != 0.0 || high != 1.0))
        {
            const auto indent = line.substr(0, line.find_first_not_of(" \t"));
            out.push_back(indent + "rdf:value " + numberText(low + v * (high - low)) + " ;");
            ++moved;
            continue;
        }
        if (trimmed(line) == "foaf:mbox <> ;")
        {
            if (!mail.empty())
                out.push_back(line.substr(0, line.find_first_not_of(" \t")) + "foaf:mbox <mailto:" + mail + "> ;");
            continue;
        }
        out.push_back(line);
    }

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
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "murk_lv2_ttl: cannot replace " << path << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    std::cout << "murk_lv2_ttl: " << moved << " scale points moved into their parameters' ranges\n";
    return 0;
}
