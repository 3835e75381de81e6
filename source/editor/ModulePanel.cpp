#include "ModulePanel.h"

#include "KnobTaper.h"
#include "modules/ParameterText.h"
#include "shell/ChannelStripAudioProcessor.h"
#include "shell/ParameterMap.h"

#include <cmath>

namespace trivanta
{

/** A meter as assistive technology reads it: one read-only level over the
    LEDs' area. It draws nothing and takes no mouse. */
class ModulePanel::MeterReading : public juce::Component
{
public:
    MeterReading (std::function<double()> level, juce::Range<double> r)
        : decibels (std::move (level)), range (r)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

private:
    struct Value : juce::AccessibilityValueInterface
    {
        explicit Value (MeterReading& m) : meter (m) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return meter.range.clipValue (meter.decibels()); }
        void setValue (double) override {}
        juce::String getCurrentValueAsString() const override { return text::decibels (getCurrentValue()); }
        void setValueAsString (const juce::String&) override {}
        AccessibleValueRange getRange() const override { return { { meter.range.getStart(), meter.range.getEnd() }, 0.0 }; }

        MeterReading& meter;
    };

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                             juce::AccessibilityActions{},
                                                             juce::AccessibilityHandler::Interfaces { std::make_unique<Value> (*this) });
    }

    std::function<double()> decibels;
    juce::Range<double> range;
};

/** Hover, press, release and wheel on the controls, for the readout and the
    right-click menu (the controls handle the same events themselves first). */
struct ModulePanel::ControlMouse : juce::MouseListener
{
    explicit ControlMouse (ModulePanel& p) : panel (p) {}

    void mouseEnter (const juce::MouseEvent& e) override
    {
        panel.hovered = e.eventComponent;
        panel.startTimer (hoverTimer, hoverMilliseconds);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        if (panel.hovered == e.eventComponent)
            panel.hovered = nullptr;

        if (panel.readoutControl == e.eventComponent && panel.dragged == nullptr)
            panel.hideReadout();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
            panel.showMenuFor (*e.eventComponent);
        else
            panel.showReadout (*e.eventComponent);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        panel.updateReadout();
        if (! e.eventComponent->isMouseOver())
            panel.lingerReadout();
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
    {
        panel.showReadout (*e.eventComponent);
    }

    ModulePanel& panel;
};

//==============================================================================
ModulePanel::ModulePanel (ModuleProcessor& m, artwork::Picture leftHalf, artwork::Picture rightHalf, bool meter)
    : edits (m),
      module (m),
      leftPlate (artwork::get (leftHalf)),
      rightPlate (artwork::get (rightHalf)),
      hasMeter (meter),
      mouse (std::make_unique<ControlMouse> (*this))
{
    addChildComponent (valueReadout);

    entry.setFont (ValueReadout::font());
    entry.setJustification (juce::Justification::centred);
    entry.setSelectAllWhenFocused (true);
    entry.setIndents (4, 1);
    entry.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xf0161616));
    entry.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    entry.setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (0.45f));
    entry.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white.withAlpha (0.8f));
    entry.setColour (juce::TextEditor::highlightColourId, juce::Colours::white.withAlpha (0.3f));
    entry.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    entry.setTitle ("Value entry");
    entry.setAlwaysOnTop (true);
    entry.onReturnKey = [this] { commitValueEntry(); };
    entry.onEscapeKey = [this] { closeValueEntry (true); };
    entry.onFocusLost = [this] { closeValueEntry (false); };
    entry.onTextChange = [this] { showEntryText (entry.getText(), juce::Colours::white); };
    addChildComponent (entry);
}

// The controls (members of the panels) are gone by now, and their mouse
// listener lists with them.
ModulePanel::~ModulePanel() = default;

void ModulePanel::attachToStrip (ChannelStripAudioProcessor& s, int moduleSlot)
{
    strip = &s;
    slot = moduleSlot;
}

