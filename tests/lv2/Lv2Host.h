#pragma once
// A small LV2 host on Debian's lilv: the built bundle loaded into a world, instances with their
// ports connected, MIDI and parameter messages sent through the atom input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lv2host
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr uint32_t atomCapacity = 32768;

// The host's URI map, both ways.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map map { this, &UridMap::mapUri };
    LV2_URID_Unmap unmap { this, &UridMap::unmapUri };

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id);
    LV2_URID operator()(const char* uri) { return mapUri(this, uri); }
};

struct World
{
    World();
    ~World();
    std::string value(const LilvNode* subject, const char* predicate) const;

    LilvWorld* world = nullptr;
    LilvNode* bundle = nullptr;
    LilvNode* pluginUri = nullptr;
    const LilvPlugin* plugin = nullptr;
};

struct MidiEvent
{
    int64_t frame;
    uint8_t bytes[3];
};

// One running plug-in instance with its ports connected.
class Instance
{
public:
    Instance(World& world, UridMap& urids);
    ~Instance();
    bool valid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }
    const LV2_Feature* const* features() const { return featureList; }

    // Runs one block with these MIDI events and, when `parameter` is not empty, a patch:Set of that
    // parameter URI to `value` at frame 0. Returns the block, left then right.
    std::vector<float> run(const std::vector<MidiEvent>& events, const std::string& parameter = {}, float value = 0.0f);
    // The same with a patch:Set at frame 0 for each (parameter URI, value).
    std::vector<float> run(const std::vector<MidiEvent>& events, const std::vector<std::pair<std::string, float>>& parameters);

private:
    World& world;
    UridMap& urids;
    LilvInstance* instance = nullptr;
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2];
    LV2_Feature mapFeature, unmapFeature, boundedFeature, optionsFeature;
    const LV2_Feature* featureList[5];
    std::vector<float> left, right, controls;
    std::vector<uint64_t> in, out;
};

float peak(const std::vector<float>& samples);

// The URIs of the plug-in's parameters (lv2:Parameter), with their lv2:minimum and lv2:maximum.
struct ParameterInfo
{
    std::string uri;
    float minimum = 0.0f, maximum = 1.0f;
};
std::vector<ParameterInfo> parameters(World& world);
} // namespace lv2host
