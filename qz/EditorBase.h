#pragma once
#include "qz/ArtStore.h"
#include "qz/ControlProperties.h"
#include "qz/HostKeys.h"
#include "qz/LookAndFeel.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace qz
{

// The kit's base for a plug-in editor: design size, opening size and resize limits, UI scale and
// design area, backdrop and panel art, the logo badge with its about panel, the skin and the
// kit look-and-feel on the whole editor.
class EditorBase : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    class LogoBadge : public juce::Button
    {
    public:
        explicit LogoBadge(const juce::String& name);
        void paintButton(juce::Graphics&, bool highlighted, bool down) override;

        const Skin* skin = nullptr;
    };

    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel();
        ~AboutPanel() override;
        void paint(juce::Graphics&) override;
        void resized() override;

        LookAndFeel lookAndFeel;
        juce::Label titleLabel, versionLabel, makerLabel;
        juce::TextButton linkButton, closeButton;
    };

    EditorBase(juce::AudioProcessor& processor, const ArtSource& source, int designWidth, int designHeight);
    EditorBase(juce::AudioProcessor& processor, int designWidth, int designHeight);
    ~EditorBase() override;

    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    int getControlParameterIndex(juce::Component&) override;
    virtual void layoutContent(juce::Rectangle<int> contentArea);
    virtual void artReleased();
    void timerCallback() override;

    void setDefaultSize();
    static float openingScale(int designWidth, int designHeight);
    static float openingScaleForRoom(float roomWidth, float roomHeight, int designWidth, int designHeight);

    juce::Rectangle<int> getDesignArea() const;
    float getUiScale() const;
    juce::Rectangle<int> place(const juce::String& name, juce::Rectangle<float> fallback) const;
    juce::Rectangle<int> getContentArea() const;
    juce::Rectangle<int> logoBounds() const;

    void paintBackdrop(juce::Graphics&);
    void releaseArtMemory();
    void logoClicked();

    std::unique_ptr<AboutPanel> aboutPanel;
    juce::SharedResourcePointer<ArtStoreCache> artCache;
    Skin skin;
    LogoBadge logoBadge;
    LookAndFeel lookAndFeel;
    int designWidth = 0;
    int designHeight = 0;
    // Keys that an embedding host sends on while its window keeps the input focus.
    HostKeys hostKeys { *this };

private:
    float placementScale() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorBase)
};

// Pure geometry behind the editor base, for a design size W x H and editor bounds.
juce::Rectangle<int> designAreaFor(juce::Rectangle<int> bounds, int designWidth, int designHeight);
float uiScaleFor(int width, int height, int designWidth, int designHeight);

} // namespace qz
