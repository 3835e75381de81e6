// Measures what the Trivanta strip costs next to comparable chains of other
// LV2 plug-ins, all loaded through JUCE's hosting classes in one run and fed
// the same signal at the same block size.
//
//   trivanta-compare [--lv2 BUNDLE] [--vst3 BUNDLE] [--rate HZ] [--block N]
//                    [--seconds S] [--rounds K] [--signal noise|demo] [--markdown]
//
// Without --lv2 / --vst3 it measures the plug-ins of this build.

#include "DemoSignal.h"
#include "PluginLoader.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>

namespace
{

using trivanta::hosting::PluginLoader;

/** A chain of plug-ins run one after another on the same buffer. */
struct ChainSpec
{
    juce::String name;
    int channels;
    juce::StringArray uris; // LV2 URIs; empty for the Trivanta VST3
    juce::String package;   // Debian package that provides them
    bool isTrivanta = false;
};

std::vector<ChainSpec> chainSpecs()
{
    const juce::String calf = "http://calf.sourceforge.net/plugins/";
    const juce::String lsp = "http://lsp-plug.in/plugins/lv2/";

    return {
        // The first Trivanta chain of each width is the yardstick for its width.
        // Its LV2 build is stereo only, so mono comes from the VST3 build.
        { "Trivanta (LV2)", 2, { trivanta::hosting::lv2Uri }, {}, true },
        { "Trivanta (VST3)", 2, {}, {}, true },
        { "LSP Compressor Stereo + Parametric EQ x16 Stereo", 2, { lsp + "compressor_stereo", lsp + "para_equalizer_x16_stereo" }, "lsp-plugins-lv2" },
        { "Calf Compressor + Equalizer 5 Band + Tape Simulator", 2, { calf + "Compressor", calf + "Equalizer5Band", calf + "TapeSimulator" }, "calf-plugins" },
        { "Trivanta (VST3, mono)", 1, {}, {}, true },
        { "ZamTube + ZamComp + ZamEQ2", 1, { "urn:zamaudio:ZamTube", "urn:zamaudio:ZamComp", "urn:zamaudio:ZamEQ2" }, "zam-plugins" },
    };
}

struct Chain
{
    ChainSpec spec;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    std::vector<double> nsPerFrame; // CPU time of this thread, one per round
    std::vector<double> wallNsPerFrame;
};

struct Options
{
    juce::File lv2Bundle { TRIVANTA_BUILT_LV2 };
    juce::File vst3Bundle { TRIVANTA_BUILT_VST3 };
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
    int rounds = 5;
    bool demoSignal = false;
    bool markdown = false;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

/** Sets the plug-in to channels in and out (if it is not already) and
    prepares it. A plug-in whose fixed ports put a side-chain input next to the
    main one (ZamComp: two inputs, one output) runs as it is: its extra inputs
    get silence. */
bool configure (juce::AudioPluginInstance& plugin, int channels, const Options& options)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);

    if (plugin.getMainBusNumInputChannels() != channels || plugin.getMainBusNumOutputChannels() != channels)
    {
        auto layout = plugin.getBusesLayout();
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
            return false;
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;

        const bool takesSideChain = plugin.getMainBusNumOutputChannels() == channels && plugin.getMainBusNumInputChannels() > channels;
        if (! plugin.setBusesLayout (layout) && ! takesSideChain)
            return false;
    }

    plugin.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    plugin.prepareToPlay (options.sampleRate, options.blockSize);
    return true;
}

/** Loads a chain; a reason on failure. */
std::optional<juce::String> load (Chain& chain, PluginLoader& loader, const Options& options)
{
    juce::String error;

    if (chain.spec.uris.isEmpty())
    {
        auto plugin = loader.loadVst3 (options.vst3Bundle, options.sampleRate, options.blockSize, error);
        if (plugin == nullptr)
            return error;
        chain.plugins.push_back (std::move (plugin));
    }

    for (const auto& uri : chain.spec.uris)
    {
        auto plugin = loader.loadLv2 (uri, options.sampleRate, options.blockSize, error);
        if (plugin == nullptr)
            return chain.spec.package.isEmpty() ? error : error + " (apt-get install " + chain.spec.package + ")";
        chain.plugins.push_back (std::move (plugin));
    }

    for (auto& plugin : chain.plugins)
        if (! configure (*plugin, chain.spec.channels, options))
            return plugin->getName() + " takes no " + juce::String (chain.spec.channels) + "-channel layout";

    return {};
}

