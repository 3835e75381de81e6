// What every module of the strip promises, whichever it is: its parameter
// table, its saved state, its programs, a clean path that only rounds, the
// same audio in blocks of any size, and silence on the channels it does not
// use. Each module's own values are in its row of the table below; what only
// one module does is tested in that module's own file.

#include "ModuleHarness.h"
#include "TestSignals.h"

#include "modules/FactoryPrograms.h"
#include "modules/compressor/PelkAudioProcessor.h"
#include "modules/eq/VantorCuvoAudioProcessor.h"
#include "modules/preamp/Dorn500AudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using trivanta::ModuleProcessor;
using moduleharness::runInBlocks;
using moduleharness::stateText;
using testsignals::identical;
using testsignals::noiseBuffer;
using testsignals::stereo;

namespace
{
    using Dorn = VantorDorn::Dorn500AudioProcessor;
    using Pelk = VantorPelk::PelkAudioProcessor;
    using Cuvo = VantorCUVO::VantorCuvoAudioProcessor;

    // The rate every prepared module runs at unless a case passes its own; the sine and
    // noise-plus-tone inputs are built for it too.
    constexpr double rate = 48000.0;

    /** Parameter index of an EQ band parameter in the stereo (0), mid (1) or side (2) set. */
    constexpr int band (int set, int parameter) { return set * Cuvo::parametersPerSet + parameter; }

    // A parameter index and the normalised value apply() writes to it through setParameter.
    struct Setting
    {
        int index;
        float value;
    };

    using Settings = std::vector<Setting>;

    // One row per parameter, in index order; ParameterTable compares row i with what parameter i
    // reports, so a row out of place fails there.
    struct ParameterRow
    {
        const char* identifier;
        const char* name;
        float defaultValue;
    };

    /** An attribute a saved state carries outside 0..1, and the value the
        module reads it as. */
    struct OutOfRange
    {
        // The XML attribute name, written as-is into a hand-built state.
        const char* attribute;
        // The raw attribute text, deliberately outside 0..1: the preamp's "HiFreq"="3" must read
        // back as 1.0 and its "LP"="-2" as 0.0, the ends of the range.
        const char* text;
        // The parameter index that attribute lands on, whose entry in the expected values is
        // replaced.
        int index;
        float value;
    };

    /** One module and what it promises. */
    struct Module
    {
        const char* name;
        // Returns a fresh, unprepared module; every case builds its own instances from it, so no
        // state carries over between cases.
        std::function<std::unique_ptr<ModuleProcessor>()> make;
        // Root tag of the saved XML; it must equal getStateTag() and begins every state the cases
        // write or parse.
        juce::String stateTag;
        std::vector<ParameterRow> parameters;
        // The exact text stateText gives for a new module, so attribute order, the Version
        // attribute and number formatting are all fixed; the compressor's 0.075f shows as the
        // float's full double expansion, 0.07500000298023223877.
        std::string defaultState;

        int analog;                  // the analog switch
        Setting off;                 // the module's own switch that takes it out
        Settings clean;              // besides analog: what else colours the sound, off
        Settings shaping;            // audibly at work, without noise
        Settings busiest;            // as much at work as it gets
        // Indexed by parameter index up to getNumParameters(), so it needs exactly one entry per
        // parameter or StateRestoresEveryParameter reads past its end.
        std::vector<float> saved;    // one value per parameter, away from the defaults
        std::vector<OutOfRange> outOfRange;
    };

