#pragma once

#include "RenderOptions.h"

#include <ostream>

namespace trivanta::render
{

/** Where trivanta-render reports: results on out, errors (one line each) and
    the progress bar on err. */
struct Console
{
    std::ostream& out;
    std::ostream& err;
    bool showProgress = false; // only when err is a terminal
};

/** Runs trivanta-render with the arguments that follow the program name and
    returns its exit code. Output files appear only when everything succeeded:
    they are written beside their final place and moved there at the end. */
int run (const juce::StringArray& args, Console& console);

} // namespace trivanta::render
