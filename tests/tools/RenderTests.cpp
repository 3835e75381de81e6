#include "TestSignals.h"

#include "DemoSignal.h"
#include "Renderer.h"
#include "modules/StateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <unistd.h>

using namespace trivanta::render;

namespace
{

struct RenderRun
{
    int exitCode;
    std::string out, err;
};

RenderRun render (const juce::StringArray& args)
{
    std::ostringstream out, err;
    Console console { out, err, false };
    const int code = run (args, console);
    return { code, out.str(), err.str() };
}

/** Every file below a folder, hidden ones too, with its content. */
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        juce::MemoryBlock content;
        if (! file.isDirectory() && ! file.isSymbolicLink())
            file.loadFileAsData (content);
        files[file.getRelativePathFrom (folder)] = content.isEmpty() ? std::string() : std::string (static_cast<const char*> (content.getData()), content.getSize());
    }
    return files;
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::String formatName;
};

/** Neutral settings: every analog path off, compressor bypassed, preamp and EQ
    sections off, so the strip passes audio through up to rounding. */
const juce::StringArray neutral { "--set", "EQAnalog=0", "--set", "EQEq=0",
                                  "--set", "CompAnalogOn=0", "--set", "CompBypass=1",
                                  "--set", "PreAnalog=0", "--set", "PreOn=0" };

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("trivanta-render-test", "", false);
        ASSERT_TRUE (dir.createDirectory().wasOk());
        formats.registerBasicFormats();
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    /** Writes audio to a file in the test folder with the format its extension names. */
    juce::File writeAudio (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
    {
        const auto file = dir.getChildFile (name);
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                                  (unsigned int) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    Audio readAudio (const juce::String& name)
    {
        Audio audio;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dir.getChildFile (name).createInputStream()));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read " << name;
            return audio;
        }
        audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = (int) reader->bitsPerSample;
        audio.isFloat = reader->usesFloatingPointData;
        audio.formatName = reader->getFormatName();
        return audio;
    }

    static double rmsOf (const juce::AudioBuffer<float>& audio)
    {
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            sum += std::pow (testsignals::rms (audio.getReadPointer (c), audio.getNumSamples()), 2.0);
        return std::sqrt (sum / audio.getNumChannels());
    }

    std::unique_ptr<juce::XmlElement> readState (const juce::String& name)
    {
        juce::MemoryBlock data;
        dir.getChildFile (name).loadFileAsData (data);
        return trivanta::state::readBlob (data.getData(), (int) data.getSize(), "TRIVANTASETTINGS");
    }

    juce::File dir;
    juce::AudioFormatManager formats;
};

//==============================================================================
struct BadCase
{
    const char* what;
    std::vector<const char*> args; // "{dir}" stands for the test folder
    int exitCode;
    const char* message;
};

