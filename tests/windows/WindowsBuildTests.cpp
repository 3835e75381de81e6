// The Windows DLLs of the cross build, checked from Linux: what their PE headers
// say (objdump), and how they behave in a Windows host under wine compared with
// the Linux build of the same code loaded in this process.

#include "HostJob.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace trivanta::hosting;

namespace
{
    enum class Format
    {
        vst2,
        vst3
    };

    std::string formatTestName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst2 ? "VST2" : "VST3"; }

    /** The module a Windows host loads: the VST2 DLL, or the DLL inside the VST3 bundle. */
    juce::File windowsModule (Format format)
    {
        if (format == Format::vst2)
            return juce::File (TRIVANTA_WINDOWS_VST2);
        return juce::File (TRIVANTA_WINDOWS_VST3).getChildFile ("Contents/x86_64-win/Trivanta.vst3");
    }

    /** What the Windows host is given: the VST2 DLL or the VST3 bundle folder. */
    juce::File windowsPlugin (Format format)
    {
        return juce::File (format == Format::vst2 ? TRIVANTA_WINDOWS_VST2 : TRIVANTA_WINDOWS_VST3);
    }

    /** Wine sees the Linux file system as drive Z:. */
    juce::String winePath (const juce::File& file)
    {
        return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\');
    }

    struct Outcome
    {
        int exitCode = -1;
        juce::String output;
    };

    Outcome runProgram (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        Outcome outcome;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            outcome.output = "cannot start " + command.joinIntoString (" ");
            return outcome;
        }
        outcome.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        outcome.exitCode = (int) process.getExitCode();
        return outcome;
    }

    /** Runs the Windows test host under wine. */
    Outcome runWindowsHost (const juce::StringArray& args)
    {
        juce::StringArray command { TRIVANTA_WINE, TRIVANTA_WINDOWS_HOST };
        command.addArray (args);
        return runProgram (command);
    }

    /** The value after "key:" on one of the lines, trimmed. */
    juce::String field (const juce::String& output, const juce::String& key)
    {
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();
        return "(no " + key + ")";
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLinux (PluginLoader& loader, Format format)
    {
        juce::String error;
        auto plugin = format == Format::vst2 ? loader.loadVst2 (juce::File (TRIVANTA_BUILT_VST2), 48000.0, 512, error)
                                             : loader.loadVst3 (juce::File (TRIVANTA_BUILT_VST3), 48000.0, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    /** A scratch folder for the files passed to and from the Windows host. */
    class ScratchFolder
    {
    public:
        ScratchFolder() { folder.createDirectory(); }
        ~ScratchFolder() { folder.deleteRecursively(); }
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder = juce::File::createTempFile ("trivanta-windows");
    };

    /** Global indices of the three modules' analog switches. */
    constexpr int preampAnalog = 9, compressorAnalog = 30, eqAnalog = 59;
    constexpr int orderParameter = 61;

    /** A program and some changes on top, with every module's analog character
        off: noise and hum are random, the rest of the sound is deterministic. */
    HostJob soundJob (int numChannels)
    {
        HostJob job;
        job.numChannels = numChannels;
        job.blockSize = 256;
        job.program = 3;
        job.parameters = { { preampAnalog, 0.0f }, { compressorAnalog, 0.0f }, { eqAnalog, 0.0f },
                           { 0, 0.7f },                // preamp input gain up
                           { 17, 0.8f },               // compressor input up
                           { orderParameter, 0.6f } }; // compressor, EQ, preamp
        return job;
    }

    /** Music-like test material: two tones per channel with a slow swell, so the
        compressor moves, and a few clicks. */
    juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const double t = i / sampleRate;
                const double swell = 0.15 + 0.6 * std::sin (juce::MathConstants<double>::pi * t / (numSamples / sampleRate));
                const double tones = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * ch) * t)
                                     + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 3150.0 * t);
                audio.setSample (ch, i, (float) (swell * tones));
            }
            for (int i = 4000 + 700 * ch; i < numSamples; i += 9000)
                audio.setSample (ch, i, 0.9f);
        }
        return audio;
    }

    float peak (const juce::AudioBuffer<float>& audio)
    {
        float result = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            result = std::max (result, audio.getMagnitude (ch, 0, audio.getNumSamples()));
        return result;
    }

    /** The parameter values the Windows host printed ("param INDEX VALUE"). */
    std::vector<float> printedParameters (const juce::String& output)
    {
        std::vector<float> values;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith ("param "))
                values.push_back (std::strtof (line.fromLastOccurrenceOf (" ", false, false).toRawUTF8(), nullptr));
        return values;
    }

    std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (auto* p : stripParameters (plugin))
            values.push_back (p->getValue());
        return values;
    }
} // namespace

