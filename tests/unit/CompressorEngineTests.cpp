/*
 * Tests VantorPelkCompression, the compressor engine, directly rather than through its module.
 * makeEngine sets the gains, capacitor resistances and bias trim, then forces the ratio mode so
 * bias and rest voltage are recomputed from that trim. It then prepares, which starts the
 * capacitors at that rest voltage. run feeds planar channels in place through processChannels in
 * fixed blocks. The single tests pin the gain table and its lookup, the ratio and filter modes,
 * prepare and restart, mix, output slewing, stereo linking and the meter. The parameterised tests
 * check that each ratio mode settles, and that processChannels stays within fixed bounds of
 * processChannelsPlain while a RootAudit observer collects root errors.
 */
#include "CompressorRootAudit.h"
#include "TestSignals.h"

#include "modules/compressor/VantorPelkCompression.h"

#include <gtest/gtest.h>

#include <memory>

using VantorPelk::VantorPelkCompression;

namespace
{
    // Every engine and test signal here runs at 48 kHz unless a test prepares another rate.
    constexpr double rate = 48000.0;

    /** An engine as the module sets it up by default (both gains 0.075, slow
        stepped attack, fast release, bias trim 0.544), heap-allocated for its
        large table. */
    std::unique_ptr<VantorPelkCompression> makeEngine (int numChannels, int ratioMode = 0)
    {
        auto engine = std::make_unique<VantorPelkCompression>();
        engine->inputGain = 0.075;
        engine->outputGain = 0.075;
        engine->attackResistance = 97000.0;
        engine->releaseResistance = 255000.0;
        engine->biasTrim = 0.544;
        // Forced so that bias and rest voltage follow the trim set just above. It must come before
        // prepare, which starts the capacitors at the rest voltage in force.
        engine->setRatioMode (ratioMode, true);
        engine->link = 0.0;
        engine->prepare (rate, numChannels);
        return engine;
    }

    /** Runs planar channels through the engine in blocks. */
    void run (VantorPelkCompression& engine, std::vector<std::vector<float>>& channels, int blockSize = 256)
    {
        // Every channel is taken to have the length of the first.
        const int length = (int) channels[0].size();
        std::vector<float*> pointers (channels.size());

        // The last block may be short: 48000 samples in blocks of 256 end with a block of 128.
        for (int start = 0; start < length; start += blockSize)
        {
            for (size_t c = 0; c < channels.size(); ++c)
                pointers[c] = channels[c].data() + start;

            // Each pointer is moved to the block start, so the engine writes its output back into
            // the caller's vectors.
            engine.processChannels (pointers.data(), std::min (blockSize, length - start));
        }
    }

    double relativeError (double value, double expected)
    {
        return std::abs (value - expected) / std::abs (expected);
    }
} // namespace

//==============================================================================
TEST (CompressorEngine, GainTableMatchesItsReferenceValues)
{
    // No prepare is needed: the table is read straight after construction.
    auto engine = std::make_unique<VantorPelkCompression>();

    const std::pair<int, double> references[] {
        { 0, 0.58424509 }, { 8192, 1.0481799 }, { 16384, 5.0005426 },
        { 18022, 11.980281 }, { 20000, 21.289249 }, { 32767, 22.25 },
    };

    // Entries must be within 1e-7 relative of the listed values, which run from 0.584 at index 0
    // to 22.25 at the last index, 32767.
    for (const auto& [index, expected] : references)
        EXPECT_LT (relativeError (engine->getTableEntry (index), expected), 1.0e-7) << index;

    int firstNearMax = -1;

    for (int i = 1; i < VantorPelkCompression::tableSize; ++i)
    {
        // Entries must never fall as the index grows, though equal neighbours are allowed.
        ASSERT_LE (engine->getTableEntry (i - 1), engine->getTableEntry (i)) << "the table must rise with the index, at " << i;

        // Near the maximum means within one millionth of 22.25.
        const bool nearMax = std::abs (engine->getTableEntry (i) - 22.25) <= 22.25e-6;
        if (nearMax && firstNearMax < 0)
            firstNearMax = i;
        // Once one entry is near the maximum, every later one must be too, so the table is flat
        // from the first such index to the end.
        if (firstNearMax >= 0)
        {
            EXPECT_TRUE (nearMax) << i;
        }
    }

    // The table reaches its top at index 26458, so the last 6310 entries are all near 22.25.
    EXPECT_EQ (firstNearMax, 26458);
}