TEST_F (RenderTest, BadArgumentsFailWithOneLineAndLeaveFilesAlone)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (2, 4800, 0.25f), 48000.0, 32);
    writeAudio ("three.wav", testsignals::noiseBuffer (3, 4800, 0.25f), 48000.0, 32);
    dir.getChildFile ("notaudio.wav").replaceWithText ("not audio");
    dir.getChildFile ("sub").createDirectory();
    dir.getChildFile ("in.wav").createSymbolicLink (dir.getChildFile ("link.wav"), true);
    ASSERT_EQ (::link (path ("in.wav").toRawUTF8(), path ("hard.wav").toRawUTF8()), 0);

    const std::vector<BadCase> cases {
        { "no arguments", {}, 2, "expected an input and an output" },
        { "only an input", { "{dir}/in.wav" }, 2, "expected an output" },
        { "unknown option", { "{dir}/in.wav", "{dir}/out.wav", "--loud" }, 2, "unknown option '--loud'" },
        { "option without value", { "{dir}/in.wav", "{dir}/out.wav", "--program" }, 2, "--program needs a value" },
        { "missing input", { "{dir}/nope.wav", "{dir}/out.wav" }, 1, "no such file" },
        { "input not audio", { "{dir}/notaudio.wav", "{dir}/out.wav" }, 1, "not a WAV, AIFF or FLAC file" },
        { "three channels", { "{dir}/three.wav", "{dir}/out.wav" }, 1, "has 3 channels" },
        { "unknown program", { "{dir}/in.wav", "{dir}/out.wav", "--program", "Loud" }, 2, "unknown program 'Loud'" },
        { "program number too high", { "{dir}/in.wav", "{dir}/out.wav", "--program", "11" }, 2, "unknown program '11'" },
        { "unknown parameter", { "{dir}/in.wav", "{dir}/out.wav", "--set", "Loudness=0.5" }, 2, "unknown parameter 'Loudness'" },
        { "value above 1", { "{dir}/in.wav", "{dir}/out.wav", "--set", "Pre=1.5" }, 2, "must be a number from 0 to 1" },
        { "value below 0", { "{dir}/in.wav", "{dir}/out.wav", "--set", "Pre=-0.01" }, 2, "must be a number from 0 to 1" },
        { "value not a number", { "{dir}/in.wav", "{dir}/out.wav", "--set", "Pre=half" }, 2, "must be a number from 0 to 1" },
        { "set without value", { "{dir}/in.wav", "{dir}/out.wav", "--set", "Pre" }, 2, "--set expects ID=VALUE" },
        { "block size 0", { "{dir}/in.wav", "{dir}/out.wav", "--block", "0" }, 2, "--block expects" },
        { "order repeats a module", { "{dir}/in.wav", "{dir}/out.wav", "--order", "pre,pre,eq" }, 2, "--order expects" },
        { "order misses a module", { "{dir}/in.wav", "{dir}/out.wav", "--order", "pre,eq" }, 2, "--order expects" },
        { "output is the input", { "{dir}/in.wav", "{dir}/in.wav" }, 2, "is the same file as the input" },
        { "output is the input via a symlink", { "{dir}/in.wav", "{dir}/link.wav" }, 2, "is the same file as the input" },
        { "output is the input via a hard link", { "{dir}/in.wav", "{dir}/hard.wav" }, 2, "is the same file as the input" },
        { "output is the input via ..", { "{dir}/in.wav", "{dir}/sub/../in.wav" }, 2, "is the same file as the input" },
        { "output folder missing", { "{dir}/in.wav", "{dir}/nofolder/out.wav" }, 1, "its folder does not exist" },
        { "output is a folder", { "{dir}/in.wav", "{dir}/sub" }, 1, "is a folder" },
        { "state file missing", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/nope.state" }, 1, "cannot read state file" },
        { "state file of another kind", { "{dir}/in.wav", "{dir}/out.wav", "--state", "{dir}/notaudio.wav" }, 1, "is not a saved Trivanta state" },
        { "state saved over the input", { "{dir}/in.wav", "{dir}/out.wav", "--save-state", "{dir}/in.wav" }, 2, "is the same file as the input" },
        { "demo with an input", { "--demo", "{dir}/out.wav", "{dir}/in.wav" }, 2, "--demo takes no input file" },
    };

    for (const bool outputExists : { false, true })
    {
        const auto output = dir.getChildFile ("out.wav");
        if (outputExists)
            output.replaceWithText ("keep me");
        else
            output.deleteFile();

        const auto before = snapshot (dir);

        for (const auto& c : cases)
        {
            juce::StringArray args;
            for (const auto* a : c.args)
                args.add (juce::String (a).replace ("{dir}", dir.getFullPathName()));

            const auto result = render (args);
            SCOPED_TRACE (juce::String (c.what) + (outputExists ? " (output exists)" : ""));
            EXPECT_EQ (result.exitCode, c.exitCode);
            EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
            EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_EQ (result.err.rfind ("trivanta-render: ", 0), 0u) << result.err;
            EXPECT_TRUE (result.out.empty()) << result.out;
            EXPECT_EQ (snapshot (dir), before);
        }
    }
}

