// Three threads at once, as in a host: one processes audio, one automates
// parameters, changes programs and module orders and saves and restores
// states, and the message thread runs the open editor's refreshes, closing
// and opening the window again now and then. Built
// normally it shows that nothing crashes or goes non-finite; built with
// ThreadSanitizer (scripts/test --tsan) it is the race check.
//
// TRIVANTA_STRESS_SECONDS sets how long the threads run (default 2).

#include "editor/ChannelStripAudioProcessorEditor.h"
#include "editor/VersionCheck.h"
#include "shell/ChannelStripAudioProcessor.h"
#include "shell/ParameterMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace trivanta;

namespace
{
    int stressMilliseconds()
    {
        const auto* text = std::getenv ("TRIVANTA_STRESS_SECONDS");
        const double seconds = text != nullptr ? std::atof (text) : 2.0;
        return juce::jlimit (100, 3'600'000, (int) (seconds * 1000.0));
    }

    struct Counts
    {
        std::atomic<int> blocks { 0 }, nonFiniteBlocks { 0 }, controlRounds { 0 };
    };

    /** The audio thread: varying block sizes up to the announced one, now and
        then a bypassed block, noise at about -12 dBFS. */
    void processAudio (ChannelStripAudioProcessor& strip, int maxBlock, const std::atomic<bool>& stop, Counts& counts)
    {
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        juce::Random random (17);

        while (! stop.load())
        {
            const int n = 1 + random.nextInt (maxBlock);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            if (random.nextInt (16) == 0)
                strip.processBlockBypassed (block, midi);
            else
                strip.processBlock (block, midi);

            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i));

            counts.nonFiniteBlocks += finite ? 0 : 1;
            ++counts.blocks;
        }
    }

    /** A host's other thread: automation of every parameter through the
        host-facing parameter objects, program changes, module orders, and
        saving and restoring states. */
    void automate (ChannelStripAudioProcessor& strip, const std::atomic<bool>& stop, Counts& counts)
    {
        auto& hostParameters = strip.getParameters();
        juce::Random random (23);
        juce::MemoryBlock saved;

        while (! stop.load())
        {
            for (auto* parameter : hostParameters)
                parameter->setValue (random.nextFloat());

            hostParameters[parameters::orderIndex]->setValue ((float) random.nextInt (6) / 5.0f);

            switch (counts.controlRounds.load() % 4)
            {
                case 0: strip.setCurrentProgram (random.nextInt (11)); break;
                case 1: strip.getStateInformation (saved); break;
                case 2: strip.setStateInformation (saved.getData(), (int) saved.getSize()); break;
                default: strip.applyProgram (random.nextInt (11)); break;
            }

            ++counts.controlRounds;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
} // namespace

TEST (Threads, AudioAutomationStateAndEditorRunTogether)
{
    VersionCheck::setAddressForTests (juce::URL ("http://127.0.0.1:9/versions.xml"));

    ChannelStripAudioProcessor strip;
    strip.setPlayConfigDetails (2, 2, 48000.0, 512);
    strip.prepareToPlay (48000.0, 512);

    Counts counts;
    std::atomic<bool> stop { false };
    std::thread audio ([&] { processAudio (strip, 512, stop, counts); });
    std::thread control ([&] { automate (strip, stop, counts); });

    // The message thread: the editor's timers refresh the panels and the
    // order, and announcements queued by program changes are delivered. The
    // window is closed and opened again every quarter of a second or so, as a
    // user does while the host plays: building and tearing down the panels
    // races the other two threads as well.
    const int total = stressMilliseconds();
    const int windows = std::max (8, total / 250);
    int opened = 0, notOurs = 0;

    for (int i = 0; i < windows; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (strip.createEditor());
        notOurs += dynamic_cast<ChannelStripAudioProcessorEditor*> (editor.get()) == nullptr ? 1 : 0;

        if (editor != nullptr)
        {
            ++opened;
            editor->setVisible (true);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (total / windows);
    }

    stop = true;
    audio.join();
    control.join();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    strip.releaseResources();
    VersionCheck::setAddressForTests ({});

    std::printf ("  %d audio blocks, %d control rounds, %d windows\n", counts.blocks.load(), counts.controlRounds.load(), opened);
    EXPECT_EQ (opened, windows);
    EXPECT_EQ (notOurs, 0) << "createEditor() gives another editor";
    EXPECT_GT (counts.blocks.load(), 10);
    EXPECT_GT (counts.controlRounds.load(), 10);
    EXPECT_EQ (counts.nonFiniteBlocks.load(), 0);
}