    // One entry per module; each becomes a parameter of ModuleContract, and its name becomes the
    // case suffix.
    const Module modules[] {
        { "Preamp",
          [] { return std::make_unique<Dorn>(); },
          "XVKDORN500SETTINGS",
          { { "Gain", "Input gain", 0.5f },          { "Output", "Output level", 0.5f },
            { "Link", "Link", 1.0f },                 { "HiBoost", "Hi boost", 0.0f },
            { "HiFreq", "Hi frequency", 0.5f },       { "LowBoost", "Low boost", 0.0f },
            { "LowFreq", "Low frequency", 0.5f },     { "Eq", "EQ on", 1.0f },
            { "Pol", "Polarity", 0.0f },              { "Analog", "Analog", 1.0f },
            { "LP", "Lowpass frequency", 1.0f },      { "LPSlope", "Lowpass slope", 0.25f },
            { "LPOn", "Low filter on", 0.0f },        { "HP", "Highpass frequency", 0.0f },
            { "HPSlope", "Highpass slope", 0.25f },   { "HPOn", "High filter on", 0.0f },
            { "Bypass", "Bypass", 0.0f } },
          "<XVKDORN500SETTINGS Version=\"1.0.5\" Gain=\"0.5\" Output=\"0.5\" Link=\"1\" HiBoost=\"0\""
          " HiFreq=\"0.5\" LowBoost=\"0\" LowFreq=\"0.5\" Eq=\"1\" Pol=\"0\" Analog=\"1\" LP=\"1\""
          " LPSlope=\"0.25\" LPOn=\"0\" HP=\"0\" HPSlope=\"0.25\" HPOn=\"0\" Bypass=\"0\"/>",
          Dorn::analogIndex,
          { Dorn::bypassIndex, 1.0f },
          { { Dorn::eqIndex, 0.0f }, { Dorn::lpOnIndex, 0.0f }, { Dorn::hpOnIndex, 0.0f } },
          { { Dorn::gainIndex, 0.75f }, { Dorn::lowBoostIndex, 0.7f }, { Dorn::hiBoostIndex, 0.9f },
            { Dorn::lpOnIndex, 1.0f }, { Dorn::lpIndex, 0.8f }, { Dorn::hpOnIndex, 1.0f }, { Dorn::hpIndex, 0.2f } },
          // Filters at the top of their range: at or above Nyquist for 22.05 kHz.
          { { Dorn::hiBoostIndex, 1.0f }, { Dorn::hiFreqIndex, 1.0f }, { Dorn::lowBoostIndex, 1.0f },
            { Dorn::lpSlopeIndex, 1.0f }, { Dorn::lpOnIndex, 1.0f }, { Dorn::hpIndex, 0.1f }, { Dorn::hpOnIndex, 1.0f } },
          { 0.3f, 0.8f, 0.0f, 0.6f, 1.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, 0.42f, 1.0f, 1.0f, 0.17f, 0.5f, 1.0f, 1.0f },
          { { "HiFreq", "3", Dorn::hiFreqIndex, 1.0f }, { "LP", "-2", Dorn::lpIndex, 0.0f } } },

        { "Compressor",
          [] { return std::make_unique<Pelk>(); },
          "XVKPELK500SETTINGS",
          { { "Input", "Input", 0.075f },                  { "Output", "Output", 0.075f },
            { "Attack", "Attack", 1.0f },                  { "Release", "Release", 0.0f },
            { "Mix", "Mix", 1.0f },                        { "Ratio", "Ratio", 0.0f },
            { "HPF", "High pass filter", 0.0f },           { "ContAttack", "Continuous attack", 0.5f },
            { "ContRelease", "Continuous release", 0.5f }, { "StereoLink", "StereoLink", 0.5f },
            { "Bypass", "Bypass", 0.0f },                  { "ContOn", "Continuous ON", 0.0f },
            { "LinkOn", "Link ON", 0.0f },                 { "AnalogOn", "Analog ON", 1.0f } },
          "<XVKPELK500SETTINGS Version=\"1.0.5\" Input=\"0.07500000298023223877\" Output=\"0.07500000298023223877\""
          " Attack=\"1\" Release=\"0\" Mix=\"1\" Ratio=\"0\" HPF=\"0\" ContAttack=\"0.5\" ContRelease=\"0.5\""
          " StereoLink=\"0.5\" Bypass=\"0\" ContOn=\"0\" LinkOn=\"0\" AnalogOn=\"1\" Program=\"0\"/>",
          Pelk::analogOnParam,
          { Pelk::bypassParam, 1.0f },
          { { Pelk::mixParam, 0.0f } },
          { { Pelk::inputParam, 0.4f }, { Pelk::hpfParam, 1.0f } },
          { { Pelk::inputParam, 0.5f }, { Pelk::hpfParam, 1.0f }, { Pelk::linkOnParam, 1.0f } },
          { 0.2f, 0.3f, 0.5f, 1.0f, 0.25f, 1.0f, 0.5f, 0.1f, 0.9f, 0.7f, 0.0f, 1.0f, 1.0f, 0.0f },
          { { "Mix", "3", Pelk::mixParam, 1.0f } } },

        { "Eq",
          [] { return std::make_unique<Cuvo>(); },
          "XVKCUVO500SETTINGS",
          { { "HiAttenFreq", "Hi atten. freq.", 0.5f },        { "HiAtten", "Hi attenuation", 0.0f },
            { "HiBoost", "Hi boost", 0.0f },                    { "HiFreq", "Hi frequency", 0.5f },
            { "HiQ", "Hi Q", 0.5f },                            { "LoBoost", "Lo boost", 0.0f },
            { "LoFreq", "Lo frequency", 0.5f },                 { "LoAtten", "Lo attenuation", 0.0f },
            { "Pad", "Pad", 1.0f },
            { "HiAttenFreqM", "Hi atten. freq. mid", 0.5f },    { "HiAttenM", "Hi attenuation mid", 0.0f },
            { "HiBoostM", "Hi boost mid", 0.0f },               { "HiFreqM", "Hi frequency mid", 0.5f },
            { "HiQM", "Hi Q mid", 0.5f },                       { "LoBoostM", "Lo boost mid", 0.0f },
            { "LoFreqM", "Lo frequency mid", 0.5f },            { "LoAttenM", "Lo attenuation mid", 0.0f },
            { "PadM", "Pad mid", 1.0f },
            { "HiAttenFreqS", "Hi atten. freq. side", 0.5f },   { "HiAttenS", "Hi attenuation side", 0.0f },
            { "HiBoostS", "Hi boost side", 0.0f },              { "HiFreqS", "Hi frequency side", 0.5f },
            { "HiQS", "Hi Q side", 0.5f },                      { "LoBoostS", "Lo boost side", 0.0f },
            { "LoFreqS", "Lo frequency side", 0.5f },           { "LoAttenS", "Lo attenuation side", 0.0f },
            { "PadS", "Pad side", 1.0f },
            { "ActiveChannel", "Active channel", 0.0f },        { "Analog", "Analog", 1.0f },
            { "On", "On", 1.0f } },
          "<XVKCUVO500SETTINGS Version=\"1.0.5\" HiAttenFreq=\"0.5\" HiAtten=\"0\" HiBoost=\"0\" HiFreq=\"0.5\""
          " HiQ=\"0.5\" LoBoost=\"0\" LoFreq=\"0.5\" LoAtten=\"0\" Pad=\"1\" HiAttenFreqM=\"0.5\" HiAttenM=\"0\""
          " HiBoostM=\"0\" HiFreqM=\"0.5\" HiQM=\"0.5\" LoBoostM=\"0\" LoFreqM=\"0.5\" LoAttenM=\"0\" PadM=\"1\""
          " HiAttenFreqS=\"0.5\" HiAttenS=\"0\" HiBoostS=\"0\" HiFreqS=\"0.5\" HiQS=\"0.5\" LoBoostS=\"0\""
          " LoFreqS=\"0.5\" LoAttenS=\"0\" PadS=\"1\" ActiveChannel=\"0\" Analog=\"1\" On=\"1\"/>",
          Cuvo::analogParam,
          { Cuvo::onParam, 0.0f },
          {},
          // The stereo set for one channel; mid and side, selected, for two.
          { { band (0, Cuvo::hiBoostParam), 1.0f }, { band (0, Cuvo::padParam), 0.0f },
            { band (1, Cuvo::hiBoostParam), 0.8f }, { band (1, Cuvo::loAttenParam), 0.4f }, { band (1, Cuvo::padParam), 0.7f },
            { band (2, Cuvo::loBoostParam), 0.6f }, { band (2, Cuvo::hiAttenParam), 0.9f }, { band (2, Cuvo::hiFreqParam), 1.0f },
            { Cuvo::activeChannelParam, 1.0f } },
          { { band (0, Cuvo::hiBoostParam), 1.0f }, { band (0, Cuvo::hiQParam), 1.0f }, { band (0, Cuvo::loBoostParam), 1.0f },
            { band (0, Cuvo::hiFreqParam), 1.0f } },
          { 1.0f, 0.3f, 0.6f, 1.0f / 6.0f, 0.9f, 0.15f, 0.0f, 0.575f, 0.25f,
            0.0f, 0.7f, 0.8f, 5.0f / 6.0f, 0.1f, 0.4f, 1.0f, 0.2f, 0.7f,
            0.5f, 0.45f, 0.35f, 1.0f, 0.65f, 0.05f, 0.5f, 0.95f, 0.6f,
            1.0f, 0.0f, 0.0f },
          { { "HiQ", "-1", band (0, Cuvo::hiQParam), 0.0f }, { "PadS", "4", band (2, Cuvo::padParam), 1.0f } } },
    };