TEST_F (RenderTest, UnwritableFolderIsAnIoFailure)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";

    writeAudio ("in.wav", testsignals::noiseBuffer (1, 480, 0.25f), 48000.0, 32);
    const auto locked = dir.getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);

    const auto result = render ({ path ("in.wav"), locked.getChildFile ("out.wav").getFullPathName() });
    locked.setReadOnly (false);

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("not writable"), std::string::npos) << result.err;
    EXPECT_FALSE (locked.getChildFile ("out.wav").exists());
}

//==============================================================================
struct RoundTripCase
{
    const char* input;
    int channels;
    double sampleRate;
    int inputBits;
    const char* output;
    const char* outputFormat;
    int outputBits;
    bool outputFloat;
};

TEST_F (RenderTest, RoundTripKeepsLengthChannelsRateAndPicksTheFormat)
{
    const RoundTripCase cases[] {
        { "a.wav", 2, 48000.0, 32, "a-out.wav", "WAV file", 32, true },
        { "b.aiff", 1, 44100.0, 16, "b-out.aiff", "AIFF file", 24, false },
        { "c.flac", 2, 96000.0, 24, "c-out.flac", "FLAC file", 24, false },
        { "d.aiff", 1, 44100.0, 16, "d-out.render", "AIFF file", 24, false }, // unknown extension: the input's format
        { "e.flac", 2, 44100.0, 16, "e-out.wav", "WAV file", 32, true },
    };

    for (const auto& c : cases)
    {
       #ifdef __SANITIZE_ADDRESS__
        // JUCE's FLAC decoder left-shifts negative samples, which the sanitizer
        // build stops on; FLAC is covered by the plain build.
        if (juce::String (c.input).endsWith (".flac") || juce::String (c.output).endsWith (".flac"))
            continue;
       #endif

        SCOPED_TRACE (c.input);
        const int length = (int) (0.3 * c.sampleRate) + 17; // not a whole number of blocks
        writeAudio (c.input, testsignals::noiseBuffer (c.channels, length, 0.25f), c.sampleRate, c.inputBits);

        auto args = juce::StringArray { path (c.input), path (c.output) };
        args.addArray (neutral);
        const auto result = render (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_NE (result.out.find ("wrote "), std::string::npos);
        EXPECT_NE (result.out.find ("compressor peak gain reduction:"), std::string::npos);
        EXPECT_NE (result.out.find ("preamp level at the end:"), std::string::npos);

        const auto in = readAudio (c.input);
        const auto out = readAudio (c.output);
        EXPECT_EQ (out.formatName, c.outputFormat);
        EXPECT_EQ (out.bitsPerSample, c.outputBits);
        EXPECT_EQ (out.isFloat, c.outputFloat);
        EXPECT_EQ (out.sampleRate, c.sampleRate);
        EXPECT_EQ (out.samples.getNumChannels(), c.channels);
        EXPECT_EQ (out.samples.getNumSamples(), length);

        // Neutral settings pass the audio through: same samples in the same place.
        EXPECT_LT (testsignals::maxDifference (in.samples, out.samples), 1.0e-5f);
    }

    // Nothing left behind but inputs and outputs.
    for (const auto& [name, content] : snapshot (dir))
        EXPECT_TRUE (std::any_of (std::begin (cases), std::end (cases),
                                  [&n = name] (const RoundTripCase& c) { return n == c.input || n == c.output; })) << name;
}

TEST_F (RenderTest, InputGainChangesTheLevelByItsDecibels)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (2, 24000, 0.05f), 48000.0, 32);
    const double inputRms = rmsOf (readAudio ("in.wav").samples);

    // Input gain spans -24..+24 dB over 0..1.
    const std::pair<const char*, double> cases[] { { "0.5", 0.0 }, { "0.75", 12.0 }, { "0.25", -12.0 }, { "0", -24.0 } };

    for (const auto& [value, expectedDb] : cases)
    {
        auto args = juce::StringArray { path ("in.wav"), path ("out.wav") };
        args.addArray (neutral);
        args.addArray ({ "--set", juce::String ("EQGain=") + value });
        ASSERT_EQ (render (args).exitCode, 0);

        EXPECT_NEAR (testsignals::toDb (rmsOf (readAudio ("out.wav").samples) / inputRms), expectedDb, 0.01) << value;
    }
}

