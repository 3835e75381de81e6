#include "Pictures.h"

// The scenes are staged the way the tests drive the editor: the same window
// driver and the same local version server.
#include "LocalServer.h"
#include "PanelHarness.h"

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "editor/EditorScale.h"
#include "editor/ModulePanel.h"
#include "editor/VersionCheck.h"
#include "modules/compressor/PelkUI.h"
#include "modules/eq/CUVOUI.h"
#include "modules/preamp/DornUI.h"
#include "shell/ParameterMap.h"

#include <cmath>
#include <memory>

namespace contactsheet
{
namespace
{
using trivanta::ChannelStripAudioProcessor;
using trivanta::ChannelStripAudioProcessorEditor;

/** Writes components as PNGs into the folder, names each file, and
    remembers whether any picture failed. */
class Writer
{
public:
    Writer (const juce::File& f, std::ostream& o) : folder (f), out (o) {}

    void write (juce::Component& component, const juce::String& name, float scale)
    {
        const auto file = folder.getChildFile (name);
        if (panelharness::writePng (component, file, scale))
            out << file.getFullPathName() << "\n";
        else
            fail ("cannot write " + file.getFullPathName());
    }

    void fail (const juce::String& why)
    {
        out << "trivanta-contact-sheet: " << why << "\n";
        ok = false;
    }

    bool ok = true;

private:
    const juce::File folder;
    std::ostream& out;
};

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
/** The preamp at the telephone program with a tone running, meter lit. */
void preamp (Writer& w)
{
    ChannelStripAudioProcessor strip;
    VantorDorn::DornUI panel (strip.getPreamp());
    strip.applyProgram (6);

    constexpr int block = 4096;
    strip.setPlayConfigDetails (2, 2, 44100.0, block);
    strip.prepareToPlay (44100.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < 40; ++n)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto x = 0.045f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * (n * block + i) / 44100.0);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        strip.processBlock (buffer, midi);
    }
    panel.refresh();
    panel.updateMeter();

    w.write (panel, "dorn_panel.png", 1.0f);
    w.write (panel, "dorn_panel@2x.png", 2.0f);
}

/** The compressor at "DRUMS- Bus" (continuous timing, link on, side-chain
    filter at 100 Hz) with the meter lit. */
void compressor (Writer& w)
{
    ChannelStripAudioProcessor strip;
    VantorPelk::PelkUI panel (strip.getCompressor());
    strip.applyProgram (2);
    panel.refresh();
    panel.showGainReduction (-9.5);

    for (const int percent : { 100, 200 })
        w.write (panel, "pelk_program2_" + juce::String (percent) + ".png", (float) percent / 100.0f);
}

/** The EQ: program 7 shows the side set in mid/side mode, program 1 a busy
    stereo set; and a one-channel instance switched off. */
void eq (Writer& w)
{
    for (const int program : { 7, 1 })
    {
        ChannelStripAudioProcessor strip;
        VantorCUVO::CUVOUI panel (strip.getEq());
        strip.applyProgram (program);
        panel.refresh();
        for (const int percent : { 100, 200 })
            w.write (panel, "cuvo_program" + juce::String (program) + "_" + juce::String (percent) + ".png", (float) percent / 100.0f);
    }

    ChannelStripAudioProcessor mono;
    mono.setPlayConfigDetails (1, 1, 44100.0, 512);
    VantorCUVO::CUVOUI panel (mono.getEq());
    mono.getParameters()[trivanta::parameters::eqBase + VantorCUVO::VantorCuvoAudioProcessor::onParam]->setValue (0.0f);
    panel.refresh();
    w.write (panel, "cuvo_mono_off_100.png", 1.0f);
}

/** The window at every size a user is offered, a busy program showing. */
void windowSizes (Writer& w)
{
    ChannelStripAudioProcessor strip;
    strip.applyProgram (1);
    auto editor = std::make_unique<ChannelStripAudioProcessorEditor> (strip);
    editor->getUI().refreshAll();

    for (const int percent : { 75, 100, 150, 200 })
    {
        editor->setBoundsConstrained (trivanta::editorScale::sizeAt (percent / 100.0));
        w.write (*editor, "window_" + juce::String (percent) + ".png", 1.0f);
    }

    editor.reset();
    trivanta::editorScale::choose (1.0); // the other pictures open at 100 %
}

