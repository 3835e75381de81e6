// libFuzzer target for restoring saved states (scripts/test --fuzz).
//
// Every input is applied to an instance holding a non-default state. A blob
// the reader rejects must leave that state exactly as it was; one it accepts
// must leave values from 0 to 1 that save and restore, and the processor must
// then still give finite audio.

#include "FuzzTargets.h"
#include "modules/StateBlob.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    struct Target
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        juce::String tag;
        juce::MemoryBlock startState;
    };

    constexpr int blockSize = 64;

    void check (bool condition, const char* what, int target)
    {
        if (! condition)
        {
            std::fprintf (stderr, "state fuzzer, target %d: %s\n", target, what);
            std::abort();
        }
    }

    juce::MemoryBlock saved (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    struct Targets
    {
        Targets()
        {
            for (int t = 0; t < fuzztargets::count; ++t)
            {
                auto& target = targets[(size_t) t];
                target.processor = fuzztargets::create (t);
                target.tag = fuzztargets::stateTag (t, *target.processor);

                auto& p = *target.processor;
                p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
                p.prepareToPlay (48000.0, blockSize);

                juce::Random random (t + 1);
                for (auto* parameter : p.getParameters())
                    parameter->setValue (random.nextFloat());

                target.startState = saved (p);
            }
        }

        juce::ScopedJuceInitialiser_GUI juce;
        std::array<Target, fuzztargets::count> targets;
        juce::AudioBuffer<float> buffer { 2, blockSize };
    };

    Targets& targets()
    {
        static Targets instance;
        return instance;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;

    auto& all = targets();
    const int t = data[0] % fuzztargets::count;
    auto& target = all.targets[(size_t) t];
    auto& processor = *target.processor;

    const auto* blob = data + 1;
    const int blobSize = (int) size - 1;
    const bool accepted = trivanta::state::readBlob (blob, blobSize, target.tag) != nullptr;

    const auto before = saved (processor);
    processor.setStateInformation (blob, blobSize);
    const auto after = saved (processor);

    if (! accepted)
    {
        check (after == before, "a rejected state changed the processor", t);
        return 0;
    }

    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f, "a restored value lies outside 0 to 1", t);
    }

    // The gain knobs keep a linear gain computed in single precision, so a
    // value may come back one step of a float away; nothing more.
    auto fresh = fuzztargets::create (t);
    fresh->setStateInformation (after.getData(), (int) after.getSize());
    const auto& restored = fresh->getParameters();
    for (int i = 0; i < restored.size(); ++i)
        check (std::abs (restored[i]->getValue() - processor.getParameters()[i]->getValue()) <= 1.0e-6f,
               "a restored state does not save and restore", t);

    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            all.buffer.setSample (ch, i, 0.9f * (random.nextFloat() - 0.5f));

    processor.processBlock (all.buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (all.buffer.getSample (ch, i)), "non-finite output after a restored state", t);

    // Back to the starting state, so that every input meets the same one.
    processor.setStateInformation (target.startState.getData(), (int) target.startState.getSize());
    return 0;
}