int ModulePanel::hostIndexOf (int moduleIndex) const noexcept
{
    return strip != nullptr ? parameters::globalIndex (slot, moduleIndex) : moduleIndex;
}

//==============================================================================
void ModulePanel::addControl (VantorSlider& slider, const juce::String& title, bool tapered)
{
    controls.push_back ({ &slider, &slider, nullptr, tapered });
    const auto& control = controls.back();

    slider.setTitle (title);
    slider.setExplicitFocusOrder ((int) controls.size());
    slider.addMouseListener (mouse.get(), false);
    slider.setResetPosition (positionOf (control, defaultOf (parameterOf (&slider))));

    // Assistive technology reads and sets the host text.
    slider.textFromValueFunction = [this, &slider] (double position) {
        const auto* c = controlFor (&slider);
        const int index = parameterOf (&slider);
        return c != nullptr && index >= 0 ? valueText (index, hostValueOf (*c, position)) : juce::String();
    };
    slider.valueFromTextFunction = [this, &slider] (const juce::String& text) {
        const auto* c = controlFor (&slider);
        float value = 0.0f;
        return c != nullptr && readsAsValue (parameterOf (&slider), text, value) ? positionOf (*c, value) : slider.getValue();
    };
    slider.onValueChange = [this] { updateReadout(); };
}

void ModulePanel::addControl (PictureButton& button, const juce::String& title)
{
    controls.push_back ({ &button, nullptr, &button, false });

    button.setTitle (title);
    button.setExplicitFocusOrder ((int) controls.size());
    button.addMouseListener (mouse.get(), false);
    button.valueText = [this, &button] { return valueTextOf (button); };
}

