#pragma once
#include "browser/LcdDialog.h"
#include "browser/PackInstaller.h"
#include "browser/PresetDrawer.h"
#include "editor/FaceControls.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/GuiSession.h"
#include "support/PackFixture.h"
#include "support/TempHome.h"
#include <functional>
#include <memory>
#include <vector>

// The face at 100 % in a showing window over a processor, in a temporary home folder, with its
// preset drawer and what the face announced.
namespace drawertest
{
class DrawerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vsface::announcementListener() = [this](const juce::String& text, vsface::Priority p) {
            heard.push_back({ text, (int) p });
        };
        editor.reset(static_cast<VeltspireEditor*>(processor.createEditor()));
        editor->setSize(1280, 840);
        ASSERT_TRUE(murktest::showOnDesktop(*editor));
    }
    void TearDown() override
    {
        vsface::announcementListener() = nullptr;
        if (auto* d = vsbrowse::Dialog::current())
            d->finish(0);
        editor->removeFromDesktop();
        editor.reset();
    }

    PresetDrawer& drawer() { return editor->presetDrawer; }
    const vsbrowse::Item* item(int row) { return drawer().model.itemAtRow(row); }
    juce::String lcd() const { return editor->lcdTarget.text; }
    juce::String rack() { return processor.apvts.copyState().toXmlString(); }

    // An own preset file holding the rack as it is now (or the given text).
    juce::File ownPreset(const juce::String& name, const juce::String& text = {})
    {
        const auto file = VeltspireProcessor::userPresetFile(name);
        file.getParentDirectory().createDirectory();
        if (text.isNotEmpty())
            file.replaceWithText(text);
        else
            processor.apvts.copyState().createXml()->writeTo(file);
        return file;
    }
    // A producer pack installed from an archive of the given presets.
    void installPack(const std::string& name, const std::vector<std::string>& presets, const std::string& rest = {})
    {
        std::vector<packtest::Entry> entries { { "pack.json", packtest::manifest(name, "Ann Author", rest) } };
        for (const auto& p : presets)
            entries.push_back({ p + ".murkhollow", packtest::presetXml() });
        const auto archive = packtest::writePack(home.folder().getChildFile(name + ".murkpack"), entries);
        ASSERT_TRUE(vspack::installPack(archive, "STATE").ok);
    }
    // The first row whose entry passes the test, or -1.
    int rowWhere(const std::function<bool(const vsbrowse::Item&)>& test)
    {
        for (int r = 0; r < drawer().getNumRows(); ++r)
            if (test(*item(r)))
                return r;
        return -1;
    }
    int rowNamed(const juce::String& name)
    {
        return rowWhere([&name](const vsbrowse::Item& i) { return !i.isHeading && i.name == name; });
    }
    // A click on a row of the list at x pixels from its left edge.
    void clickRow(int row, float x, juce::ModifierKeys mods = {})
    {
        auto& list = drawer().list;
        list.scrollToEnsureRowIsOnscreen(row);
        murktest::pumpMessages(20);
        const auto r = list.getRowPosition(row, true).toFloat();
        ASSERT_FALSE(r.isEmpty());
        if (mods.isRightButtonDown())
        {
            const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { x, 5.0f }, mods, 1.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, &list, &list, juce::Time::getCurrentTime(), { x, 5.0f },
                                     juce::Time::getCurrentTime(), 1, false);
            drawer().listBoxItemClicked(row, e);
            return;
        }
        murktest::click(list, { r.getX() + x, r.getCentreY() });
    }
    // Answers the open dialog: the name typed (when given), then Return or Escape.
    void answer(bool ok, const juce::String& typed = {})
    {
        auto* d = vsbrowse::Dialog::current();
        ASSERT_NE(d, nullptr);
        if (typed.isNotEmpty() || ok)
            if (d->withName && typed.isNotEmpty())
                d->field.setText(typed, true);
        murktest::pressKey(juce::KeyPress(ok ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        murktest::pumpMessages(200, [] { return vsbrowse::Dialog::current() == nullptr; });
    }
    int heardCount(const juce::String& text) const
    {
        int n = 0;
        for (const auto& h : heard)
            n += h.first == text ? 1 : 0;
        return n;
    }
    void pump(int ms = 30) { murktest::pumpMessages(ms); }

    murktest::TempHome home;
    VeltspireProcessor processor;
    std::unique_ptr<VeltspireEditor> editor;
    std::vector<std::pair<juce::String, int>> heard;
};

inline const juce::KeyPress escapeKey(juce::KeyPress::escapeKey), returnKey(juce::KeyPress::returnKey);
inline const juce::KeyPress ctrlZ('z', juce::ModifierKeys::ctrlModifier, 0);
} // namespace drawertest