/** The window with the update notice showing. */
void notice (Writer& w, const juce::URL& nowhere)
{
    const auto document = "<?xml version=\"1.0\"?>\n<Versions><Trivanta>1.0.6</Trivanta></Versions>\n";
    localserver::LocalServer server (document);
    trivanta::VersionCheck::setAddressForTests (server.address());

    {
        ChannelStripAudioProcessor strip;
        auto editor = std::make_unique<ChannelStripAudioProcessorEditor> (strip);
        auto& button = panelharness::child<juce::Button> (editor->getUI(), "updateNotice");
        for (int waited = 0; waited < 8000 && ! button.isVisible(); waited += 10)
            runMessageLoop (10);

        if (! button.isVisible())
            w.fail ("the update notice did not show");
        else
            for (const int percent : { 100, 200 })
                w.write (*editor, "editor_notice_" + juce::String (percent) + ".png", (float) percent / 100.0f);
    }

    trivanta::VersionCheck::setAddressForTests (nowhere);
}

//==============================================================================
/** A host's context menu with two entries, as a DAW adds to a parameter's. */
struct HostMenu : juce::HostProvidedContextMenu
{
    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        juce::PopupMenu menu;
        menu.addItem ("Show automation lane", [] {});
        menu.addItem ("MIDI learn", [] {});
        return menu;
    }

    void showNativeMenu (juce::Point<int>) const override {}
};

struct Host : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter*) const override
    {
        return std::make_unique<HostMenu>();
    }
};

/** The editor in a window worked as a user does: the focus mark and readout
    after Tab and a key, a readout while a knob is dragged, the right-click
    menu with the host's entries, and a typed value the field refuses. */
void interaction (Writer& w)
{
    ChannelStripAudioProcessor strip;
    std::unique_ptr<ChannelStripAudioProcessorEditor> editor (dynamic_cast<ChannelStripAudioProcessorEditor*> (strip.createEditor()));
    if (editor == nullptr)
    {
        w.fail ("the strip gave another editor");
        return;
    }

    auto window = std::make_unique<panelharness::DesktopWindow> (*editor);
    auto& ui = editor->getUI();
    ui.refreshAll();

    const auto panel = [&] (const char* id) -> trivanta::ModulePanel& { return panelharness::child<trivanta::ModulePanel> (ui, id); };
    const auto control = [&] (const char* panelId, const char* id) -> juce::Component& { return *panel (panelId).findChildWithID (id); };

    // The preamp's high boost after Tab and a key.
    auto& hiBoost = control ("preampPanel", "hiBoostKnob");
    if (! window->tabTo (hiBoost))
        w.fail ("Tab never reached the preamp's high boost");
    window->key (juce::KeyPress (juce::KeyPress::pageUpKey));
    for (const int times : { 1, 2 })
        w.write (*editor, "focus-" + juce::String (times) + "x.png", (float) times);

    // The compressor's mix while dragged.
    auto& mix = control ("compressorPanel", "mixKnob");
    strip.setParameterValue (panel ("compressorPanel").hostParameterOf (mix), 0.85f);
    ui.refreshAll();
    window->press (mix);
    window->dragTo (mix, { 0.0f, -20.0f });
    for (const int times : { 1, 2 })
        w.write (*editor, "readout-" + juce::String (times) + "x.png", (float) times);
    window->release (mix, { 0.0f, -20.0f });

    // The right-click menu of the EQ's pad, then its value field.
    Host host;
    editor->setHostContext (&host);
    auto& pad = control ("eqPanel", "padKnob");
    window->click (pad, {}, true);
    runMessageLoop (200);
    for (const int times : { 1, 2 })
        w.write (*editor, "menu-" + juce::String (times) + "x.png", (float) times);
    juce::PopupMenu::dismissAllActiveMenus();
    editor->setHostContext (nullptr);

    auto& eqPanel = panel ("eqPanel");
    eqPanel.startValueEntry (pad);
    eqPanel.getValueEntry().setText ("loud", false);
    window->key (juce::KeyPress (juce::KeyPress::returnKey));
    panelharness::deliverPendingMessages();
    w.write (*editor, "entry-rejected-1x.png", 1.0f);

    window.reset();
    editor.reset();
}
} // namespace

bool writePictures (const juce::File& folder, std::ostream& out)
{
    if (! folder.createDirectory().wasOk())
    {
        out << "trivanta-contact-sheet: cannot make the folder " << folder.getFullPathName() << "\n";
        return false;
    }

    // A closed port on this machine: the pictures never ask the maker's
    // server for its version.
    const juce::URL nowhere ("http://127.0.0.1:9/versions.xml");
    trivanta::VersionCheck::setAddressForTests (nowhere);
    trivanta::editorScale::choose (1.0);

    Writer w (folder, out);
    preamp (w);
    compressor (w);
    eq (w);
    windowSizes (w);
    notice (w, nowhere);
    interaction (w);

    trivanta::VersionCheck::setAddressForTests ({});
    return w.ok;
}

} // namespace contactsheet