void ModulePanel::retitle (juce::Component& control, const juce::String& title)
{
    if (control.getTitle() == title)
        return;

    control.setTitle (title);
    if (auto* handler = control.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

void ModulePanel::addMeterReading (const juce::String& title, juce::Rectangle<int> area,
                                   std::function<double()> decibels, juce::Range<double> range)
{
    meterReading = std::make_unique<MeterReading> (std::move (decibels), range);
    meterReading->setTitle (title);
    meterReading->setBounds (area);
    addAndMakeVisible (*meterReading);
    meterReading->toBack();
}

std::vector<juce::Component*> ModulePanel::getControls() const
{
    std::vector<juce::Component*> result;
    for (const auto& control : controls)
        result.push_back (control.component);
    return result;
}

const ModulePanel::Control* ModulePanel::controlFor (const juce::Component* component) const
{
    for (const auto& control : controls)
        if (control.component == component)
            return &control;

    return nullptr;
}

int ModulePanel::parameterOfControl (const Control& control)
{
    return control.slider != nullptr ? parameterOf (static_cast<const juce::Slider*> (control.slider))
                                     : parameterOf (static_cast<const juce::Button*> (control.button));
}

float ModulePanel::hostValueOf (const Control& control, double position) const
{
    return (float) (control.tapered ? taper::toParameter (position) : position);
}

double ModulePanel::positionOf (const Control& control, float hostValue) const
{
    return control.tapered ? taper::toKnob (hostValue) : (double) hostValue;
}

//==============================================================================
float ModulePanel::defaultOf (int moduleIndex) const
{
    return module.getParameterDefaultValue (moduleIndex);
}

juce::String ModulePanel::valueText (int moduleIndex, float value) const
{
    return strip != nullptr ? strip->getParameterValueText (hostIndexOf (moduleIndex), value)
                            : module.getParameterValueText (moduleIndex, value);
}

float ModulePanel::valueForText (int moduleIndex, const juce::String& text) const
{
    return strip != nullptr ? strip->getParameterValueForText (hostIndexOf (moduleIndex), text)
                            : module.getParameterValueForText (moduleIndex, text);
}

int ModulePanel::hostParameterOf (const juce::Component& control)
{
    const auto* c = controlFor (&control);
    const int index = c != nullptr ? parameterOfControl (*c) : -1;
    return index >= 0 ? hostIndexOf (index) : -1;
}

juce::String ModulePanel::valueTextOf (const juce::Component& control)
{
    const auto* c = controlFor (&control);
    const int index = c != nullptr ? parameterOfControl (*c) : -1;
    return index >= 0 ? valueText (index, edits.get (index)) : juce::String();
}

bool ModulePanel::readsAsValue (int moduleIndex, const juce::String& input, float& value) const
{
    // A typed minus sign (U+2212) reads as a hyphen.
    const auto typed = input.replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-").trim();
    if (moduleIndex < 0 || typed.isEmpty())
        return false;

    value = valueForText (moduleIndex, typed);
    const float fallback = defaultOf (moduleIndex);
    if (value != fallback)
        return true;

    // The parameters read text they do not understand as their default, so the
    // default counts only when the text says it: its own text, a number for a
    // continuous control, a switch word, or the default position's name.
    const auto defaultText = valueText (moduleIndex, fallback);
    const auto squeezed = [] (const juce::String& s) { return s.removeCharacters (" ").toLowerCase(); };
    if (squeezed (typed) == squeezed (defaultText))
        return true;

    const auto steps = module.getParameterSteps (moduleIndex);
    if (steps.isSwitch)
        return text::parseOnOff (typed).has_value();
    if (steps.count == 0)
        return text::parseNumber (typed).has_value();
    return text::findName (typed, juce::StringArray (defaultText)) == 0;
}

//==============================================================================
void ModulePanel::writeValue (const Control& control, float value)
{
    if (control.slider != nullptr)
        control.slider->moveAsOneEdit (positionOf (control, value));
    else
        writeButtonValue (*control.button, value);

    updateReadout();
}

void ModulePanel::writeButtonValue (juce::Button& button, float value)
{
    const int index = parameterOf (&button);
    if (index >= 0 && (edits.get (index) >= 0.5f) != (value >= 0.5f))
        buttonClicked (&button);
}

void ModulePanel::resetControl (juce::Component& control)
{
    if (const auto* c = controlFor (&control))
    {
        const int index = parameterOfControl (*c);
        if (index >= 0)
            writeValue (*c, defaultOf (index));
    }
}

bool ModulePanel::enterValue (juce::Component& control, const juce::String& text)
{
    const auto* c = controlFor (&control);
    float value = 0.0f;
    if (c == nullptr || ! readsAsValue (parameterOfControl (*c), text, value))
        return false;

    writeValue (*c, value);
    return true;
}

//==============================================================================
juce::PopupMenu ModulePanel::menuFor (juce::Component& control)
{
    juce::PopupMenu menu;
    const auto* c = controlFor (&control);
    const int index = c != nullptr ? parameterOfControl (*c) : -1;
    if (index < 0)
        return menu;

    const SafePointer<ModulePanel> panel (this);
    auto* target = &control;
    menu.addItem ("Reset to default", [panel, target] { if (panel != nullptr) panel->resetControl (*target); });
    menu.addItem (juce::String::fromUTF8 ("Enter value\xe2\x80\xa6"), [panel, target] { if (panel != nullptr) panel->startValueEntry (*target); });

    // The host's own entries (automation, MIDI learn) for the host parameter.
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    auto* context = editor != nullptr ? editor->getHostContext() : nullptr;
    if (context != nullptr && strip != nullptr)
    {
        if (const auto hostMenu = context->getContextMenuForParameter (strip->getParameters()[hostIndexOf (index)]))
        {
            const auto entries = hostMenu->getEquivalentPopupMenu();
            if (entries.getNumItems() > 0)
                menu.addSeparator();

            for (juce::PopupMenu::MenuItemIterator it (entries); it.next();)
                menu.addItem (it.getItem());
        }
    }

    return menu;
}

void ModulePanel::showMenuFor (juce::Component& control)
{
    auto menu = menuFor (control);
    if (menu.getNumItems() == 0)
        return;

    hideReadout();

    // A child of the window, so it scales and stays with it.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&control)
                            .withParentComponent (getTopLevelComponent())
                            .withStandardItemHeight (22));
}

void ModulePanel::startValueEntry (juce::Component& control)
{
    if (controlFor (&control) == nullptr)
        return;

    hideReadout();
    if (! entry.isVisible())
        focusBeforeEntry = focusOriginOf (*controlFor (&control));
    entryControl = &control;
    showEntryText (valueTextOf (control), juce::Colours::white);
    entry.setVisible (true);
    entry.toFront (false);
    entry.grabKeyboardFocus();
    entry.selectAll();
}

void ModulePanel::commitValueEntry()
{
    if (entryControl == nullptr)
        return;

    const auto typed = entry.getText().trim();
    if (enterValue (*entryControl, typed))
    {
        closeValueEntry (true);
        return;
    }

    // Nothing written: the field says so, in red, ready to be typed over.
    showEntryText (typed + juce::String::fromUTF8 (" \xe2\x80\x94 not a value"), juce::Colour (0xffff8a7a));
    entry.selectAll();
}

void ModulePanel::showEntryText (const juce::String& text, juce::Colour colour)
{
    if (entry.getText() != text)
        entry.setText (text, false);

    entry.applyColourToAllText (colour);
    entry.setColour (juce::TextEditor::highlightedTextColourId, colour);

    // Wide enough for what it holds, beside its control.
    if (entryControl != nullptr)
    {
        const int width = juce::jmax (96, juce::roundToInt (ValueReadout::font().getStringWidthFloat (text)) + 20);
        entry.setBounds (ValueReadout::placeBeside (entryControl->getBounds(), width, ValueReadout::height + 6, getLocalBounds()));
    }
}

void ModulePanel::closeValueEntry (bool backToControl)
{
    if (! entry.isVisible())
        return;

    auto* control = entryControl;
    entryControl = nullptr;
    entry.setVisible (false);

    if (backToControl && control != nullptr && control->isShowing())
    {
        // Back where the user was, with the keys as they were there.
        control->grabKeyboardFocus();
        focusOriginOf (*controlFor (control)) = focusBeforeEntry;
        repaint();
    }
}

//==============================================================================
void ModulePanel::showReadout (juce::Component& control)
{
    if (controlFor (&control) == nullptr || entry.isVisible())
        return;

    stopTimer (lingerTimer);
    readoutControl = &control;
    updateReadout();
}

void ModulePanel::updateReadout()
{
    if (readoutControl != nullptr)
        valueReadout.showFor (valueTextOf (*readoutControl), readoutControl->getBounds());
}

void ModulePanel::hideReadout()
{
    stopTimer (lingerTimer);
    readoutControl = nullptr;
    valueReadout.setVisible (false);
}

void ModulePanel::lingerReadout()
{
    startTimer (lingerTimer, lingerMilliseconds);
}

//==============================================================================
bool ModulePanel::keyPressed (const juce::KeyPress& key)
{
    const auto* c = controlFor (getCurrentlyFocusedComponent());
    if (c == nullptr)
        return false;

    // The first Tab after the window handed the focus out marks that control
    // rather than leaving it unseen.
    auto& origin = focusOriginOf (*c);
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! origin.byUser)
    {
        origin.changed (focusChangedByTabKey);
        repaint();
        return true;
    }

    if (! origin.allows (key) || ! pressKey (*c, key))
        return false;

    showReadout (*c->component);
    lingerReadout();
    return true;
}

