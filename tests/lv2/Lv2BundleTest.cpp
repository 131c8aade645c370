// Loads the built LV2 bundle through a real LV2 host library, checks the identity it reports, and
// plays notes through its atom input; its description holds to the LV2 vocabularies.
#include "Lv2Host.h"
#include "support/HostProcess.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <memory>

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

// A host builds a parameter's menu from its scale points and sends the point's value: each value
// lies in the parameter's own range, and is the value whose text the label is.
TEST(Lv2Bundle, ScalePointsAreValuesInTheParametersOwnRange)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto find = [&](const std::string& id) -> juce::RangedAudioParameter* {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged != nullptr && ranged->paramID == juce::String(id))
                return ranged;
        return nullptr;
    };

    LilvNode* scalePoint = lilv_new_uri(w.world, LV2_CORE__scalePoint);
    LilvNode* rdfValue = lilv_new_uri(w.world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    LilvNode* label = lilv_new_uri(w.world, "http://www.w3.org/2000/01/rdf-schema#label");
    const std::map<std::string, std::vector<std::string>> menus {
        { "mode", { "Poly", "Mono", "Legato" } },
        { "seq_rate", { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" } },
        { "seq_arp", { "Off", "Played", "Up", "Down", "Up-Down", "Random" } },
    };
    int checked = 0;
    for (const auto& info : parameters(w))
    {
        LilvNode* subject = lilv_new_uri(w.world, info.uri.c_str());
        LilvNodes* points = lilv_world_find_nodes(w.world, subject, scalePoint, nullptr);
        const std::string id = info.uri.substr(info.uri.rfind(':') + 1);
        auto* parameter = find(id);
        std::map<double, std::string> menu;
        LILV_FOREACH (nodes, i, points)
        {
            const LilvNode* point = lilv_nodes_get(points, i);
            const double value = std::stod(w.value(point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"));
            const std::string text = w.value(point, "http://www.w3.org/2000/01/rdf-schema#label");
            EXPECT_GE(value, info.minimum) << id;
            EXPECT_LE(value, info.maximum) << id;
            ASSERT_NE(parameter, nullptr) << id;
            // What the plug-in makes of the value a host sends.
            EXPECT_EQ(parameter->getText(parameter->convertTo0to1((float) value), 64).toStdString(), text) << id << " " << value;
            menu[value] = text;
        }
        if (const auto expected = menus.find(id); expected != menus.end())
        {
            ASSERT_EQ(menu.size(), expected->second.size()) << id;
            int index = 0;
            for (const auto& [value, text] : menu)
            {
                EXPECT_EQ(value, index) << id;
                EXPECT_EQ(text, expected->second[(size_t) index]) << id;
                ++index;
            }
            ++checked;
        }
        lilv_nodes_free(points);
        lilv_node_free(subject);
    }
    EXPECT_EQ(checked, 3);
    lilv_node_free(label);
    lilv_node_free(rdfValue);
    lilv_node_free(scalePoint);
}

// The maker's mailbox is a mail address or left out, never an empty link (which a host reads as
// the description file's own path).
TEST(Lv2Bundle, MakersMailboxIsAnAddressOrAbsent)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    lilv_plugin_get_num_ports(w.plugin); // loads the description
    LilvNode* maintainer = lilv_new_uri(w.world, "http://usefulinc.com/ns/doap#maintainer");
    LilvNode* mbox = lilv_new_uri(w.world, "http://xmlns.com/foaf/0.1/mbox");
    LilvNode* maker = lilv_world_get(w.world, lilv_plugin_get_uri(w.plugin), maintainer, nullptr);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(w.value(maker, "http://xmlns.com/foaf/0.1/name"), "Pellmoss Audio");
    LilvNodes* boxes = lilv_world_find_nodes(w.world, maker, mbox, nullptr);
    LILV_FOREACH (nodes, i, boxes)
    {
        const std::string address = lilv_node_as_string(lilv_nodes_get(boxes, i));
        EXPECT_EQ(address.rfind("mailto:", 0), 0u) << address;
        EXPECT_GT(address.size(), 9u) << address;
    }
    LilvNode* author = lilv_plugin_get_author_email(w.plugin);
    if (author != nullptr)
    {
        EXPECT_EQ(std::string(lilv_node_as_string(author)).rfind("mailto:", 0), 0u);
        EXPECT_EQ(std::string(lilv_node_as_string(author)).find("dsp.ttl"), std::string::npos);
    }
    lilv_node_free(author);
    lilv_nodes_free(boxes);
    lilv_node_free(maker);
    lilv_node_free(mbox);
    lilv_node_free(maintainer);
}

// The bundle's description holds to the LV2 vocabularies as Debian ships them (lv2-dev):
// sord_validate finds no error and no warning in any of its files.
TEST(Lv2Bundle, DescriptionValidatesAgainstTheLv2Vocabularies)
{
    MURK_NEED_PROGRAMS("sord_validate", "dpkg-query");
    std::vector<std::string> args { "sord_validate" };
    // The vocabularies' own files, as the package lists them; plug-ins installed beside them are
    // not checked.
    juce::ChildProcess listing;
    ASSERT_TRUE(listing.start("dpkg-query -L lv2-dev"));
    const auto files = juce::StringArray::fromLines(listing.readAllProcessOutput());
    int vocabularyFiles = 0;
    for (const auto& path : files)
        if (path.startsWith("/usr/lib/lv2/") && path.endsWith(".ttl") && juce::File(path).existsAsFile())
        {
            args.push_back(path.toStdString());
            ++vocabularyFiles;
        }
    ASSERT_GT(vocabularyFiles, 20) << "the LV2 vocabularies (lv2-dev) are not in /usr/lib/lv2";
    int bundleFiles = 0;
    for (const auto& ttl : juce::File(MURK_LV2_BUNDLE).findChildFiles(juce::File::findFiles, false, "*.ttl"))
    {
        args.push_back(ttl.getFullPathName().toStdString());
        ++bundleFiles;
    }
    EXPECT_EQ(bundleFiles, 3) << "manifest.ttl, dsp.ttl and ui.ttl";

    const auto report = juce::File::createTempFile(".txt");
    const bool valid = murktest::runProgram(args, {}, report.getFullPathName().toStdString(), 60.0);
    const auto text = report.loadFileAsString().toStdString();
    report.deleteFile();
    EXPECT_TRUE(valid) << text;
    EXPECT_EQ(text.find("error:"), std::string::npos) << text.substr(0, 4000);
    EXPECT_EQ(text.find("warning:"), std::string::npos) << text.substr(0, 4000);
    EXPECT_NE(text.find("Found 0 errors"), std::string::npos) << text.substr(0, 4000);
}