    // Gives each instantiated case its module's name as suffix, e.g. ParameterTable/Preamp.
    std::string nameOf (const testing::TestParamInfo<Module>& info) { return info.param.name; }

    /** Names the module in failure messages (found by GoogleTest). */
    void PrintTo (const Module& module, std::ostream* os) { *os << module.name; }

    // Every case below runs once per row of the modules table, reading that row through m.
    class ModuleContract : public testing::TestWithParam<Module>
    {
    protected:
        // A reference into the static table, so it stays valid for the fixture's whole life.
        const Module& m = GetParam();

        // Writes the settings in order, so when an index appears twice the later value wins.
        static void apply (ModuleProcessor& module, const Settings& settings)
        {
            for (const auto& s : settings)
                module.setParameter (s.index, s.value);
        }

        /** A new module for channels in and out, its analog path on or off,
            the settings applied before the prepare and again after it. */
        std::unique_ptr<ModuleProcessor> prepared (int ins, int outs, bool analog, const Settings& settings = {},
                                                   int blockSize = 512, double sampleRate = rate) const
        {
            auto module = m.make();
            // The channel layout and rate are set before prepareToPlay, which reads them.
            module->setPlayConfigDetails (ins, outs, sampleRate, blockSize);
            // The analog switch goes in before the settings, so a setting naming the analog index
            // would override it.
            module->setParameter (m.analog, analog ? 1.0f : 0.0f);
            apply (*module, settings);
            module->prepareToPlay (sampleRate, blockSize);
            // Writing the settings once more after prepareToPlay keeps them in force whatever
            // preparing does to the parameter values.
            apply (*module, settings);
            return module;
        }