bool ModulePanel::pressKey (const Control& control, const juce::KeyPress& key)
{
    // Keys with Ctrl, Alt or Cmd belong to the host.
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        resetControl (*control.component);
        return true;
    }

    const bool press = code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey;
    if (control.button != nullptr)
    {
        if (! press)
            return false;

        buttonClicked (control.button);
        updateReadout();
        return true;
    }

    auto& slider = *control.slider;
    const double value = slider.getValue();
    const bool fine = mods.isShiftDown();
    double target = value;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)          target = value + slider.stepFor (0.01, fine);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)    target = value - slider.stepFor (0.01, fine);
    else if (code == juce::KeyPress::pageUpKey)                                     target = value + slider.stepFor (0.1, false);
    else if (code == juce::KeyPress::pageDownKey)                                   target = value - slider.stepFor (0.1, false);
    else if (code == juce::KeyPress::homeKey)                                       target = slider.getMinimum();
    else if (code == juce::KeyPress::endKey)                                        target = slider.getMaximum();
    else if (press && ! slider.isRotary())                                          target = slider.nextPosition();
    else                                                                            return false;

    slider.moveAsOneEdit (target);
    return true;
}

FocusOrigin& ModulePanel::focusOriginOf (const Control& control)
{
    return control.slider != nullptr ? control.slider->focusOrigin : control.button->focusOrigin;
}

