#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace contactsheet
{

/** Writes the three panels and the editor window in the states worth looking
    at (programs, lit meters, every window size, the update notice, the focus
    mark, the value readout, the right-click menu and a refused typed value)
    as PNGs into a folder, and names each file on out. Needs a display (the
    focus and the menu go through a real window). False when a picture could
    not be made or written. */
bool writePictures (const juce::File& folder, std::ostream& out);

} // namespace contactsheet