        // A snapshot of every normalised value in index order; cases compare two snapshots with
        // exact equality, not a tolerance.
        static std::vector<float> valuesOf (ModuleProcessor& module)
        {
            std::vector<float> values;
            for (int i = 0; i < module.getNumParameters(); ++i)
                values.push_back (module.getParameter (i));
            return values;
        }

        static void restore (ModuleProcessor& module, const juce::MemoryBlock& block)
        {
            // The block's size is narrowed to int, as setStateInformation expects.
            module.setStateInformation (block.getData(), (int) block.getSize());
        }
    };

} // namespace

//==============================================================================
TEST_P (ModuleContract, ParameterTable)
{
    auto module = m.make();
    // ASSERT rather than EXPECT, so the loop below never indexes past the table when the counts
    // differ.
    ASSERT_EQ (module->getNumParameters(), (int) m.parameters.size());

    for (int i = 0; i < module->getNumParameters(); ++i)
    {
        const auto& row = m.parameters[(size_t) i];
        SCOPED_TRACE (row.identifier);
        EXPECT_EQ (module->getParameterIdentifier (i), row.identifier);
        EXPECT_EQ (module->getParameterName (i), row.name);
        EXPECT_EQ (module->getParameterDefaultValue (i), row.defaultValue);
        EXPECT_EQ (module->getParameter (i), row.defaultValue) << "a new module reports its defaults";
        // No parameter formats its own display text.
        EXPECT_EQ (module->getParameterText (i), "");
    }

    // Indices the module does not have read as nothing and change nothing.
    const auto before = valuesOf (*module);
    // -1 and the parameter count are the first indices outside the range on either side.
    for (const int outside : { -1, module->getNumParameters() })
    {
        SCOPED_TRACE (outside);
        EXPECT_EQ (module->getParameter (outside), 0.0f);
        EXPECT_EQ (module->getParameterDefaultValue (outside), 0.0f);
        EXPECT_EQ (module->getParameterName (outside), "");
        EXPECT_EQ (module->getParameterIdentifier (outside), "");
        // Writing out of range must touch no valid parameter; the snapshot comparison after the
        // loop checks that.
        module->setParameter (outside, 1.0f);
    }
    EXPECT_EQ (valuesOf (*module), before);

    EXPECT_EQ (module->getStateTag(), m.stateTag);
    EXPECT_EQ (module->getName(), "Trivanta");
}

