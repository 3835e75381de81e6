#include "HostFixture.h"
#include "TestSignals.h"

using namespace hosttest;

// Registered before main runs the tests.
[[maybe_unused]] static auto& builtPlugins = BuiltPlugins::get();

TEST_P (HostTest, HostSeesTheIdentity)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto desc = plugin->getPluginDescription();
    EXPECT_EQ (plugin->getName(), "Trivanta");
    EXPECT_EQ (desc.manufacturerName, "Vantor");
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (desc.version, "1.0.5");
    }
    else if (GetParam() == Format::vst2) // the host spells out the vendor version 105
    {
        EXPECT_EQ (desc.version, "1.0.5.0");
    }
    EXPECT_FALSE (desc.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST_P (HostTest, OffersStereoAndMonoOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_TRUE (trivanta::hosting::supportsLayout (*plugin, 2));
    // LV2 ports are fixed: the LV2 build is the stereo configuration.
    EXPECT_EQ (trivanta::hosting::supportsLayout (*plugin, 1), GetParam() != Format::lv2);

    if (GetParam() != Format::vst3) // only VST3 hosts negotiate mixed layouts
        return;

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (monoToStereo));
}

TEST_P (HostTest, AudioPassesThroughInStereoAndMono)
{
    for (const int channels : { 2, 1 })
    {
        if (channels == 1 && GetParam() == Format::lv2)
            continue;

        SCOPED_TRACE (channels);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
        ASSERT_TRUE (plugin->setBusesLayout (layout));

        const double rate = 48000.0;
        const int block = 512;
        plugin->prepareToPlay (rate, block);

        const auto tone = testsignals::sine (1000.0, rate, block * 40, 0.1f);
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        double inEnergy = 0.0, outEnergy = 0.0;

        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * block, block);

            plugin->processBlock (buffer, midi);

            if (b >= 20) // past the strip's settling
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto* out = buffer.getReadPointer (ch);
                    for (int i = 0; i < block; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (out[i]));
                        outEnergy += (double) out[i] * out[i];
                        inEnergy += (double) tone[(size_t) (b * block + i)] * tone[(size_t) (b * block + i)];
                    }
                }
            }
        }

        plugin->releaseResources();
        const double gainDb = 10.0 * std::log10 (outEnergy / inEnergy);
        EXPECT_GT (gainDb, -12.0);
        EXPECT_LT (gainDb, 12.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostTest, testing::Values (Format::vst2, Format::vst3, Format::lv2), formatTestName);
