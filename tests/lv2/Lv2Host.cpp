/*
 * Loads one bundle, instantiates its plug-in and runs it block by block for the tests. A World
 * finds the plug-in, a UridMap numbers the URIs, and an Instance uses both to connect ports and
 * exchange atom buffers with the plug-in. Instance keeps references to the other two, so both must
 * outlive it.
 */
#include "Lv2Host.h"
#include <algorithm>
#include <cmath>

namespace lv2host
{
// Returns the known number for a URI or hands out the next one, so equal URIs get equal numbers
// for the life of the map.
LV2_URID UridMap::mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& self = *static_cast<UridMap*>(handle);
    const auto found = self.ids.find(uri);
    if (found != self.ids.end())
        return found->second;
    self.uris.emplace_back(uri);
    // Taken after the append, so the first URI gets 1. LV2 reserves 0 for "no URID".
    const auto id = (LV2_URID) self.uris.size();
    self.ids.emplace(uri, id);
    return id;
}

const char* UridMap::unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id)
{
    auto& self = *static_cast<UridMap*>(handle);
    // Undoes the offset of mapUri: id 1 is uris[0]. Zero and numbers not handed out give null.
    return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
}

World::World()
{
    world = lilv_world_new();
    // lilv expects a bundle URI to end in a slash, since the files inside are resolved against it.
    const std::string path = std::string(MURK_LV2_BUNDLE) + "/";
    bundle = lilv_new_file_uri(world, nullptr, path.c_str());
    lilv_world_load_bundle(world, bundle);
    pluginUri = lilv_new_uri(world, MURK_LV2_URI);
    // The plug-in belongs to the world and is not freed separately; it is null when the bundle
    // does not hold the URI.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
}

World::~World()
{
    // Nodes are released while the world that made them still exists.
    lilv_node_free(pluginUri);
    lilv_node_free(bundle);
    lilv_world_free(world);
}

std::string World::value(const LilvNode* subject, const char* predicate) const
{
    LilvNode* p = lilv_new_uri(world, predicate);
    LilvNode* v = lilv_world_get(world, subject, p, nullptr);
    // The text is copied here because the node is freed before the return.
    std::string text = v != nullptr ? lilv_node_as_string(v) : "";
    lilv_node_free(v);
    lilv_node_free(p);
    return text;
}

// The atom buffers are made of 64-bit words to give atoms their 8-byte alignment: 32768 bytes are
// 4096 words. Leaving early keeps `instance` null, which valid() reports.
Instance::Instance(World& w, UridMap& u)
    : world(w), urids(u), left(blockSize), right(blockSize), in(atomCapacity / 8), out(atomCapacity / 8)
{
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urids(LV2_ATOM__Int), &maxBlock };
    // A zeroed entry ends the option list, as the null pointer ends the feature list below.
    options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    mapFeature = { LV2_URID__map, &urids.map };
    unmapFeature = { LV2_URID__unmap, &urids.unmap };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    optionsFeature = { LV2_OPTIONS__options, options };
    featureList[0] = &mapFeature;
    featureList[1] = &unmapFeature;
    featureList[2] = &boundedFeature;
    featureList[3] = &optionsFeature;
    featureList[4] = nullptr;
    if (world.plugin == nullptr)
        return;
    instance = lilv_plugin_instantiate(world.plugin, sampleRate, featureList);
    if (instance == nullptr)
        return;
    const uint32_t ports = lilv_plugin_get_num_ports(world.plugin);
    // Sized once before any port is connected, because the plug-in keeps pointers into this vector
    // and a later resize would move it.
    controls.assign(ports, 0.0f);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(world.plugin, port));
        if (symbol == "audio_out_1")
            lilv_instance_connect_port(instance, i, left.data());
        else if (symbol == "audio_out_2")
            lilv_instance_connect_port(instance, i, right.data());
        else if (symbol == "in")
            lilv_instance_connect_port(instance, i, in.data());
        else if (symbol == "out")
            lilv_instance_connect_port(instance, i, out.data());
        else
        {
            // A port with this symbol conventionally means bypass at 0, so it starts at 1.
            controls[i] = symbol == "enabled" ? 1.0f : 0.0f;
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
    }
    lilv_instance_activate(instance);
}

Instance::~Instance()
{
    if (instance == nullptr)
        return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

std::vector<float> Instance::run(const std::vector<MidiEvent>& events, const std::string& parameter, float value)
{
    // Naming the vector type picks the other overload.
    if (parameter.empty())
        return run(events, std::vector<std::pair<std::string, float>> {});
    return run(events, { { parameter, value } });
}

// Writes the messages into the input buffer, runs one block and returns 1024 samples, 512 left
// then 512 right. The forge starts at the front each time, so nothing from the previous block is
// left. Parameters come first at frame 0; events follow in the order given, so the caller keeps
// their frames ascending and within the block.
std::vector<float> Instance::run(const std::vector<MidiEvent>& events,
                                 const std::vector<std::pair<std::string, float>>& parameters)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(in.data()), atomCapacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& [parameter, value] : parameters)
    {
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, urids(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urids(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids(parameter.c_str()));
        lv2_atom_forge_key(&forge, urids(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        // Closes the object before the next time stamp, which would otherwise count as part of it.
        lv2_atom_forge_pop(&forge, &object);
    }
    for (const auto& e : events)
    {
        lv2_atom_forge_frame_time(&forge, e.frame);
        // The header announces 3 bytes and the write pads them to 8, so one event takes 8 for the
        // time, 8 for the header and 8 for the body.
        lv2_atom_forge_atom(&forge, 3, urids(LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge, e.bytes, 3);
    }
    lv2_atom_forge_pop(&forge, &sequence);

    auto* output = reinterpret_cast<LV2_Atom*>(out.data());
    // Before each run the output buffer must state its room, 32768 - 8 = 32760 bytes after the
    // header. The plug-in may overwrite this header, so it is set again for every block.
    output->type = urids(LV2_ATOM__Chunk);
    output->size = atomCapacity - sizeof(LV2_Atom);
    lilv_instance_run(instance, blockSize);
    std::vector<float> both(left);
    both.insert(both.end(), right.begin(), right.end());
    return both;
}

std::vector<ParameterInfo> parameters(World& w)
{
    std::vector<ParameterInfo> found;
    if (w.plugin == nullptr)
        return found;
    lilv_plugin_get_num_ports(w.plugin); // loads the plug-in's description
    LilvNode* type = lilv_new_uri(w.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* parameter = lilv_new_uri(w.world, LV2_CORE_PREFIX "Parameter");
    // The null subject is a wildcard: it matches whatever is typed as a parameter in the loaded
    // data.
    LilvNodes* subjects = lilv_world_find_nodes(w.world, nullptr, type, parameter);
    LILV_FOREACH (nodes, i, subjects)
    {
        const LilvNode* node = lilv_nodes_get(subjects, i);
        ParameterInfo info;
        info.uri = lilv_node_as_uri(node);
        info.minimum = std::stof(w.value(node, LV2_CORE__minimum));
        info.maximum = std::stof(w.value(node, LV2_CORE__maximum));
        found.push_back(info);
    }
    lilv_nodes_free(subjects);
    lilv_node_free(parameter);
    lilv_node_free(type);
    return found;
}

// Gives 0 for an empty block. A NaN sample leaves the maximum unchanged, since the comparison
// inside std::max is then false, so finiteness needs its own check.
float peak(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::abs(s));
    return p;
}
} // namespace lv2host
