// Loads the built LV2 bundle through a real LV2 host library, checks the identity it reports, and
// plays notes through its atom input.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr uint32_t atomCapacity = 32768;

// The host's URI map.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*>(handle);
        const auto found = self.ids.find(uri);
        if (found != self.ids.end())
            return found->second;
        const auto id = (LV2_URID) self.ids.size() + 1;
        self.ids.emplace(uri, id);
        return id;
    }

    LV2_URID operator()(const char* uri) { return map(this, uri); }
};

struct World
{
    World()
    {
        world = lilv_world_new();
        const std::string path = std::string(MURK_LV2_BUNDLE) + "/";
        bundle = lilv_new_file_uri(world, nullptr, path.c_str());
        lilv_world_load_bundle(world, bundle);
        pluginUri = lilv_new_uri(world, MURK_LV2_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    }

    ~World()
    {
        lilv_node_free(pluginUri);
        lilv_node_free(bundle);
        lilv_world_free(world);
    }

    std::string value(const LilvNode* subject, const char* predicate) const
    {
        LilvNode* p = lilv_new_uri(world, predicate);
        LilvNode* v = lilv_world_get(world, subject, p, nullptr);
        std::string text = v != nullptr ? lilv_node_as_string(v) : "";
        lilv_node_free(v);
        lilv_node_free(p);
        return text;
    }

    LilvWorld* world = nullptr;
    LilvNode* bundle = nullptr;
    LilvNode* pluginUri = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// A sequence buffer, aligned for atoms.
struct AtomBuffer
{
    AtomBuffer() : storage(atomCapacity / 8) {}
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(storage.data()); }
    std::vector<uint64_t> storage;
};

struct MidiEvent
{
    LV2_Atom_Event event;
    uint8_t bytes[3];
};

float peak(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::abs(s));
    return p;
}
} // namespace

TEST(Lv2Bundle, ReportsTheProductsIdentity)
{
    World w;
    ASSERT_NE(w.plugin, nullptr) << "no plug-in " << MURK_LV2_URI << " in " << MURK_LV2_BUNDLE;
    EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_get_uri(w.plugin)), "https://pellmoss-audio.example/lv2/veltspire");
    EXPECT_EQ(std::string(MURK_LV2_URI).substr(std::string(MURK_LV2_URI).size() - 14), "/lv2/veltspire");

    LilvNode* name = lilv_plugin_get_name(w.plugin);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name), "Murkhollow");
    lilv_node_free(name);

    LilvNode* author = lilv_plugin_get_author_name(w.plugin);
    ASSERT_NE(author, nullptr);
    EXPECT_STREQ(lilv_node_as_string(author), "Pellmoss Audio");
    lilv_node_free(author);

    LilvNode* type = lilv_new_uri(w.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* instrument = lilv_new_uri(w.world, LV2_CORE__InstrumentPlugin);
    EXPECT_TRUE(lilv_world_ask(w.world, lilv_plugin_get_uri(w.plugin), type, instrument));
    lilv_node_free(instrument);
    lilv_node_free(type);

    LilvUIs* uis = lilv_plugin_get_uis(w.plugin);
    ASSERT_NE(uis, nullptr);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_EQ(std::string(lilv_node_as_uri(lilv_ui_get_uri(ui))), std::string(MURK_LV2_URI) + ":UI");
    lilv_uis_free(uis);

    // The release revision.
    LilvNode* release = lilv_new_uri(w.world, "http://usefulinc.com/ns/doap#release");
    LilvNode* releaseNode = lilv_world_get(w.world, lilv_plugin_get_uri(w.plugin), release, nullptr);
    ASSERT_NE(releaseNode, nullptr);
    EXPECT_EQ(w.value(releaseNode, "http://usefulinc.com/ns/doap#revision"), "0.1.3");
    lilv_node_free(releaseNode);
    lilv_node_free(release);

    // The host program: one preset, kept under the program key.
    LilvNode* presetClass = lilv_new_uri(w.world, "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNodes* presets = lilv_plugin_get_related(w.plugin, presetClass);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), 1u);
    lilv_nodes_free(presets);
    lilv_node_free(presetClass);

    // Stereo out, one MIDI atom input, no audio input.
    LilvNode* audio = lilv_new_uri(w.world, LV2_CORE__AudioPort);
    LilvNode* input = lilv_new_uri(w.world, LV2_CORE__InputPort);
    LilvNode* output = lilv_new_uri(w.world, LV2_CORE__OutputPort);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, audio, input, nullptr), 0u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, audio, output, nullptr), 2u);
    lilv_node_free(audio);
    lilv_node_free(input);
    lilv_node_free(output);
}