TEST (CompressorEngine, LookupTruncatesAndClampsTheIndex)
{
    auto engine = std::make_unique<VantorPelkCompression>();
    // A voltage maps to index -voltage / step, truncated and clamped to 0..32767. So 0.5 and NaN
    // give 0, and -2.0 gives exactly 32767. Both -7 and minus infinity clamp to 32767, and -100.5
    // steps truncates to 100.
    const double step = 2.0 / 32767.0; // volts per index

    EXPECT_EQ (engine->lookupGain (0.0), (double) engine->getTableEntry (0));
    EXPECT_EQ (engine->lookupGain (0.5), (double) engine->getTableEntry (0));
    EXPECT_EQ (engine->lookupGain (-2.0), (double) engine->getTableEntry (32767));
    EXPECT_EQ (engine->lookupGain (-7.0), (double) engine->getTableEntry (32767));
    EXPECT_EQ (engine->lookupGain (-100.5 * step), (double) engine->getTableEntry (100));
    EXPECT_EQ (engine->lookupGain (std::numeric_limits<double>::quiet_NaN()), (double) engine->getTableEntry (0));
    EXPECT_EQ (engine->lookupGain (-std::numeric_limits<double>::infinity()), (double) engine->getTableEntry (32767));
}

TEST (CompressorEngine, RatioModesSetBiasAndRestVoltage)
{
    // Per ratio mode, with biasTrim 0.544: the side-chain gain (compared exactly) and the bias and
    // rest voltage the mode produces.
    struct Case { int mode; double sideChainGain, bias, rest; };
    const Case cases[] {
        { 0, 0.348717949, -2.255419930770632, -1.6577584 },
        { 1, 0.364102564, -2.3483330296957554, -1.6577584 },
        { 2, 0.548387097, -3.6009307737056426, -2.26820256 },
    };

    auto engine = std::make_unique<VantorPelkCompression>();
    // Defaults before any ratio mode is applied.
    EXPECT_DOUBLE_EQ (engine->bias, -2.41028387787895);
    EXPECT_DOUBLE_EQ (engine->restVoltage, -1.82841);

    engine->biasTrim = 0.544;

    for (const auto& c : cases)
    {
        engine->setRatioMode (c.mode, true);
        EXPECT_EQ (engine->ratioMode, c.mode);
        EXPECT_EQ (engine->sideChainGain, c.sideChainGain);
        EXPECT_DOUBLE_EQ (engine->bias, c.bias) << c.mode;
        EXPECT_DOUBLE_EQ (engine->restVoltage, c.rest) << c.mode;
    }

    // Same mode without force, and unknown modes, recompute nothing.
    engine->biasTrim = 0.528;
    // The trim now differs, so any recompute would move bias away from mode 2's value; unforced
    // with the mode unchanged, bias stays put.
    engine->setRatioMode (2, false);
    EXPECT_DOUBLE_EQ (engine->bias, cases[2].bias);
    // An unknown mode is stored as given, yet bias keeps mode 2's value.
    engine->setRatioMode (7, true);
    EXPECT_EQ (engine->ratioMode, 7);
    EXPECT_DOUBLE_EQ (engine->bias, cases[2].bias);
}