TEST_F (RenderTest, ProgramsChangeTheSound)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (2, 48000, 0.3f), 48000.0, 32);

    ASSERT_EQ (render ({ path ("in.wav"), path ("default.wav"), "--program", "0" }).exitCode, 0);
    const auto byName = render ({ path ("in.wav"), path ("drums.wav"), "--program", "drums- bus" });
    ASSERT_EQ (byName.exitCode, 0) << byName.err;
    EXPECT_NE (byName.out.find ("program: 2 DRUMS- Bus"), std::string::npos) << byName.out;

    const auto a = readAudio ("default.wav").samples;
    const auto b = readAudio ("drums.wav").samples;
    juce::AudioBuffer<float> difference (b);
    for (int c = 0; c < 2; ++c)
        difference.addFrom (c, 0, a, c, 0, a.getNumSamples(), -1.0f);

    // Far above the analog noise that makes two renders differ anyway.
    EXPECT_GT (rmsOf (difference), 0.01 * rmsOf (a));
}

TEST_F (RenderTest, SettingsApplyStateThenProgramThenOrderThenSet)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (1, 4800, 0.25f), 48000.0, 32);
    const auto order = [this] (const juce::String& stateName) { return readState (stateName)->getDoubleAttribute ("Pre", -1.0); };

    ASSERT_EQ (render ({ path ("in.wav"), path ("out.wav"), "--set", "EQGain=0.75", "--order", "comp,pre,eq", "--save-state", path ("s1.state") }).exitCode, 0);
    ASSERT_NE (readState ("s1.state"), nullptr);
    EXPECT_EQ (order ("s1.state"), (double) 0.4f);
    EXPECT_EQ (readState ("s1.state")->getDoubleAttribute ("EQGain"), 0.75);

    // A program after the state resets the order and the values.
    ASSERT_EQ (render ({ path ("in.wav"), path ("out.wav"), "--state", path ("s1.state"), "--program", "0", "--save-state", path ("s2.state") }).exitCode, 0);
    EXPECT_EQ (order ("s2.state"), 0.0);
    EXPECT_EQ (readState ("s2.state")->getDoubleAttribute ("EQGain"), 0.5);

    // The order after the program, single values after the order.
    ASSERT_EQ (render ({ path ("in.wav"), path ("out.wav"), "--program", "3", "--order", "eq,comp,pre", "--save-state", path ("s3.state") }).exitCode, 0);
    EXPECT_EQ (order ("s3.state"), 1.0);
    ASSERT_EQ (render ({ path ("in.wav"), path ("out.wav"), "--order", "eq,comp,pre", "--set", "Pre=0.2", "--save-state", path ("s4.state") }).exitCode, 0);
    EXPECT_EQ (order ("s4.state"), (double) 0.2f);
}

TEST_F (RenderTest, SavedStateRestoresTheSameRender)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (2, 24000, 0.2f), 48000.0, 32);

    // Analog off everywhere keeps the renders free of noise, so they compare exactly.
    auto args = juce::StringArray { path ("in.wav"), path ("first.wav"), "--save-state", path ("first.state"),
                                    "--set", "EQAnalog=0", "--set", "CompAnalogOn=0", "--set", "PreAnalog=0",
                                    "--set", "EQGain=0.6", "--set", "CompMix=0.5", "--set", "PreHiBoost=0.7", "--order", "eq,pre,comp" };
    ASSERT_EQ (render (args).exitCode, 0);
    ASSERT_EQ (render ({ path ("in.wav"), path ("second.wav"), "--state", path ("first.state"), "--save-state", path ("second.state") }).exitCode, 0);

    ASSERT_EQ (render ({ path ("in.wav"), path ("third.wav"), "--state", path ("first.state") }).exitCode, 0);

    juce::MemoryBlock first, second;
    dir.getChildFile ("first.state").loadFileAsData (first);
    dir.getChildFile ("second.state").loadFileAsData (second);
    EXPECT_EQ (first, second);

    // A restored state renders the same every time. Against the first render
    // it differs by rounding only: the modules' program records hold doubles
    // (the compressor's input 0.075, say), the saved state their float values.
    const auto restored = readAudio ("second.wav").samples;
    EXPECT_EQ (testsignals::maxDifference (restored, readAudio ("third.wav").samples), 0.0f);
    EXPECT_LT (testsignals::maxDifference (restored, readAudio ("first.wav").samples), 1.0e-3f);
}

