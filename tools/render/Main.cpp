// Renders an audio file through the Trivanta channel strip, offline.
//
//   trivanta-render IN OUT [--program N|NAME] [--set ID=VALUE ...] [--order pre,comp,eq]
//                   [--block N] [--state FILE] [--save-state FILE]
//   trivanta-render --demo OUT [options]
//   trivanta-render --list-programs | --list-parameters | --help

#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <iostream>

#include <unistd.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    trivanta::render::Console console { std::cout, std::cerr, ::isatty (STDERR_FILENO) != 0 };
    return trivanta::render::run (args, console);
}