/** Runs a signal through a chain block by block. Returns CPU and wall
    seconds spent in the plug-ins' processing. */
std::pair<double, double> runThrough (Chain& chain, const juce::AudioBuffer<float>& source, const Options& options)
{
    int width = chain.spec.channels;
    for (auto& plugin : chain.plugins)
        width = std::max ({ width, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels() });

    juce::AudioBuffer<float> buffer (width, options.blockSize);
    juce::MidiBuffer midi;
    const int numBlocks = source.getNumSamples() / options.blockSize;

    const double cpuStart = threadCpuSeconds();
    const auto wallStart = juce::Time::getHighResolutionTicks();

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < chain.spec.channels; ++c)
            buffer.copyFrom (c, 0, source, c, b * options.blockSize, options.blockSize);

        for (auto& plugin : chain.plugins)
        {
            // Extra inputs (side chains) get silence, not the last plug-in's leftovers.
            for (int c = chain.spec.channels; c < width; ++c)
                buffer.clear (c, 0, options.blockSize);

            const int n = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), n, options.blockSize);
            plugin->processBlock (view, midi);
            midi.clear();
        }
    }

    const double wall = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - wallStart);
    return { threadCpuSeconds() - cpuStart, wall };
}

juce::AudioBuffer<float> makeSignal (int channels, const Options& options)
{
    const int numSamples = (int) (options.seconds * options.sampleRate) / options.blockSize * options.blockSize;
    juce::AudioBuffer<float> signal (channels, numSamples);

    if (options.demoSignal)
    {
        const auto demo = trivanta::render::makeDemoSignal (options.sampleRate);
        for (int c = 0; c < channels; ++c)
            for (int start = 0; start < numSamples; start += demo.getNumSamples())
                signal.copyFrom (c, start, demo, c, 0, std::min (demo.getNumSamples(), numSamples - start));
        return signal;
    }

    // Uniform noise with an RMS of -12 dBFS, as in the strip's benchmark.
    juce::Random random (0x5712);
    const float peak = 0.25f * std::sqrt (3.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (c, i, peak * (2.0f * random.nextFloat() - 1.0f));
    return signal;
}

int usage (const juce::String& message)
{
    std::cerr << "trivanta-compare: " << message << "\n"
              << "usage: trivanta-compare [--lv2 BUNDLE] [--vst3 BUNDLE] [--rate HZ] [--block N] [--seconds S] [--rounds K]"
                 " [--signal noise|demo] [--markdown]\n";
    return 2;
}

/** Points JUCE's LV2 host at a bundle: it only searches ~/.lv2 and the system
    folders (LV2_PATH is ignored), so HOME becomes a temporary folder whose
    .lv2 holds a link to the bundle. The system's plug-ins stay visible. */
class Lv2Home
{
public:
    explicit Lv2Home (const juce::File& bundle)
    {
        home.createDirectory();
        const auto lv2 = home.getChildFile (".lv2");
        lv2.createDirectory();
        bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~Lv2Home() { home.deleteRecursively(); }

private:
    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("trivanta-compare", "", false);
};

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        if (arg == "--lv2")          options.lv2Bundle = cwd.getChildFile (next());
        else if (arg == "--vst3")    options.vst3Bundle = cwd.getChildFile (next());
        else if (arg == "--rate")    options.sampleRate = next().getDoubleValue();
        else if (arg == "--block")   options.blockSize = next().getIntValue();
        else if (arg == "--seconds") options.seconds = next().getDoubleValue();
        else if (arg == "--rounds")  options.rounds = next().getIntValue();
        else if (arg == "--signal")  options.demoSignal = next() == "demo";
        else if (arg == "--markdown") options.markdown = true;
        else if (arg == "--help" || arg == "-h") { usage ("compares the strip's cost with other plug-ins'"); return 0; }
        else return usage ("unknown argument '" + arg + "'");
    }

    if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0) || options.blockSize < 16 || options.blockSize > 8192
        || ! (options.seconds >= 1.0) || options.rounds < 1)
        return usage ("rate 8000..384000, block 16..8192, seconds >= 1 and rounds >= 1");

    if (! options.lv2Bundle.isDirectory())
        return usage ("no LV2 bundle at " + options.lv2Bundle.getFullPathName());

    Lv2Home lv2Home (options.lv2Bundle);
    PluginLoader loader;

    std::vector<Chain> chains;
    for (const auto& spec : chainSpecs())
    {
        Chain chain { spec, {}, {}, {} };
        if (const auto error = load (chain, loader, options))
        {
            std::cerr << "trivanta-compare: skipping " << spec.name << ": " << *error << "\n";
            if (spec.isTrivanta)
                return 1;
            continue;
        }
        chains.push_back (std::move (chain));
    }

    const auto stereo = makeSignal (2, options);
    const auto mono = makeSignal (1, options);

    // One second first, so every chain has settled; then the rounds, the
    // chains taking turns so that a busy moment of the machine hits all alike.
    juce::AudioBuffer<float> warmUp;
    for (auto& chain : chains)
    {
        const auto& signal = chain.spec.channels == 2 ? stereo : mono;
        warmUp.makeCopyOf (signal);
        warmUp.setSize (signal.getNumChannels(), (int) options.sampleRate / options.blockSize * options.blockSize, true);
        runThrough (chain, warmUp, options);
    }

    for (int round = 0; round < options.rounds; ++round)
        for (auto& chain : chains)
        {
            const auto& signal = chain.spec.channels == 2 ? stereo : mono;
            const auto [cpu, wall] = runThrough (chain, signal, options);
            chain.nsPerFrame.push_back (1.0e9 * cpu / signal.getNumSamples());
            chain.wallNsPerFrame.push_back (1.0e9 * wall / signal.getNumSamples());
        }

    const auto trivantaCost = [&] (int channels)
    {
        for (const auto& chain : chains)
            if (chain.spec.isTrivanta && chain.spec.channels == channels)
                return median (chain.nsPerFrame);
        return 0.0;
    };

    std::cout << "signal: " << (options.demoSignal ? "demo (drums and sweep)" : "noise at -12 dBFS RMS") << ", "
              << juce::String (options.sampleRate, 0) << " Hz, block " << options.blockSize << ", "
              << juce::String (options.seconds, 1) << " s per round, median of " << options.rounds << " rounds\n";

    if (options.markdown)
        std::cout << "\n| Chain | Channels | ns per frame | x real time | vs Trivanta |\n|---|---|---|---|---|\n";
    else
        std::cout << juce::String ("chain").paddedRight (' ', 52) << "  ch  ns/frame  wall ns/frame  x real time  vs Trivanta\n";

    for (const auto& chain : chains)
    {
        const double ns = median (chain.nsPerFrame);
        const double wallNs = median (chain.wallNsPerFrame);
        const double realtime = ns > 0.0 ? 1.0e9 / (ns * options.sampleRate) : 0.0;
        const double base = trivantaCost (chain.spec.channels);
        const auto ratio = base > 0.0 ? juce::String (ns / base, 2) + "x" : juce::String ("-");

        if (options.markdown)
            std::cout << "| " << chain.spec.name << " | " << chain.spec.channels << " | " << juce::String (ns, 1) << " | "
                      << juce::String (juce::roundToInt (realtime)) << " | " << ratio << " |\n";
        else
            std::cout << chain.spec.name.paddedRight (' ', 52) << "  " << chain.spec.channels << "  "
                      << juce::String (ns, 1).paddedLeft (' ', 8) << "  " << juce::String (wallNs, 1).paddedLeft (' ', 13) << "  "
                      << juce::String (juce::roundToInt (realtime)).paddedLeft (' ', 11) << "  " << ratio.paddedLeft (' ', 11) << "\n";
    }

    // Release before JUCE shuts down.
    for (auto& chain : chains)
        for (auto& plugin : chain.plugins)
            plugin->releaseResources();
    chains.clear();
    return 0;
}
