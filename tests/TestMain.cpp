#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <csignal>

// JUCE's message manager and its other singletons live for the whole run, as
// they would inside a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Hosts ignore SIGPIPE: a write to a socket whose peer has gone (a loaded
    // plug-in's message pipe or X connection while it shuts down) must give an
    // error, not end the process.
    std::signal (SIGPIPE, SIG_IGN);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