//==============================================================================
class WindowsBinary : public testing::TestWithParam<Format>
{
protected:
    juce::String objdump() const
    {
        const auto result = runProgram ({ TRIVANTA_MINGW_OBJDUMP, "-p", windowsModule (GetParam()).getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return result.output;
    }
};

TEST_P (WindowsBinary, IsA64BitDll)
{
    const auto headers = objdump();
    const auto lines = juce::StringArray::fromLines (headers);
    EXPECT_TRUE (headers.contains ("file format pei-x86-64"));
    EXPECT_TRUE (headers.contains ("(PE32+)"));
    // IMAGE_FILE_DLL among the characteristics.
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (auto& line) { return line.trim() == "DLL"; }))
        << headers.substring (0, 400);
}

TEST_P (WindowsBinary, ExportsOnlyItsFormatsEntryPoints)
{
    std::set<juce::String> exports;
    bool inTable = false;
    for (const auto& line : juce::StringArray::fromLines (objdump()))
    {
        if (line.startsWith ("[Ordinal/Name Pointer] Table"))
            inTable = true;
        else if (inTable && line.trim().startsWith ("["))
            exports.insert (line.fromLastOccurrenceOf (" ", false, false).trim());
        else if (inTable)
            inTable = false;
    }

    const std::set<juce::String> expected = GetParam() == Format::vst2
                                                ? std::set<juce::String> { "VSTPluginMain" }
                                                : std::set<juce::String> { "GetPluginFactory", "InitDll", "ExitDll" };
    EXPECT_EQ (exports, expected);
}

TEST_P (WindowsBinary, ImportsOnlyWindowsSystemLibraries)
{
    // No mingw runtime (libgcc, libstdc++, winpthread) and no zlib, libpng or
    // libjpeg DLLs: everything of ours is linked in statically.
    static const std::set<juce::String> system {
        "advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
        "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
        "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll"
    };

    int imports = 0;
    for (const auto& line : juce::StringArray::fromLines (objdump()))
    {
        if (! line.trim().startsWith ("DLL Name:"))
            continue;
        ++imports;
        const auto name = line.fromFirstOccurrenceOf (":", false, false).trim().toLowerCase();
        EXPECT_EQ (system.count (name), 1u) << "imports " << name;
    }
    EXPECT_GT (imports, 0);
}

TEST_P (WindowsBinary, CarriesTheVersionResource)
{
    const auto result = runWindowsHost ({ "version", winePath (windowsModule (GetParam())) });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    EXPECT_EQ (field (result.output, "file version"), "1.0.5.0");
    EXPECT_EQ (field (result.output, "CompanyName"), "Vantor");
    EXPECT_EQ (field (result.output, "FileDescription"), "Trivanta");
    EXPECT_EQ (field (result.output, "ProductName"), "Trivanta");
    EXPECT_EQ (field (result.output, "FileVersion"), "1.0.5");
    EXPECT_EQ (field (result.output, "ProductVersion"), "1.0.5");
}

INSTANTIATE_TEST_SUITE_P (Formats, WindowsBinary, testing::Values (Format::vst2, Format::vst3), formatTestName);

//==============================================================================
class WindowsHost : public testing::TestWithParam<Format>
{
protected:
    PluginLoader loader;
};

TEST_P (WindowsHost, SeesTheIdentityParametersAndPrograms)
{
    const auto result = runWindowsHost ({ "info", winePath (windowsPlugin (GetParam())) });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    EXPECT_EQ (field (result.output, "format"), GetParam() == Format::vst2 ? "VST" : "VST3");
    EXPECT_EQ (field (result.output, "name"), "Trivanta");
    EXPECT_EQ (field (result.output, "maker"), "Vantor");
    // A VST2 host spells out the vendor version 105.
    EXPECT_EQ (field (result.output, "version"), GetParam() == Format::vst2 ? "1.0.5.0" : "1.0.5");
    EXPECT_EQ (field (result.output, "instrument"), "no");
    EXPECT_EQ (field (result.output, "layouts"), "stereo -> stereo, mono -> mono");
    EXPECT_EQ (field (result.output, "MIDI"), "none");
    EXPECT_EQ (field (result.output, "parameters").getIntValue(), 62); // the strip's own
    EXPECT_EQ (field (result.output, "programs"), "11");
    EXPECT_EQ (field (result.output, "latency"), "0 samples");
}