TEST (CompressorEngine, CapacitorsStartAtTheRestVoltageInForceAtPrepare)
{
    auto engine = std::make_unique<VantorPelkCompression>();
    engine->prepare (rate, 2);
    // Before any ratio mode is applied, prepare starts both capacitors at the default rest
    // voltage.
    EXPECT_EQ (engine->getChannelState (1)->holdCapacitor.voltage, -1.82841);
    EXPECT_EQ (engine->getChannelState (1)->memoryCapacitor.voltage, -1.82841);

    engine->biasTrim = 0.544;
    engine->setRatioMode (0, true);
    // Applying mode 0 moves restVoltage to -1.6577584 but leaves the capacitors where prepare put
    // them until the next prepare.
    EXPECT_EQ (engine->getChannelState (0)->holdCapacitor.voltage, -1.82841) << "voltages only move at prepare";

    engine->prepare (rate, 2);
    EXPECT_DOUBLE_EQ (engine->getChannelState (0)->holdCapacitor.voltage, -1.6577584);
}

TEST (CompressorEngine, ARestartSoundsAsAFreshPrepare)
{
    // A restored session must not depend on what the engine ran before: after
    // restartAtRest() the next block gives the bits of a freshly prepared one.
    const std::vector<std::vector<float>> hits (2, testsignals::drumHits (rate, 24000, 2.0f));

    // Two engines with the same setup. used runs the drum hits once, so it carries state that
    // restartAtRest has to clear.
    auto used = makeEngine (2), fresh = makeEngine (2);
    auto before = hits;
    run (*used, before);
    used->restartAtRest();

    auto afterRestart = hits, afterPrepare = hits;
    run (*used, afterRestart);
    run (*fresh, afterPrepare);
    // Compared exactly, sample for sample, on both channels.
    EXPECT_EQ (afterRestart, afterPrepare);
}

TEST (CompressorEngine, SilenceRestsAtFullCellGain)
{
    auto engine = makeEngine (2);
    std::vector<std::vector<float>> silence (2, std::vector<float> (48000, 0.0f));
    run (*engine, silence);

    for (const auto& channel : silence)
        EXPECT_EQ (testsignals::maxAbsDifference (channel, std::vector<float> (channel.size(), 0.0f)), 0.0f);

    // After a second of silence the output is still exactly zero and the cell sits just under the
    // table's top entry of 22.25. The meter therefore shows only a few millionths of a dB.
    EXPECT_NEAR (engine->getChannelState (0)->minGain, 22.249992, 1.0e-6);
    EXPECT_NEAR (engine->gainReductionDb(), -3.0e-6, 0.1e-6);
}

TEST (CompressorEngine, SmallSignalGain)
{
    // 0.5 * 0.075 * 22.25 * 0.075 * 5.3 * 3.540920640548366
    auto engine = makeEngine (1);
    std::vector<std::vector<float>> tone { testsignals::sine (1000.0, rate, 48000, 0.01f) };
    const auto input = tone[0];
    run (*engine, tone);

    // Only the second half is measured, after the detector has settled; the expected 1.1743961 is
    // about +1.396 dB.
    const int from = 24000;
    const double gain = testsignals::rms (tone[0].data() + from, 24000) / testsignals::rms (input.data() + from, 24000);
    EXPECT_NEAR (gain, 1.1743961, 2.0e-6);
    EXPECT_NEAR (testsignals::toDb (gain), 1.396, 0.001);
}

TEST (CompressorEngine, MixZeroLeavesTheInputUntouched)
{
    auto engine = makeEngine (2);
    // With mix at 0 the output must equal the input bit for bit, even for noise at 8 and a sine at
    // 3.
    engine->mix = 0.0;
    std::vector<std::vector<float>> audio { testsignals::noise (10000, 8.0f, 3), testsignals::sine (220.0, rate, 10000, 3.0f) };
    const auto input = audio;
    run (*engine, audio);

    EXPECT_EQ (audio, input);
}

