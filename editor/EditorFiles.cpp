// The face's file actions: saving under a name, loading a preset file, adding a producer pack, and
// the preset and pack files dropped on the face. Every answer is said on the LCD line. Last, the
// face as the preset browser sees it.
#include "browser/LcdDialog.h"
#include "browser/PackInstaller.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
// File choices go through openChooser, which hands its callback an existing file or an empty one,
// and the callback asks the processor or the pack installer to act on it. Saving goes through a
// name dialog instead, with a second dialog when the name is taken. These answers can come after
// the editor has closed, so the dialog and chooser callbacks hold a SafePointer and check it
// before they touch the face. The browser's calls at the end pass on to the same actions.
bool endsWith(const juce::String& path, const char* extension)
{
    return path.endsWithIgnoreCase(extension);
}
} // namespace

// One function shared by all editors, empty until somebody sets it. Once set, openChooser calls it
// in place of the system's file dialog.
VeltspireEditor::ChooserSeam& VeltspireEditor::chooserSeam()
{
    static ChooserSeam seam;
    return seam;
}

// A cancelled choice, or a file that no longer exists, reaches the callback as an empty File. If
// the editor has gone the callback is not run at all, which is what lets callers capture a plain
// this.
void VeltspireEditor::openChooser(const juce::String& title, const juce::File& start, const juce::String& patterns,
                                  std::function<void(const juce::File&)> chosen)
{
    juce::Component::SafePointer<VeltspireEditor> self(this);
    auto done = [self, chosen = std::move(chosen)](const juce::File& file) {
        if (self != nullptr && file != juce::File() && file.exists())
            chosen(file);
        else if (self != nullptr)
            chosen({});
    };
    // The member keeps the chooser alive while its dialog is open, because launchAsync returns at
    // once and JUCE needs the object until the answer comes.
    chooser = std::make_shared<juce::FileChooser>(title, start, patterns);
    if (auto& seam = chooserSeam())
    {
        seam(title, start, patterns, done);
        return;
    }
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [done](const juce::FileChooser& fc) { done(fc.getResult()); });
}

void VeltspireEditor::savePresetDialog()
{
    // The field starts with the current user preset's name, so saving again under it leads to the
    // replace question; without one it starts with the factory program's name.
    const auto initial = processor.userPresetName.isNotEmpty() ? processor.userPresetName
                                                               : processor.factoryProgramName(processor.currentProgram);
    juce::Component::SafePointer<VeltspireEditor> self(this);
    auto* dialog = vsbrowse::Dialog::open(
        *this, "Save preset", "Name your preset. It is kept with your other presets and shows in USER.", true, initial,
        "Save", [self](int result, const juce::String& text) {
            if (result != 1 || self == nullptr)
                return;
            // The cleaned name, not the typed text, is used from here on, so the file check, the
            // save and the LCD agree.
            const auto name = VeltspireProcessor::legalPresetName(text);
            if (name.isEmpty())
                return;
            // Shared by the direct save and the replace answer. It checks the editor again because
            // the second dialog can be answered much later.
            const auto save = [self, name] {
                if (self == nullptr)
                    return;
                self->lcdSay(self->processor.saveUserPreset(name) ? "SAVED " + name : juce::String("CANNOT SAVE"));
                self->presetDrawer.userPresetsChanged();
                self->updateLcd();
            };
            if (!VeltspireProcessor::userPresetFile(name).existsAsFile())
            {
                save();
                return;
            }
            // The second dialog opens once the first has gone.
            juce::MessageManager::callAsync([self, name, save] {
                // The editor may have closed between the posting of this call and its run.
                if (self == nullptr)
                    return;
                vsbrowse::Dialog::open(*self, "Replace preset",
                                       "A preset called " + name + " is already saved. Replace it?", false, {}, "Replace",
                                       [save](int answer, const juce::String&) {
                                           if (answer == 1)
                                               save();
                                       });
            });
        });
    // A name of nothing a file name can hold ("???", blanks) is no name: the dialog stays for another.
    dialog->accepts = [self](const juce::String& text) {
        if (VeltspireProcessor::legalPresetName(text).isNotEmpty())
            return true;
        if (self != nullptr)
            self->lcdSay("NAME NEEDS LETTERS OR DIGITS");
        return false;
    };
}

void VeltspireEditor::loadPresetFile()
{
    const auto folder = VeltspireProcessor::userPresetFolder();
    // The folder may not exist before the first save, and the chooser is to start in it.
    folder.createDirectory();
    openChooser("Load a preset", folder, "*.murkhollow;*.veltspire", [this](const juce::File& file) {
        // An empty file stops the test before the processor is asked, so cancelling loads nothing
        // and gives no error message below.
        const bool loaded = file != juce::File() && processor.loadUserPreset(file);
        presetLoaded();
        if (file != juce::File() && !loaded)
            lcdSay("CANNOT LOAD PRESET");
    });
}

void VeltspireEditor::addPackFile()
{
    openChooser("Add a producer pack", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.murkpack",
                [this](const juce::File& file) {
                    if (file != juce::File())
                        installPackFrom(file);
                });
}

void VeltspireEditor::installPackFrom(const juce::File& file)
{
    // The installer is also given the type name of the processor's state tree.
    const auto result = vspack::installPack(file, processor.apvts.state.getType().toString());
    if (!result.ok)
    {
        lcdSay("PACK REFUSED: " + result.error);
        return;
    }
    // A pack called DUST with a count of 12 gives ADDED DUST 12 before lcdSafe is applied.
    lcdSay(vspack::lcdSafe("ADDED " + result.name + " " + juce::String(result.count)));
    presetDrawer.userPresetsChanged();
}

// One fitting file is enough to take the whole drop; filesDropped passes over the rest.
bool VeltspireEditor::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& f : files)
        if (endsWith(f, ".murkpack") || endsWith(f, ".murkhollow"))
            return true;
    return false;
}

// Files are handled in the order given. Packs add up, while each preset that loads follows the one
// before, so the last to load is the one left playing.
void VeltspireEditor::filesDropped(const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        // A juce::File has to be built from an absolute path, so anything else is passed over
        // first.
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File file(path);
        if (endsWith(path, ".murkpack"))
            installPackFrom(file);
        else if (endsWith(path, ".murkhollow"))
        {
            const bool loaded = processor.loadUserPreset(file);
            presetLoaded();
            // Said after presetLoaded, so that nothing it puts on the LCD can cover the failure.
            if (!loaded)
                lcdSay("CANNOT LOAD PRESET");
        }
    }
}

void VeltspireEditor::browserSaveAs()
{
    savePresetDialog();
}

void VeltspireEditor::browserLoadFile()
{
    loadPresetFile();
}

void VeltspireEditor::browserAddPack()
{
    addPackFile();
}

void VeltspireEditor::browserSay(const juce::String& message)
{
    lcdSay(message);
}

void VeltspireEditor::browserPresetLoaded()
{
    presetLoaded();
}

void VeltspireEditor::browserFocusPresetButton()
{
    presetButton.grabKeyboardFocus();
}

void VeltspireEditor::browserAnnounce(const juce::String& text, Priority priority)
{
    // The cast goes by number, so the two Priority enums must keep the same values in the same
    // order.
    vsface::announce(text, static_cast<vsface::Priority>(static_cast<int>(priority)));
}
