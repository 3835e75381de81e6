#pragma once

#include "modules/ModuleProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace trivanta
{

/** How a panel writes to its module: every write sets the parameter and
    announces it (JUCE's setParameterNotifyingHost on the module), and every
    user edit is bracketed by change gestures, so a host records one move of a
    control as one automation pass and one undo step.

    An edit is opened by a drag's start (mouse-down, a double-click reset or a
    wheel move: JUCE brackets all of them) and closed by its end; the gesture
    of the moved control's parameter begins at once, and that of any other
    parameter the edit writes (a linked knob, an auto-engaged switch) at its
    first write. Writes outside an edit (a click) are gestures of their own. */
class ModuleEdits
{
public:
    explicit ModuleEdits (ModuleProcessor& module);

    /** Ends any gesture still open (a panel closed mid-drag). */
    ~ModuleEdits();

    /** The module's current host value of a parameter. */
    float get (int index) const;

    /** Sets and announces a parameter, within the open edit or as its own
        gesture. */
    void set (int index, float value);

    /** Writes 1 minus the current value (the panels' push buttons). */
    void toggle (int index) { set (index, 1.0f - get (index)); }

    /** Opens an edit and begins the gesture of its control's parameter
        (-1 for none); a second call before endEdit() only adds the parameter. */
    void beginEdit (int index);

    /** Ends every gesture the edit began. */
    void endEdit();

    bool isEditing() const noexcept { return editing; }

private:
    void beginGesture (int index);

    ModuleProcessor& module;
    bool editing = false;
    std::vector<int> openGestures;

    JUCE_DECLARE_NON_COPYABLE (ModuleEdits)
};

} // namespace trivanta