TEST (CompressorEngine, OutputAmplifierSlewsAndStopsAtTheRails)
{
    // At 400 kHz the slew limit is 7.5 per sample; a huge square wave then
    // walks between the rails in steps of exactly that.
    auto engine = std::make_unique<VantorPelkCompression>();
    engine->inputGain = 1.0;
    engine->outputGain = 100.0;
    engine->link = 0.0;
    // No ratio mode is forced, so the constructor's bias applies; unit input gain and output gain
    // 100 push the amplifier to its limits.
    engine->prepare (400000.0, 1);

    std::vector<float> square (400);
    // A square wave of ±10 that switches every 100 samples: +10 for samples 0 to 99, -10 for 100
    // to 199, and so on.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 100) % 2 == 0 ? 10.0f : -10.0f;

    std::vector<std::vector<float>> audio { square };
    // Blocks of 64, so the turn at sample 100 falls inside the second block and the slewing state
    // must carry over between blocks.
    run (*engine, audio, 64);
    const auto& out = audio[0];

    // From rest the output climbs 7.5 per sample and holds at the rail of 15 from the second
    // sample on.
    const float expectedStart[] { 7.5f, 15.0f, 15.0f, 15.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out[(size_t) i], expectedStart[i]) << i;

    // After the flip the output steps down 7.5 per sample from 15: out[100] is 7.5, and out[103]
    // reaches the lower rail of -15, where it holds.
    const float expectedTurn[] { 7.5f, 0.0f, -7.5f, -15.0f, -15.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (out[(size_t) (100 + i)], expectedTurn[i]) << i;

    // No sample anywhere in the four half-periods may exceed the rails.
    for (float sample : out)
        EXPECT_LE (std::abs (sample), 15.0f);
}

TEST (CompressorEngine, LinkBlendsTheDetectorsTowardTheChannelMean)
{
    // Opposite polarities cancel in the mean: fully linked, a loud pair is
    // not compressed at all; unlinked, each channel compresses on its own.
    const auto loud = testsignals::sine (100.0, rate, 24000, 6.0f);
    // A copy of the tone with every sample negated, used as the second channel.
    std::vector<float> inverted (loud.size());
    for (size_t i = 0; i < loud.size(); ++i)
        inverted[i] = -loud[i];

    const auto reductionWithLink = [&] (double link)
    {
        auto engine = makeEngine (2);
        engine->link = link;
        std::vector<std::vector<float>> audio { loud, inverted };
        run (*engine, audio);
        return engine->gainReductionDb();
    };

    // Unlinked, each channel reduces by more than 6 dB, and half-linked by more than 3 dB. Fully
    // linked there is practically no reduction, because the pair's mean is zero.
    EXPECT_LT (reductionWithLink (0.0), -6.0);
    EXPECT_LT (reductionWithLink (0.5), -3.0);
    EXPECT_GT (reductionWithLink (1.0), -1.0e-4);
    EXPECT_LT (reductionWithLink (0.0), reductionWithLink (0.5));

    // Unlinked, a silent second channel changes nothing on the first; with
    // one channel the link setting has no effect.
    const auto firstChannel = [&] (int numChannels, double link)
    {
        auto engine = makeEngine (numChannels);
        engine->link = link;
        std::vector<std::vector<float>> audio ((size_t) numChannels, std::vector<float> (loud.size(), 0.0f));
        audio[0] = loud;
        run (*engine, audio);
        return audio[0];
    };

    const auto mono = firstChannel (1, 0.0);
    EXPECT_EQ (firstChannel (2, 0.0), mono);
    EXPECT_EQ (firstChannel (1, 1.0), mono);
    // Fully linked, the silent second channel does change channel 0.
    EXPECT_NE (firstChannel (2, 1.0), mono);
}

TEST (CompressorEngine, SideChainFilterStepMatchesJuce)
{
    // The engine's own filter and a juce::IIRFilter get the same 300 Hz high-pass coefficients and
    // must produce identical floats for every sample.
    VantorPelk::SideChainFilter ours;
    juce::IIRFilter juces;
    const auto coefficients = juce::IIRCoefficients::makeHighPass (rate, 300.0);
    ours.setCoefficients (coefficients);
    juces.setCoefficients (coefficients);

    auto signal = testsignals::noise (4000, 0.3f, 9);
    for (size_t i = 2000; i < signal.size(); ++i)
        signal[i] = 1.0e-9f; // a tail that snaps to zero

    for (float x : signal)
        ASSERT_EQ (ours.processSample (x), juces.processSingleSampleRaw (x));
}

TEST (CompressorEngine, SideChainHighPassIgnoresLowFrequencies)
{
    // Meter reading after one second of a 40 Hz sine at 4 through an unlinked mono engine in the
    // given filter mode.
    const auto reductionWithFilter = [] (int hpf)
    {
        auto engine = makeEngine (1);
        engine->setHpfMode (hpf, false);
        std::vector<std::vector<float>> audio { testsignals::sine (40.0, rate, 48000, 4.0f) };
        run (*engine, audio);
        return engine->gainReductionDb();
    };

    const double off = reductionWithFilter (0), at100 = reductionWithFilter (1), at300 = reductionWithFilter (2);
    // Each higher mode must leave less reduction than the one before (0 is off; 1 and 2 are named
    // at100 and at300 here), while the unfiltered run still exceeds 6 dB.
    EXPECT_LT (off, at100);
    EXPECT_LT (at100, at300);
    EXPECT_LT (off, -6.0);
}

TEST (CompressorEngine, FilterModeChangesApplyAtTheNextBlock)
{
    // A mode change between blocks clears the memories before the new
    // coefficients apply; prepare always switches the filter off again.
    auto a = makeEngine (1);
    auto b = makeEngine (1);
    auto signal = testsignals::noise (3000, 2.0f, 5);

    std::vector<std::vector<float>> first { signal }, second { signal };
    a->setHpfMode (2, false);
    b->setHpfMode (2, false);
    run (*a, first);
    run (*b, second);
    ASSERT_EQ (first, second);

    // a switches from mode 2 to 1 directly, while b passes through 0 first. Equal outputs show
    // that only the mode in force at the next block counts, with its memories cleared either way.
    a->setHpfMode (1, false);
    b->setHpfMode (0, false);
    b->setHpfMode (1, false);
    run (*a, first);
    run (*b, second);
    EXPECT_EQ (first, second);

    // Prepare sets the mode back to 0, and afterwards a must match a freshly made engine on the
    // same noise.
    a->prepare (rate, 1);
    EXPECT_EQ (a->hpfMode, 0);
    auto c = makeEngine (1);
    std::vector<std::vector<float>> third { signal }, fourth { signal };
    run (*a, third);
    run (*c, fourth);
    EXPECT_EQ (third, fourth);
}

TEST (CompressorEngine, GainReductionReadingAfterRelease)
{
    auto engine = makeEngine (2);
    // Unit input gain and a constant 15 drive the cell into more than 20 dB of reduction.
    engine->inputGain = 1.0;
    std::vector<std::vector<float>> audio (2, std::vector<float> (4800, 15.0f));
    run (*engine, audio);
    EXPECT_LT (engine->gainReductionDb(), -20.0);
    EXPECT_GE (engine->gainReductionDb(), -100.0);

    // After release the meter reads exactly 0, and processing afterwards leaves the samples
    // untouched.
    engine->release();
    EXPECT_EQ (engine->gainReductionDb(), 0.0);

    const auto before = audio;
    run (*engine, audio);
    EXPECT_EQ (audio, before) << "nothing to process without channel states";
}

//==============================================================================
/** A steady 1 kHz tone above threshold settles to a steady reduction in each
    ratio mode, and 6 dB more input gives clearly less than 6 dB more output. */
class CompressorEngineRatio : public testing::TestWithParam<int> {};

TEST_P (CompressorEngineRatio, SteadyToneSettles)
{
    const int mode = GetParam();

    struct Settled { double reductionDb, previousDb, outputDb; };

    const auto settle = [mode] (float amplitude)
    {
        auto engine = makeEngine (1, mode);
        // Twenty blocks of 4800 samples, which is two seconds; the meter is read after every
        // block.
        const int blockSize = 4800, numBlocks = 20;
        const auto tone = testsignals::sine (1000.0, rate, blockSize * numBlocks, amplitude);
        std::vector<std::vector<float>> audio { tone };
        Settled result {};

        for (int b = 0; b < numBlocks; ++b)
        {
            std::vector<float*> pointers { audio[0].data() + b * blockSize };
            engine->processChannels (pointers.data(), blockSize);
            result.previousDb = result.reductionDb;
            result.reductionDb = engine->gainReductionDb();
        }

        // Output level is the RMS of the last block only.
        result.outputDb = testsignals::toDb (testsignals::rms (audio[0].data() + (numBlocks - 1) * blockSize, blockSize));
        return result;
    };

    // 7.65 is the engine's full scale, so these tones sit at half scale (about -6 dB) and at full
    // scale.
    const auto at = settle (0.5f * 7.65f);
    const auto louder = settle (1.0f * 7.65f);

    for (const auto& s : { at, louder })
    {
        // Settled means the last two block readings differ by at most 0.05 dB, and the reduction
        // must lie between 3 and 40 dB.
        EXPECT_NEAR (s.previousDb, s.reductionDb, 0.05);
        EXPECT_LT (s.reductionDb, -3.0);
        EXPECT_GT (s.reductionDb, -40.0);
    }

    const double rise = louder.outputDb - at.outputDb;
    EXPECT_GT (rise, 0.0);
    // 6 dB more input must give under 4 dB more output, which means a ratio above 1.5 to 1.
    EXPECT_LT (rise, 4.0);
    // The readings go into the test report as properties, at two decimals.
    RecordProperty ("reductionDbAtMinus6", juce::String (at.reductionDb, 2).toStdString());
    RecordProperty ("reductionDbAt0", juce::String (louder.reductionDb, 2).toStdString());
    RecordProperty ("outputRiseDbFor6In", juce::String (rise, 2).toStdString());
}

INSTANTIATE_TEST_SUITE_P (CompressorEngine, CompressorEngineRatio, testing::Values (0, 1, 2));

//==============================================================================
namespace
{
    /** Long stereo programme material with loud, quiet and silent passages,
        transients, opposite polarities and DC. */
    std::vector<std::vector<float>> variedSignal (int numChannels, int length, unsigned seed)
    {
        // Seeded, so the same seed gives the same signal for the fast and the plain engine.
        juce::Random random ((juce::int64) seed);
        std::vector<std::vector<float>> out ((size_t) numChannels, std::vector<float> ((size_t) length));
        int position = 0;

        while (position < length)
        {
            // Segments of 2000 to 21999 samples, the last one cut to fit the length.
            const int segment = std::min (length - position, 2000 + random.nextInt (20000));
            const int kind = random.nextInt (6);
            // Levels spread over 60 dB: 7.65 · 1.5 · 10^(-3u) for u in [0, 1), from 11.475 down
            // toward 0.011475.
            const float level = 7.65f * std::pow (10.0f, -random.nextFloat() * 3.0f) * 1.5f;
            const double frequency = 30.0 + 4000.0 * random.nextDouble();

            for (int i = 0; i < segment; ++i)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    // Phase follows the absolute sample position, so a sine continues smoothly
                    // through its segment on every channel.
                    const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (position + i) / rate;
                    float value = 0.0f;

                    // Kinds are: 0 noise; 1 a sine shifted by c radians per channel; 2 silence; 3
                    // a 40-sample pulse every 3000 samples; 4 a plain sine; anything else DC at
                    // 0.3 of the level plus 1e-4 of noise. Kinds 3 and 4 invert the odd channels.
                    switch (kind)
                    {
                        case 0: value = level * (2.0f * random.nextFloat() - 1.0f); break;
                        case 1: value = level * (float) std::sin (phase + c); break;
                        case 2: value = 0.0f; break;
                        case 3: value = (i % 3000) < 40 ? level * (c % 2 == 0 ? 1.0f : -1.0f) : 0.0f; break;
                        case 4: value = (c % 2 == 0 ? 1.0f : -1.0f) * level * (float) std::sin (phase); break;
                        default: value = level * 0.3f + 1.0e-4f * random.nextFloat(); break;
                    }

                    out[(size_t) c][(size_t) (position + i)] = value;
                }
            }

            position += segment;
        }

        return out;
    }
} // namespace