TEST(Lv2Bundle, PlaysNotesFromItsAtomInputAndFallsSilentAfterTheRelease)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);

    UridMap urids;
    LV2_URID_Map map { &urids, &UridMap::map };
    int32_t maxBlock = blockSize;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urids(LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) };
    const LV2_Feature* features[] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate(w.plugin, sampleRate, features);
    ASSERT_NE(instance, nullptr);

    std::vector<float> left(blockSize), right(blockSize);
    AtomBuffer in, out;
    std::vector<float> controls(lilv_plugin_get_num_ports(w.plugin), 0.0f);
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(w.plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(w.plugin, port));
        if (symbol == "audio_out_1")
            lilv_instance_connect_port(instance, i, left.data());
        else if (symbol == "audio_out_2")
            lilv_instance_connect_port(instance, i, right.data());
        else if (symbol == "in")
            lilv_instance_connect_port(instance, i, in.seq());
        else if (symbol == "out")
            lilv_instance_connect_port(instance, i, out.seq());
        else
        {
            controls[i] = symbol == "enabled" ? 1.0f : 0.0f;
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
    }
    lilv_instance_activate(instance);

    const LV2_URID midiType = urids(LV2_MIDI__MidiEvent);
    auto run = [&](std::vector<MidiEvent> events) {
        auto* seq = in.seq();
        seq->atom.type = urids(LV2_ATOM__Sequence);
        seq->body.unit = 0;
        seq->body.pad = 0;
        lv2_atom_sequence_clear(seq);
        for (auto& e : events)
        {
            e.event.body.type = midiType;
            e.event.body.size = 3;
            lv2_atom_sequence_append_event(seq, atomCapacity, &e.event);
        }
        out.seq()->atom.type = urids(LV2_ATOM__Chunk);
        out.seq()->atom.size = atomCapacity - sizeof(LV2_Atom);
        lilv_instance_run(instance, blockSize);
        std::vector<float> both(left);
        both.insert(both.end(), right.begin(), right.end());
        return both;
    };
    auto note = [](int64_t frame, uint8_t status, uint8_t key, uint8_t velocity) {
        MidiEvent e {};
        e.event.time.frames = frame;
        e.bytes[0] = status;
        e.bytes[1] = key;
        e.bytes[2] = velocity;
        return e;
    };

    // Silence before any note.
    EXPECT_EQ(peak(run({})), 0.0f);

    // A chord on two channels sounds.
    float playing = peak(run({ note(64, 0x90, 60, 110), note(64, 0x91, 67, 110) }));
    for (int b = 0; b < 30; ++b)
        playing = std::max(playing, peak(run({})));
    EXPECT_GT(playing, 0.01f);

    // Note-offs and the release (250 ms), then the plug-in falls silent.
    run({ note(0, 0x80, 60, 0), note(10, 0x91, 67, 0) });
    float tail = 1.0f;
    for (int b = 0; b < (int) (1.5 * sampleRate / blockSize); ++b)
        tail = peak(run({}));
    EXPECT_LT(tail, 1e-4f);
    for (float s : left)
        EXPECT_TRUE(std::isfinite(s));

    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}
