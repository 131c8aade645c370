// Loads the built LV2 bundle through a real LV2 host library, checks the identity it reports, and
// plays notes through its atom input.
#include "Lv2Host.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace lv2host;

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
    Instance instance(w, urids);
    ASSERT_TRUE(instance.valid());

    // Silence before any note.
    EXPECT_EQ(peak(instance.run({})), 0.0f);

    // A chord on two channels sounds.
    float playing = peak(instance.run({ { 64, { 0x90, 60, 110 } }, { 64, { 0x91, 67, 110 } } }));
    for (int b = 0; b < 30; ++b)
        playing = std::max(playing, peak(instance.run({})));
    EXPECT_GT(playing, 0.01f);

    // Note-offs and the release (250 ms), then the plug-in falls silent.
    instance.run({ { 0, { 0x80, 60, 0 } }, { 10, { 0x91, 67, 0 } } });
    std::vector<float> last;
    for (int b = 0; b < (int) (1.5 * sampleRate / blockSize); ++b)
        last = instance.run({});
    EXPECT_LT(peak(last), 1e-4f);
    for (float s : last)
        EXPECT_TRUE(std::isfinite(s));
}