TEST_P (ModuleContract, DefaultStateText)
{
    auto module = m.make();
    // Compared as whole text, so any change in attribute order or formatting fails here.
    EXPECT_EQ (stateText (*module), m.defaultState);
}

TEST_P (ModuleContract, StateRestoresEveryParameter)
{
    // A value for every parameter, and a program with a few changes on top
    // (a program's own values are exact doubles a float cannot carry).
    auto set = m.make();
    // Every parameter gets a value from saved, away from its default, so a state that skips one
    // cannot pass.
    for (int i = 0; i < set->getNumParameters(); ++i)
        set->setParameter (i, m.saved[(size_t) i]);

    auto program = m.make();
    // Program 1 with the shaping and off settings on top checks that restore reproduces exactly
    // what getParameter reports, even where the program set values a float cannot hold.
    program->setCurrentProgram (1);
    apply (*program, m.shaping);
    apply (*program, { m.off });

    for (auto* source : { set.get(), program.get() })
    {
        SCOPED_TRACE (source == set.get() ? "values" : "program");
        juce::MemoryBlock saved;
        source->getStateInformation (saved);

        const auto text = moduleharness::stateText (saved);
        // rfind at position 0 is a starts-with check: the tag, the Version and then the first
        // parameter's identifier must open the text.
        EXPECT_EQ (text.rfind ("<" + m.stateTag.toStdString() + " Version=\"1.0.5\" " + m.parameters[0].identifier + "=\"", 0), 0u) << text;
        // The leading space keeps a short identifier from matching inside a longer one, e.g. the
        // compressor's "Attack" inside "ContAttack" or "Release" inside "ContRelease".
        for (const auto& row : m.parameters)
            EXPECT_NE (text.find (std::string (" ") + row.identifier + "=\""), std::string::npos) << row.identifier;

        auto restored = m.make();
        // Starting from program 3 rather than the defaults means every value read back must have
        // come from the state.
        restored->setCurrentProgram (3);
        restore (*restored, saved);

        for (int i = 0; i < source->getNumParameters(); ++i)
            EXPECT_EQ (restored->getParameter (i), source->getParameter (i)) << m.parameters[(size_t) i].identifier;

        // Anything else changes nothing.
        const auto before = valuesOf (*restored);
        // Only the opening of a state, with its NUL terminator counted in the size passed.
        const juce::String truncated = "<" + m.stateTag;
        const char junk[] = "not a state";
        // sizeof includes the terminating NUL of the junk text.
        restored->setStateInformation (junk, (int) sizeof (junk));
        restored->setStateInformation (truncated.toRawUTF8(), (int) truncated.getNumBytesAsUTF8() + 1);
        EXPECT_EQ (valuesOf (*restored), before);
    }
}