//==============================================================================
void ModulePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    // The halves are drawn from twice the panel's resolution.
    const int half = juce::roundToInt (getWidth() / 2.0);
    g.setColour (juce::Colours::black);
    g.drawImage (leftPlate, 0, 0, half, getHeight(), 0, 0, leftPlate.getWidth(), leftPlate.getHeight());
    g.drawImage (rightPlate, half, 0, getWidth() - half, getHeight(), 0, 0, rightPlate.getWidth(), rightPlate.getHeight());
}

void ModulePanel::paintOverChildren (juce::Graphics& g)
{
    const auto* focused = controlFor (getCurrentlyFocusedComponent());
    if (focused != nullptr && focusOriginOf (*focused).showsMark())
        FocusOrigin::paintMark (g, focused->component->getBounds().toFloat().reduced (1.0f));
}

void ModulePanel::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimer (refreshTimer, refreshMilliseconds);

        if (hasMeter)
        {
            followAudio();
            updateMeter();
            startTimer (meterTimer, meterMilliseconds);
        }
    }
    else
    {
        stopTimer (refreshTimer);
        stopTimer (meterTimer);
        stopTimer (hoverTimer);
        hideReadout();
    }
}

void ModulePanel::followAudio() noexcept
{
    const auto seen = module.getAudioBlocksSeen();
    quietTicks = seen != blocksAtLastTick ? 0 : quietTicks + 1;
    blocksAtLastTick = seen;
}

double ModulePanel::meterPresence() const noexcept
{
    const double quiet = quietTicks * (double) meterMilliseconds;
    const double stall = juce::jmax (stallMilliseconds, 2000.0 * module.getLastBlockSeconds());
    return quiet <= stall ? 1.0 : std::exp ((stall - quiet) / fallMilliseconds);
}

void ModulePanel::timerCallback (int timerID)
{
    if (timerID == refreshTimer)
    {
        refresh();
        updateReadout();
    }
    else if (timerID == meterTimer)
    {
        followAudio();
        updateMeter();
    }
    else if (timerID == hoverTimer)
    {
        stopTimer (hoverTimer);
        if (hovered != nullptr && readoutControl != hovered)
            showReadout (*hovered);
    }
    else if (timerID == lingerTimer)
    {
        stopTimer (lingerTimer);
        if (readoutControl != hovered && readoutControl != dragged)
            hideReadout();
    }
}

void ModulePanel::sliderDragStarted (juce::Slider* slider)
{
    edits.beginEdit (parameterOf (slider));
    dragged = slider;
    showReadout (*slider);
}

void ModulePanel::sliderDragEnded (juce::Slider* slider)
{
    edits.endEdit();
    dragged = nullptr;
    if (slider != hovered)
        lingerReadout();
}

} // namespace trivanta