TEST_F (RenderTest, BlockSizeDoesNotChangeTheResult)
{
    writeAudio ("in.wav", testsignals::noiseBuffer (2, 20011, 0.3f), 44100.0, 32);

    const juce::StringArray settings { "--set", "EQAnalog=0", "--set", "CompAnalogOn=0", "--set", "PreAnalog=0",
                                       "--set", "PreHiBoost=0.6", "--set", "EQHiBoost=0.4" };
    for (const auto* block : { "64", "1000" })
    {
        auto args = juce::StringArray { path ("in.wav"), path (juce::String ("out") + block + ".wav"), "--block", block };
        args.addArray (settings);
        ASSERT_EQ (render (args).exitCode, 0);
    }

    EXPECT_EQ (testsignals::maxDifference (readAudio ("out64.wav").samples, readAudio ("out1000.wav").samples), 0.0f);
}

TEST_F (RenderTest, DemoRendersTheGeneratedSignal)
{
    const auto result = render ({ "--demo", path ("demo.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("DRUMS- Bus"), std::string::npos) << result.out;

    const auto demo = readAudio ("demo.wav");
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    EXPECT_EQ (demo.sampleRate, 48000.0);
    EXPECT_EQ (demo.samples.getNumSamples(), (int) (demoSeconds * 48000.0));
    EXPECT_GT (demo.samples.getMagnitude (0, demo.samples.getNumSamples()), 0.05f);
}

TEST_F (RenderTest, PictureShowsTheWindowAtTheChosenScale)
{
    for (const int scale : { 1, 2 })
    {
        const auto picture = path ("window" + juce::String (scale) + ".png");
        const auto result = render ({ "--demo", path ("demo.wav"), "--program", "3", "--order", "comp,pre,eq",
                                      "--picture", picture, "--picture-scale", juce::String (scale) });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto image = juce::ImageFileFormat::loadFrom (juce::File (picture));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 940 * scale);
        EXPECT_EQ (image.getHeight(), 565 * scale);
        // The dark rack frame, not an empty or generic window.
        EXPECT_LT (image.getPixelAt (10 * scale, 300 * scale).getBrightness(), 0.5f);
    }

    EXPECT_EQ (render ({ "--demo", path ("demo.wav"), "--picture", path ("x.png"), "--picture-scale", "3" }).exitCode, exitUsage);
    EXPECT_EQ (render ({ path ("missing.wav"), path ("out.wav"), "--picture", path ("y.png") }).exitCode, exitFailure);
    EXPECT_FALSE (juce::File (path ("y.png")).exists()) << "a failed render leaves no picture";
}

TEST_F (RenderTest, ListsProgramsAndParameters)
{
    const auto programs = render ({ "--list-programs" });
    EXPECT_EQ (programs.exitCode, 0);
    EXPECT_EQ (std::count (programs.out.begin(), programs.out.end(), '\n'), 11);
    EXPECT_NE (programs.out.find (" 0  Default\n"), std::string::npos);
    EXPECT_NE (programs.out.find ("10  VOCALS- Male Rock\n"), std::string::npos);

    const auto parameters = render ({ "--list-parameters" });
    EXPECT_EQ (parameters.exitCode, 0);
    EXPECT_EQ (std::count (parameters.out.begin(), parameters.out.end(), '\n'), 1 + 62);
    EXPECT_NE (parameters.out.find ("   61  Pre "), std::string::npos) << parameters.out;

    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_NE (help.out.find ("usage: trivanta-render IN OUT"), std::string::npos);
}

} // namespace
