#pragma once
#include "browser/LcdChip.h"
#include "browser/PresetListModel.h"
#include "processor/PluginProcessor.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

class BrowserHost;
namespace qz
{
class EditorBase;
}

// The preset browser: an LCD panel over the left of the face with a search line, the Category, Tags
// and Show filter rows with their in-place choosers, the list of factory, own and pack presets and
// ten soft keys. The list's model (PresetListModel) holds the entries and the filter state; the
// drawer shows it, loads through the processor and keeps one level of undo. It reaches the face
// only through its BrowserHost, and draws at the scale and with the art of the editor it lies on.
//
// The class is spread over files: PresetDrawer.cpp (construction, opening, filters, keys, loading,
// undo, rename and delete), PresetDrawerLayout.cpp (layout, painting, key states) and
// PresetListRows.cpp (the list's rows and their spoken names).
class PresetDrawer : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::TextEditor::Listener,
                     public juce::Timer
{
public:
    // The search field: drawn by the drawer, it only takes the typing.
    class SearchBox : public juce::TextEditor
    {
    public:
        bool keyPressed(const juce::KeyPress& key) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void focusGained(FocusChangeType cause) override;
        void focusLost(FocusChangeType cause) override;

        std::function<void()> onDown, onRepaint;
    };

    // The list: F stars the selected row, "/" goes to the search field.
    class PresetList : public juce::ListBox
    {
    public:
        using juce::ListBox::ListBox;
        bool keyPressed(const juce::KeyPress& key) override;

        std::function<void()> onFavourite, onSearchKey;
    };

    // What paint() draws besides the children: 1 a label, 2 a rule, 3 the match count.
    struct Decor
    {
        int kind = 0;
        juce::Rectangle<float> area;
        juce::String text;
    };

    PresetDrawer(BrowserHost& host, qz::EditorBase& editor, VeltspireProcessor& processor);
    ~PresetDrawer() override;

    // Component.
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // List box model.
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow(int row) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void returnKeyPressed(int row) override;
    void selectedRowsChanged(int row) override;
    void deleteKeyPressed(int row) override;

    // Search field.
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;

    // The delayed count announcement.
    void timerCallback() override;

    // Opening, closing and the face's LCD steps.
    void openDrawer();
    void closeDrawer(bool giveFocusBack);
    void step(int direction);
    void stepCategory(int direction);

    // Filters.
    void setCategory(const juce::String& category);
    void setTag(const juce::String& tag, bool on);
    void setScope(int scope);
    void clearFilters();
    void stepCategoryFilter(int direction);
    void stepTagFilter(int direction);
    void stepScopeFilter(int direction);
    void toggleChooser(int which);
    // Recomputes the rows; with keepSelection the selected entry stays selected when still shown.
    void refilter(bool keepSelection);
    // The selected row's entry; null for none or a heading.
    const vsbrowse::Item* current() const;
    int rowOfLoaded() const;
    void toggleFavouriteRow(int row);

    // Loading, undo, rename and delete.
    void loadItem(const vsbrowse::Item& item);
    void loadRow(int row);
    void undoLoad();
    void refreshLoaded();
    void userPresetsChanged();
    void renameSelected();
    void deleteSelected();
    void clickRow(int row, float x);

    // Layout and painting.
    void paintSearchLine(juce::Graphics& g);
    void updateButtons();
    void updateValueLabels();
    juce::String valueOfFilter(int which) const;
    juce::Rectangle<int> px(float x, float y, float w, float h) const;
    float rowHeightDesign() const { return 42.0f; }
    bool listShownNow() const { return chooser < 0; }

    // Rows.
    juce::String tagLine(const vsbrowse::Item& item, float dot, float maxWidth) const;
    bool isLoaded(const vsbrowse::Item& item) const;

    // The soft keys in layout order.
    std::vector<vsbrowse::Chip*> softKeys();

    // The trash folder a delete moves to, made when missing; false when there is none to move to.
    static bool ensureTrash();

    BrowserHost& host;
    qz::EditorBase& editor;
    VeltspireProcessor& processor;
    bool isOpen = false;
    float scale = 1.0f;
    vsbrowse::PresetListModel model;
    SearchBox searchBox;
    PresetList list;
    std::vector<std::unique_ptr<vsbrowse::Chip>> categoryChips, tagChips, scopeChips;
    vsbrowse::Chip categoryPrev, categoryNext, categoryValue;
    vsbrowse::Chip tagPrev, tagNext, tagValue;
    vsbrowse::Chip scopePrev, scopeNext, scopeValue;
    vsbrowse::Chip doneKey;
    int chooser = -1;
    vsbrowse::Chip closeKey, undoKey, prevKey, nextKey, favKey, saveAsKey, loadFileKey, addPackKey, renameKey,
        deleteKey;
    vsbrowse::Chip topCloseKey;
    VeltspireProcessor::Snapshot undoSnapshot;
    bool canUndo = false;
    bool syncingChips = false;
    int lastRow = -1;

    // Layout values.
    float contentWidth = 240.0f;
    float keyBandHeight = 92.0f;
    float listTop = 172.0f;
    std::vector<Decor> decor;

private:
    // The list's scroll bar: its track and a thumb over the bar's whole width.
    struct ScrollLook : juce::LookAndFeel_V4
    {
        void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                           int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    };
    ScrollLook scrollLook;

    void chipsFollowFilters();
    void closeChooser(vsbrowse::Chip& focusTo);
    void selectOnly(int row);
    void say(const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetDrawer)
};