namespace
{
    /** The bounds of the fast path against the plain bisection: the loop's
        answers within 1e-6 relative of the plain ones from the same state,
        and samples within 1e-5 of the module's full scale (the engine works
        in the module's internal scale, 7.65 to full scale). */
    constexpr double rootBound = 1.0e-6;
    // That is 7.65e-5 in the engine's scale.
    constexpr float sampleBound = 1.0e-5f * 7.65f;

    float largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
    {
        // Worst absolute difference over all channels; b must have at least as many channels as a.
        float worst = 0.0f;
        for (size_t c = 0; c < a.size(); ++c)
            worst = std::max (worst, testsignals::maxAbsDifference (a[c], b[c]));
        return worst;
    }
} // namespace

/** The fast path must stay within its bounds of the plain bisection's
    samples and meter, whatever the settings, channel count and block sizes. */
class CompressorEngineFastPath : public testing::TestWithParam<int> {};

TEST_P (CompressorEngineFastPath, StaysWithinTheBoundsOfThePlainBisection)
{
    const int numChannels = GetParam();
    // Ten seconds at 48 kHz for each channel count.
    const int length = 480000;
    auto fast = makeEngine (numChannels);
    auto plain = makeEngine (numChannels);
    auto audio = variedSignal (numChannels, length, 17u + (unsigned) numChannels);
    auto reference = audio;
    VantorPelk::RootAudit audit;
    // Only the fast engine reports its root solving to the audit.
    fast->setLoopObserver (&audit);

    juce::Random random (99);
    std::vector<float*> fastPointers ((size_t) numChannels), plainPointers ((size_t) numChannels);
    int position = 0, blocks = 0;

    // Attack and release resistances are drawn from these sets, which include makeEngine's 97000
    // and 255000.
    const double attacks[] { 467.73, 22467.07, 97000.0, 467.80 };
    const double releases[] { 255000.0, 942517.99, 4590000.0, 256166.98 };

    while (position < length)
    {
        // Every 40 blocks both engines get the same freshly drawn settings.
        if (blocks % 40 == 0)
        {
            const int ratio = random.nextInt (3);
            const int hpf = random.nextInt (3);
            const double link = random.nextInt (3) * 0.5;
            const double input = 0.02 + random.nextDouble() * 0.9;
            const double output = 0.02 + random.nextDouble() * 0.3;
            const double mix = random.nextBool() ? 1.0 : random.nextDouble();
            const double attack = attacks[random.nextInt (4)];
            const double release = releases[random.nextInt (4)];
            const double trim = random.nextBool() ? 0.544 : 0.528;

            for (auto* engine : { fast.get(), plain.get() })
            {
                // setRatioMode is called first without force, then forced at the end once biasTrim
                // holds the new trim, so bias and rest voltage follow this round's trim.
                engine->setRatioMode (ratio, false);
                engine->setHpfMode (hpf, false);
                engine->link = link;
                engine->inputGain = input;
                engine->outputGain = output;
                engine->mix = mix;
                engine->attackResistance = attack;
                engine->releaseResistance = release;
                engine->biasTrim = trim;
                engine->setRatioMode (ratio, true);
            }
        }

        // Block sizes of 1 to 700 samples, cut at the end of the signal.
        const int blockSize = std::min (length - position, 1 + random.nextInt (700));

        for (int c = 0; c < numChannels; ++c)
        {
            fastPointers[(size_t) c] = audio[(size_t) c].data() + position;
            plainPointers[(size_t) c] = reference[(size_t) c].data() + position;
        }

        fast->processChannels (fastPointers.data(), blockSize);
        plain->processChannelsPlain (plainPointers.data(), blockSize);
        // The two meters must agree within 1e-4 dB after every block, not only at the end.
        ASSERT_NEAR (fast->gainReductionDb(), plain->gainReductionDb(), 1.0e-4) << "block " << blocks;

        position += blockSize;
        ++blocks;
    }

    // The audit must count more than 120000 solved roots, a quarter of the length, so the fast
    // path is really exercised.
    EXPECT_GT (audit.solved, length / 4);
    EXPECT_LE (audit.largestRelativeError, rootBound);
    EXPECT_EQ (audit.misjudged, 0);
    EXPECT_LE (largestDifference (audio, reference), sampleBound);

    RecordProperty ("largestRootError", juce::String (audit.largestRelativeError, 3, true).toStdString());
    RecordProperty ("largestSampleDifference", juce::String (largestDifference (audio, reference), 3, true).toStdString());
}