TEST_P (ModuleContract, AStateClampsWhatIsOutOfRangeAndKeepsWhatItDoesNotName)
{
    // A state naming only the out-of-range attributes plus one the module does not know; every
    // other parameter is absent.
    juce::String text = "<" + m.stateTag + " Version=\"1.0.5\"";
    for (const auto& o : m.outOfRange)
        text << " " << o.attribute << "=\"" << o.text << "\"";
    text << " Unknown=\"1\"/>";

    auto module = m.make();
    const auto before = valuesOf (*module);
    juce::MemoryBlock block;
    // Wraps the XML in JUCE's binary state format, the form setStateInformation is handed by a
    // host.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    restore (*module, block);

    // Parameters the state does not name keep their new-module values, the unknown attribute
    // changes nothing, and only the out-of-range indices move to their clamped values.
    auto expected = before;
    for (const auto& o : m.outOfRange)
        expected[(size_t) o.index] = o.value;
    EXPECT_EQ (valuesOf (*module), expected) << text;
}

TEST_P (ModuleContract, ProgramIndicesAreClampedToTheElevenFactoryPrograms)
{
    // The eleven factory program names, in index order.
    const char* const names[] { "Default", "BASS- Guitar", "DRUMS- Bus", "DRUMS- Kick Metallic", "DRUMS- Snare Smack",
                                "DRUMS- Snare", "FX- Compressed Telephone", "GUITAR- Widening Guitar Bus", "MIX- Mix Bus",
                                "VOCALS- Female", "VOCALS- Male Rock" };

    auto module = m.make();
    EXPECT_EQ (module->getNumPrograms(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (module->getProgramName (i), names[i]) << i;
    // Names outside the range are empty, while setCurrentProgram below clamps instead.
    EXPECT_EQ (module->getProgramName (11), "");
    EXPECT_EQ (module->getProgramName (-1), "");

    // A program outside the range selects the nearest one, and loads it.
    const std::pair<int, int> cases[] { { 25, 10 }, { -3, 0 }, { 4, 4 }, { 12, 10 }, { -1, 0 }, { 10, 10 } };
    // The cases run one after another on the same module, so each selection starts from the
    // program the previous one loaded.
    for (const auto& [requested, selected] : cases)
    {
        SCOPED_TRACE (requested);
        module->setCurrentProgram (requested);
        EXPECT_EQ (module->getCurrentProgram(), selected);

        // A new module selecting the clamped index directly; matching values and state text show
        // the clamped request loaded that whole program.
        auto direct = m.make();
        direct->setCurrentProgram (selected);
        EXPECT_EQ (valuesOf (*module), valuesOf (*direct));
        EXPECT_EQ (stateText (*module), stateText (*direct));
    }
}

//==============================================================================
TEST_P (ModuleContract, CleanPathOnlyRoundsTheInternalScale)
{
    // The internal scale and its reciprocal rounded to float; the clean path must give exactly (x
    // * 7.65f) * out, rounded at each multiply, not x itself.
    const float in = 7.65f, out = (float) (1.0 / 7.65);

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        juce::AudioBuffer<float> noiseAndTone (channels, 4000);
        noiseAndTone.copyFrom (0, 0, testsignals::noise (4000, 0.9f, 4).data(), 4000);
        // With two channels the second carries a 1 kHz sine in place of noise.
        if (channels == 2)
            noiseAndTone.copyFrom (1, 0, testsignals::sine (1000.0, rate, 4000).data(), 4000);

        for (const auto& input : { noiseBuffer (channels, 2048, 0.9f), noiseAndTone })
        {
            // Analog off and the module's colouring settings off; the EQ lists none besides
            // analog.
            auto module = prepared (channels, channels, false, m.clean);
            auto buffer = input;
            runInBlocks (*module, buffer);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (c, i), (input.getSample (c, i) * in) * out) << c << " " << i;
        }
    }
}