TEST_P (WindowsHost, SoundsLikeTheLinuxBuild)
{
    const ScratchFolder scratch;
    const double rate = 48000.0;

    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        const auto job = soundJob (channels);
        const auto input = testSignal (channels, (int) rate, rate);
        ASSERT_TRUE (writePlanarFloats (scratch.file ("in.f32"), input));

        auto args = job.toArguments();
        args.insert (0, winePath (windowsPlugin (GetParam())));
        args.insert (0, "render");
        args.addArray (juce::StringArray { "--in", winePath (scratch.file ("in.f32")), "--out", winePath (scratch.file ("out.f32")) });
        const auto result = runWindowsHost (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::AudioBuffer<float> windows;
        ASSERT_TRUE (readPlanarFloats (scratch.file ("out.f32"), channels, windows));
        ASSERT_EQ (windows.getNumSamples(), input.getNumSamples());

        auto linuxPlugin = loadLinux (loader, GetParam());
        ASSERT_NE (linuxPlugin, nullptr);
        ASSERT_EQ (applyJob (*linuxPlugin, job), "");
        auto onLinux = input;
        renderInPlace (*linuxPlugin, job, onLinux);

        // The same code from two compilers and C libraries: equal up to the
        // rounding of single-precision samples.
        const float tolerance = 1.0e-5f * std::max (1.0f, peak (onLinux));
        const float difference = testsignals::maxDifference (windows, onLinux);
        RecordProperty ("largestDifference" + std::to_string (channels), juce::String (difference, 12).toStdString());
        EXPECT_LE (difference, tolerance);

        // Otherwise a host that did not process at all would pass too.
        EXPECT_GT (testsignals::maxDifference (input, onLinux), 100.0f * tolerance) << "the settings do not change the sound";
    }
}

// A VST3 host does not re-read parameter values after it changes the program
// itself, so values are compared where both sides have just opened a state.
TEST_P (WindowsHost, OpensAStateSavedOnLinux)
{
    const ScratchFolder scratch;
    auto job = soundJob (2);
    job.program = 6;
    job.parameters.push_back ({ 41, 0.35f }); // EQ hi attenuation, mid

    auto source = loadLinux (loader, GetParam());
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (applyJob (*source, job), "");
    HostJob open;
    open.state = saveState (*source);
    ASSERT_TRUE (scratch.file ("linux.state").replaceWithData (open.state.getData(), open.state.getSize()));

    const auto result = runWindowsHost ({ "state", winePath (windowsPlugin (GetParam())),
                                          "--state-in", winePath (scratch.file ("linux.state")),
                                          "--out", winePath (scratch.file ("windows.state")) });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::MemoryBlock windowsState;
    ASSERT_TRUE (scratch.file ("windows.state").loadFileAsData (windowsState));
    EXPECT_TRUE (windowsState == open.state) << "the Windows build saves the Linux state differently";

    auto reopened = loadLinux (loader, GetParam());
    ASSERT_NE (reopened, nullptr);
    ASSERT_EQ (applyJob (*reopened, open), "");
    const auto values = parameterValues (*reopened);
    ASSERT_EQ (values.size(), 62u);
    EXPECT_EQ (printedParameters (result.output), values);
    EXPECT_FLOAT_EQ (values[41], 0.35f);
}

TEST_P (WindowsHost, SavesAStateThatLinuxOpens)
{
    const ScratchFolder scratch;
    auto job = soundJob (2);
    job.program = 9;
    job.parameters.push_back ({ 50, 0.9f }); // EQ hi attenuation, side

    auto args = job.toArguments();
    args.insert (0, winePath (windowsPlugin (GetParam())));
    args.insert (0, "state");
    args.addArray (juce::StringArray { "--out", winePath (scratch.file ("windows.state")) });
    const auto result = runWindowsHost (args);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    HostJob open;
    ASSERT_TRUE (scratch.file ("windows.state").loadFileAsData (open.state));

    // The same settings make the same state on Linux, and not the default one.
    auto same = loadLinux (loader, GetParam());
    ASSERT_NE (same, nullptr);
    const auto defaultState = saveState (*same);
    ASSERT_EQ (applyJob (*same, job), "");
    EXPECT_TRUE (saveState (*same) == open.state) << "Linux saves the same settings differently";
    EXPECT_FALSE (defaultState == open.state);

    auto reopened = loadLinux (loader, GetParam());
    ASSERT_NE (reopened, nullptr);
    ASSERT_EQ (applyJob (*reopened, open), "");
    EXPECT_TRUE (saveState (*reopened) == open.state) << "Linux saves the Windows state differently";
    EXPECT_FLOAT_EQ (parameterValues (*reopened)[50], 0.9f);
}

TEST_P (WindowsHost, OpensTheEditorWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "opening windows needs a display (xvfb-run)";

    const auto result = runWindowsHost ({ "editor", winePath (windowsPlugin (GetParam())) });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto size = juce::StringArray::fromTokens (field (result.output, "editor"), "x ", {});
    ASSERT_EQ (size.size(), 3) << result.output;
    // The strip's own window (JUCE's generic editor has another size).
    EXPECT_EQ (size[0].getIntValue(), 940);
    EXPECT_EQ (size[1].getIntValue(), 565);
    EXPECT_EQ (size[2], "shown");
}

INSTANTIATE_TEST_SUITE_P (Formats, WindowsHost, testing::Values (Format::vst2, Format::vst3), formatTestName);