INSTANTIATE_TEST_SUITE_P (CompressorEngine, CompressorEngineFastPath, testing::Values (1, 2, 3));

TEST (CompressorEngine, FastPathStaysWithinTheBoundsOnExtremeSamples)
{
    // Infinities, NaN, float extremes and subnormals in the middle of
    // ordinary programme: such samples take the plain path inside a fast
    // block, and everything before and after must stay within the bounds
    // (non-finite samples must be the same non-finite values). The
    // last two input gains put the detector level across the bounds of the
    // fast path's exact halving, sample by sample, with finite results.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Each extreme sample uses input gain 0.8; the last two cases keep an ordinary sample and
    // instead use input gains of 1e-198 and 1e201.
    const struct { float sample; double gain; } cases[] {
        { infinity, 0.8 }, { -infinity, 0.8 }, { std::numeric_limits<float>::quiet_NaN(), 0.8 },
        { 3.0e38f, 0.8 }, { -3.0e38f, 0.8 }, { 1.0e-42f, 0.8 }, { -1.0e-45f, 0.8 },
        { 1.0f, 1.0e-198 }, { 1.0f, 1.0e201 },
    };
    const int length = 8000;

    for (const int numChannels : { 1, 2, 3 })
    {
        for (const auto [extreme, gain] : cases)
        {
            auto fast = makeEngine (numChannels);
            auto plain = makeEngine (numChannels);

            for (auto* engine : { fast.get(), plain.get() })
            {
                engine->link = 0.5;
                engine->inputGain = gain;
                engine->attackResistance = 467.73;
                engine->setHpfMode (1, true);
            }

            auto audio = variedSignal (numChannels, length, 5u);
            // The extreme sample goes at index 4000 of the last channel only.
            audio[(size_t) numChannels - 1][length / 2] = extreme;
            auto reference = audio;
            VantorPelk::RootAudit audit;
            fast->setLoopObserver (&audit);

            // Two blocks: the second starts from the states the first left.
            for (const int start : { 0, length / 2 + 1 })
            {
                // The first block covers samples 0 to 4000 and ends on the extreme sample; the
                // second block takes the remaining 3999 samples from 4001.
                const int n = start == 0 ? length / 2 + 1 : length - start;
                std::vector<float*> a, b;
                for (int c = 0; c < numChannels; ++c)
                {
                    a.push_back (audio[(size_t) c].data() + start);
                    b.push_back (reference[(size_t) c].data() + start);
                }

                fast->processChannels (a.data(), n);
                plain->processChannelsPlain (b.data(), n);
            }

            EXPECT_LE (audit.largestRelativeError, rootBound);
            EXPECT_EQ (audit.misjudged, 0);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto& a = audio[(size_t) c];
                const auto& b = reference[(size_t) c];
                for (size_t i = 0; i < a.size(); ++i)
                {
                    // Where the plain result is NaN the fast one must be NaN too. Finite results
                    // must lie within sampleBound, and infinite ones must match exactly.
                    const bool same = std::isnan (b[i]) ? std::isnan (a[i])
                                                        : (std::isfinite (b[i]) ? std::abs (a[i] - b[i]) <= sampleBound : a[i] == b[i]);
                    ASSERT_TRUE (same) << numChannels << " channels, channel " << c << ", sample " << extreme
                                       << ", gain " << gain << ", at " << i << ": " << a[i] << " for " << b[i];
                }
            }
        }
    }
}