TEST_P (ModuleContract, BlockSizesDoNotChangeTheAudio)
{
    // Blocks shorter than prepared, longer (the host's promise broken) and
    // prepared for sizes other than those that come.
    struct Blocks
    {
        // The block size passed to prepareToPlay and the size runInBlocks feeds.
        int prepared, run;
    };
    const Blocks reference { 512, 512 };
    // 37 divides none of the lengths, 4096 exceeds the prepared 512, and 100 is prepared for
    // blocks twenty times longer.
    const Blocks others[] { { 512, 37 }, { 512, 4096 }, { 100, 2048 }, { 2048, 2048 }, { 256, 256 }, { 256, 2048 } };

    const juce::AudioBuffer<float> inputs[] {
        noiseBuffer (2, 4096, 0.7f),
        stereo (testsignals::noise (20000, 0.6f, 8), testsignals::sine (120.0, rate, 20000, 0.8f)),
    };

    for (const auto& input : inputs)
    {
        const auto render = [&] (Blocks blocks)
        {
            // Analog off, so the output holds no noise and renders can match bit for bit.
            auto module = prepared (2, 2, false, m.shaping, blocks.prepared);
            auto buffer = input;
            runInBlocks (*module, buffer, blocks.run);
            return buffer;
        };

        const auto expected = render (reference);
        // Guards against a trivially identical result: the shaping settings must move the output
        // by more than 0.01.
        EXPECT_GT (testsignals::maxDifference (expected, input), 0.01f) << "the settings must be doing something";

        for (const auto& blocks : others)
            EXPECT_TRUE (identical (render (blocks), expected)) << "prepared " << blocks.prepared << ", run " << blocks.run;
    }
}

TEST_P (ModuleContract, SwitchedOffItPassesTheInputAndClearsExtraOutputs)
{
    for (const int ins : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (ins) + " in, 2 out");
        // Analog on with shaping, warmed up on 4096 samples so the off switch arrives after the
        // stages hold state.
        auto module = prepared (ins, 2, true, m.shaping);
        auto warmUp = noiseBuffer (2, 4096, 0.5f);
        runInBlocks (*module, warmUp);

        // The off switch is the preamp's and compressor's Bypass set to 1 and the EQ's On set to
        // 0.
        apply (*module, { m.off });
        auto buffer = noiseBuffer (2, 2048, 0.5f);
        const auto input = buffer;
        runInBlocks (*module, buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), c < ins ? input.getSample (c, i) : 0.0f) << c << " " << i;

        // The host's own bypass passes the inputs as they came and
        // silences the outputs beyond them.
        apply (*module, { { m.off.index, 1.0f - m.off.value } });
        buffer = input;
        juce::MidiBuffer midi;
        module->processBlockBypassed (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), c < ins ? input.getSample (c, i) : 0.0f) << c << " " << i;
    }
}

TEST_P (ModuleContract, ExtraOutputsAreClearedWhileProcessing)
{
    auto module = prepared (1, 2, true);
    // Channel 1 is filled with 0.7 so a zero magnitude afterwards shows it was cleared rather than
    // left alone.
    auto buffer = stereo (testsignals::sine (500.0, rate, 512), std::vector<float> (512, 0.7f));
    runInBlocks (*module, buffer);

    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
}

