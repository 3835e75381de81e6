#pragma once

#include "Artwork.h"
#include "KeyboardFocus.h"
#include "ModuleEdits.h"
#include "ValueReadout.h"
#include "VantorWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace trivanta
{

class ChannelStripAudioProcessor;

/** What the three module panels share: the two faceplate halves, the polling
    that keeps the controls in step with the module, the bracketing of a
    slider drag as one edit, and how a user works the controls beyond the
    mouse drag and click: the value readout, the right-click menu (reset,
    typed value, the host's own entries), the keys and the accessible titles
    and values.

    A panel keeps no values of its own. While shown, it copies the module's
    settings into its controls every 80 ms (refresh) and, if it has a meter,
    reads the meter every 50 ms (updateMeter), letting it fall while no audio
    arrives; neither writes anything back.
    Both also run at once when the panel is shown, so it never shows its
    construction state. The readout, the menu, the entry field and the focus
    mark never write either: only the user's choice in them does, as one edit
    through the same path as the control's own drag or click (so links and
    auto-engaged sections behave as they do for the mouse). */
class ModulePanel : public juce::Component,
                    public juce::MultiTimer,
                    protected juce::Slider::Listener,
                    protected juce::Button::Listener
{
public:
    ~ModulePanel() override;

    enum TimerID
    {
        refreshTimer = 0,
        meterTimer = 2,
        hoverTimer = 3,
        lingerTimer = 4
    };

    static constexpr int refreshMilliseconds = 80;
    static constexpr int meterMilliseconds = 50;

    /** How long the pointer rests on a control before its value shows, and
        how long the value stays after a drag, wheel or key ends away from it. */
    static constexpr int hoverMilliseconds = 500;
    static constexpr int lingerMilliseconds = 1200;

    /** Copies the module's settings into every control, without notification. */
    virtual void refresh() = 0;

    /** Shows the module's meter (panels without one do nothing), scaled by
        meterPresence(). */
    virtual void updateMeter() {}

    /** The share of the module's meter reading to show: 1 while the host
        sends audio, falling to 0 within a few tenths of a second once it
        stops (transport stopped, a preview over), as a hardware meter falls
        when its signal goes. A gap of a block or two is not a stop. */
    double meterPresence() const noexcept;

    /** How long the host may leave between blocks before the meters fall
        (at least; two blocks where blocks are longer), and how fast they fall. */
    static constexpr double stallMilliseconds = 200.0;
    static constexpr double fallMilliseconds = 100.0;

    /** Gives the panel the strip whose module it shows and the module's slot:
        values then read as the strip's host parameters, and the right-click
        menu carries the host's entries for them. Without it the panel reads
        the module's own texts (the same ones) and has no host entries. */
    void attachToStrip (ChannelStripAudioProcessor& strip, int slot);

    /** The host's index of a module parameter (the module's own index when
        the panel has no strip). */
    int hostIndexOf (int moduleIndex) const noexcept;

    /** The host index of the parameter a control edits now, or -1. */
    int hostParameterOf (const juce::Component& control);

    /** The host text of a control's parameter at its current value ("-6.0 dB"). */
    juce::String valueTextOf (const juce::Component& control);

    /** The right-click menu of a control: "Reset to default", "Enter value…",
        and below them the host's own entries for its parameter, if any. */
    juce::PopupMenu menuFor (juce::Component& control);

    /** Opens the control's menu inside the window. */
    void showMenuFor (juce::Component& control);

    /** Takes a control back to its parameter's default, as one edit. */
    void resetControl (juce::Component& control);

    /** Opens the entry field for a control, holding its current text. */
    void startValueEntry (juce::Component& control);

    /** Takes a typed value for a control: true (and written as one edit)
        when the parameter's own text reading understands it; false leaves
        everything as it was. */
    bool enterValue (juce::Component& control, const juce::String& text);

    /** The readout: what it shows and for which control (null when hidden). */
    const ValueReadout& getReadout() const noexcept { return valueReadout; }
    const juce::Component* getReadoutControl() const noexcept { return readoutControl; }

    /** The field "Enter value…" opens (hidden when not in use). */
    juce::TextEditor& getValueEntry() noexcept { return entry; }

    /** The controls in their keyboard order. */
    std::vector<juce::Component*> getControls() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback (int timerID) override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    ModulePanel (ModuleProcessor& module, artwork::Picture leftHalf, artwork::Picture rightHalf, bool hasMeter);

    /** The module parameter a slider edits (at the moment), or -1. */
    virtual int parameterOf (const juce::Slider* slider) = 0;

    /** The module parameter a button edits, or -1. */
    virtual int parameterOf (const juce::Button* button) = 0;

    /** Makes a button's parameter a value as the user's click would (one
        click when the switch is not there yet). Buttons that step through
        values write the value instead. */
    virtual void writeButtonValue (juce::Button& button, float value);

    /** Registers a control, in keyboard order (within a panel top to bottom,
        the left half before the right), with its accessible title; tapered
        knobs show host values through the level taper. */
    void addControl (VantorSlider& slider, const juce::String& title, bool tapered = false);
    void addControl (PictureButton& button, const juce::String& title);

    /** Changes a control's accessible title (the EQ's band set). */
    void retitle (juce::Component& control, const juce::String& title);

    /** Reports a meter to assistive technology as one read-only value over
        the area its LEDs cover: a level in dB, read with its text. */
    void addMeterReading (const juce::String& title, juce::Rectangle<int> area,
                          std::function<double()> decibels, juce::Range<double> range);

    // A drag, a double-click reset, a wheel move or a key is one edit (all
    // bracketed with drag start and end).
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    ModuleEdits edits;

private:
    struct Control
    {
        juce::Component* component;
        VantorSlider* slider;
        PictureButton* button;
        bool tapered;
    };

    class MeterReading;
    struct ControlMouse;

    const Control* controlFor (const juce::Component* component) const;
    int parameterOfControl (const Control& control);
    float hostValueOf (const Control& control, double position) const;
    double positionOf (const Control& control, float hostValue) const;
    float defaultOf (int moduleIndex) const;
    juce::String valueText (int moduleIndex, float value) const;
    float valueForText (int moduleIndex, const juce::String& text) const;
    bool readsAsValue (int moduleIndex, const juce::String& input, float& value) const;
    void writeValue (const Control& control, float value);
    bool pressKey (const Control& control, const juce::KeyPress& key);
    static FocusOrigin& focusOriginOf (const Control& control);

    /** Counts the meter ticks since the module last saw a block. */
    void followAudio() noexcept;

    void showReadout (juce::Component& control);
    void hideReadout();
    void updateReadout();
    void lingerReadout();
    void closeValueEntry (bool backToControl);
    void commitValueEntry();
    void showEntryText (const juce::String& text, juce::Colour colour);

    ModuleProcessor& module;
    ChannelStripAudioProcessor* strip = nullptr;
    int slot = -1;

    const juce::Image leftPlate, rightPlate;
    const bool hasMeter;
    unsigned int blocksAtLastTick = 0;
    int quietTicks = 0;

    std::vector<Control> controls;
    std::unique_ptr<ControlMouse> mouse;
    std::unique_ptr<MeterReading> meterReading;

    ValueReadout valueReadout;
    juce::Component* readoutControl = nullptr;
    juce::Component* hovered = nullptr;
    juce::Component* dragged = nullptr;

    juce::TextEditor entry;
    juce::Component* entryControl = nullptr;

    FocusOrigin focusBeforeEntry;

    JUCE_DECLARE_NON_COPYABLE (ModulePanel)
};

} // namespace trivanta