TEST_P (ModuleContract, AnalogNoiseIsFaintOnSilence)
{
    // At 22050 Hz the busiest settings put the filters at or above Nyquist.
    for (const double sampleRate : { 22050.0, 48000.0 })
    {
        // A null pointer stands for no settings, i.e. the defaults.
        for (const auto* settings : { &m.busiest, static_cast<const Settings*> (nullptr) })
        {
            SCOPED_TRACE (juce::String (sampleRate) + (settings != nullptr ? ", busiest" : ", defaults"));
            auto module = prepared (2, 2, true, settings != nullptr ? *settings : Settings {}, 512, sampleRate);

            // One second of silence, as many samples as the rate.
            juce::AudioBuffer<float> silence (2, (int) sampleRate);
            silence.clear();
            runInBlocks (*module, silence);

            // The first 4800 samples, 0.1 s at 48 kHz, must already carry noise, not only a later
            // stretch.
            EXPECT_GT (testsignals::rms (silence.getReadPointer (0), 4800), 0.0) << "noise and hum are added";
            for (int c = 0; c < 2; ++c)
                EXPECT_GT (testsignals::rms (silence.getReadPointer (c), silence.getNumSamples()), 0.0) << c;
            // The two-argument getMagnitude is the peak over both channels; 1e-4 is -80 dBFS.
            EXPECT_LT (silence.getMagnitude (0, silence.getNumSamples()), 1e-4f);
        }
    }
}

TEST_P (ModuleContract, ReleaseKeepsTheStagesOnlyUnderVST3)
{
    for (const bool vst3 : { false, true })
    {
        SCOPED_TRACE (vst3 ? "VST3" : "other formats");
        // The wrapper type must be set before the module is constructed, and is reset straight
        // after so modules built later are not taken for VST3.
        juce::AudioProcessor::setTypeOfNextNewPlugin (vst3 ? juce::AudioProcessor::wrapperType_VST3
                                                           : juce::AudioProcessor::wrapperType_Undefined);
        auto module = prepared (1, 1, false, m.shaping);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // Processing continues after release with no new prepare.
        module->releaseResources();

        auto buffer = noiseBuffer (1, 512, 0.1f);
        const auto input = buffer;
        runInBlocks (*module, buffer);

        // Released stages: the audio passes untouched instead of being processed.
        EXPECT_EQ (identical (buffer, input), ! vst3);
    }
}

TEST_P (ModuleContract, SettersMayRunWhilePreparing)
{
    auto module = prepared (2, 2, true);
    const int count = module->getNumParameters();

    std::atomic<bool> done { false };
    // Sweeps every parameter through 0 to 0.99 and cycles the eleven programs until the main
    // thread sets done.
    std::thread setter ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            const float v = (float) (i % 100) / 100.0f;
            for (int p = 0; p < count; ++p)
                module->setParameter (p, v);
            module->setCurrentProgram (i % 11);
        }
    });

    // 200 prepare and release cycles, alternating 44.1 and 96 kHz with block sizes from 256 to
    // 455, racing the setter.
    for (int i = 0; i < 200; ++i)
    {
        module->prepareToPlay (i % 2 == 0 ? 44100.0 : 96000.0, 256 + i);
        module->releaseResources();
    }

    done = true;
    // Joining before the checks ensures no write from the setter lands afterwards.
    setter.join();

    // Once the race is over, a program selected afterwards sounds exactly as
    // on a module that never saw it.
    auto fresh = m.make();
    // Both modules get the same program, analog off and the same prepare, in the same order.
    for (auto* each : { module.get(), fresh.get() })
    {
        each->setCurrentProgram (5);
        each->setParameter (m.analog, 0.0f); // no noise, so the outputs can match bit for bit
        each->setPlayConfigDetails (2, 2, rate, 512);
        each->prepareToPlay (rate, 512);
    }

    auto raced = noiseBuffer (2, 4096, 0.5f);
    auto expected = raced;
    runInBlocks (*module, raced);
    runInBlocks (*fresh, expected);
    // Bit-identical audio and state text show the race left nothing behind that the new program
    // does not overwrite.
    EXPECT_TRUE (identical (raced, expected));
    EXPECT_EQ (stateText (*module), stateText (*fresh));
}

// One instance of every case per table row, named by nameOf.
INSTANTIATE_TEST_SUITE_P (Modules, ModuleContract, testing::ValuesIn (modules), nameOf);
