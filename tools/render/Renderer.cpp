#include "Renderer.h"

#include "DemoSignal.h"
#include "EditorPicture.h"

#include "shell/ChannelStripAudioProcessor.h"
#include "modules/FactoryPrograms.h"
#include "modules/StateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace trivanta::render
{

namespace
{
    /** A reason to stop, with the exit code it calls for. */
    struct RenderError
    {
        int exitCode;
        juce::String message;
    };

    [[noreturn]] void failUsage (const juce::String& message) { throw RenderError { exitUsage, message }; }
    [[noreturn]] void failIo (const juce::String& message) { throw RenderError { exitFailure, message }; }

    juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    //==============================================================================
    /** The real path of a file, through every symlink; for a file that does not
        exist yet, the real path of its folder plus its name. Empty when the
        folder does not exist either. */
    juce::String canonicalPath (const juce::File& file)
    {
        const auto resolve = [] (const juce::File& f) -> juce::String
        {
            char buffer[PATH_MAX];
            if (::realpath (f.getFullPathName().toRawUTF8(), buffer) == nullptr)
                return {};
            return juce::String::fromUTF8 (buffer);
        };

        if (file.exists())
            return resolve (file);

        const auto folder = resolve (file.getParentDirectory());
        return folder.isEmpty() ? juce::String() : folder + "/" + file.getFileName();
    }

    /** True when two paths name the same file: same real path, or (for hard
        links) the same device and inode. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        const auto pathA = canonicalPath (a);
        if (pathA.isNotEmpty() && pathA == canonicalPath (b))
            return true;

        struct stat statA {}, statB {};
        return ::stat (a.getFullPathName().toRawUTF8(), &statA) == 0
            && ::stat (b.getFullPathName().toRawUTF8(), &statB) == 0
            && statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
    }

    /** Where a result will be written (symlinks followed), after checking that
        it may be: not one of the inputs, its folder present and writable, and
        not an existing read-only file or a folder. */
    juce::File checkedOutputFile (const juce::String& path, const juce::Array<juce::File>& inputs, const juce::String& what)
    {
        const auto requested = fileFromArgument (path);

        for (const auto& input : inputs)
            if (isSameFile (requested, input))
                failUsage (what + " " + quoted (requested) + " is the same file as the input " + quoted (input));

        if (requested.isDirectory())
            failIo (what + " " + quoted (requested) + " is a folder");

        const auto real = canonicalPath (requested);
        if (real.isEmpty())
            failIo ("cannot write " + what + " " + quoted (requested) + ": its folder does not exist");

        const juce::File target (real);
        if (::access (target.getParentDirectory().getFullPathName().toRawUTF8(), W_OK) != 0)
            failIo ("cannot write " + what + " " + quoted (requested) + ": its folder is not writable");

        if (target.existsAsFile() && ! target.hasWriteAccess())
            failIo ("cannot write " + what + " " + quoted (requested) + ": the file is read-only");

        return target;
    }

    //==============================================================================
    /** Audio to render, read in consecutive pieces. */
    struct Source
    {
        virtual ~Source() = default;
        virtual int getNumChannels() const = 0;
        virtual double getSampleRate() const = 0;
        virtual juce::int64 getLength() const = 0;
        virtual bool read (juce::AudioBuffer<float>& dest, juce::int64 start) = 0;
    };

    struct FileSource : Source
    {
        explicit FileSource (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}
        int getNumChannels() const override { return (int) reader->numChannels; }
        double getSampleRate() const override { return reader->sampleRate; }
        juce::int64 getLength() const override { return reader->lengthInSamples; }
        bool read (juce::AudioBuffer<float>& dest, juce::int64 start) override
        {
            return reader->read (&dest, 0, dest.getNumSamples(), start, true, true);
        }

        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    struct BufferSource : Source
    {
        BufferSource (juce::AudioBuffer<float> b, double rate) : buffer (std::move (b)), sampleRate (rate) {}
        int getNumChannels() const override { return buffer.getNumChannels(); }
        double getSampleRate() const override { return sampleRate; }
        juce::int64 getLength() const override { return buffer.getNumSamples(); }
        bool read (juce::AudioBuffer<float>& dest, juce::int64 start) override
        {
            for (int c = 0; c < dest.getNumChannels(); ++c)
                dest.copyFrom (c, 0, buffer, c, (int) start, dest.getNumSamples());
            return true;
        }

        juce::AudioBuffer<float> buffer;
        double sampleRate;
    };

    constexpr double demoSampleRate = 48000.0;
    constexpr int demoProgram = 2; // "DRUMS- Bus"

    //==============================================================================
    /** The formats read and written: WAV, AIFF and FLAC. */
    struct Formats
    {
        Formats()
        {
            manager.registerFormat (new juce::WavAudioFormat(), true);
            manager.registerFormat (new juce::AiffAudioFormat(), false);
            manager.registerFormat (new juce::FlacAudioFormat(), false);
        }

        juce::AudioFormat* byName (const juce::String& name)
        {
            for (auto* format : manager)
                if (format->getFormatName() == name)
                    return format;
            return nullptr;
        }

        /** The format OUT's extension names, else the fallback. */
        juce::AudioFormat* forOutput (const juce::File& file, juce::AudioFormat* fallback)
        {
            if (auto* format = manager.findFormatForFileExtension (file.getFileExtension()))
                return format;
            return fallback != nullptr ? fallback : manager.getDefaultFormat();
        }

        /** The richest sample format each can write: float for WAV, 24-bit integer otherwise. */
        static int bitDepthFor (juce::AudioFormat& format)
        {
            return format.getPossibleBitDepths().contains (32) ? 32 : 24;
        }

        juce::AudioFormatManager manager;
    };

    //==============================================================================
    /** A one-line bar on the terminal, redrawn when the percentage changes. */
    class ProgressBar
    {
    public:
        ProgressBar (std::ostream& s, bool enabled) : stream (s), active (enabled) {}
        ~ProgressBar() { finish(); }

        void update (double fraction)
        {
            if (! active)
                return;

            // Lays out a bar of "rendering [" (11 characters), 40 marks and "] 100%" (6), 57
            // characters in all. It redraws only when the whole percentage changes, so a render
            // draws at most 101 frames however many blocks it has.
            const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
            if (percent == lastPercent)
                return;

            lastPercent = percent;
            constexpr int width = 40;
            const int filled = percent * width / 100;
            stream << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.')
                   << "] " << percent << "%" << std::flush;
        }

        void finish()
        {
            // Sixty spaces cover the widest bar of 57 characters, so nothing is left on the line.
            // It only clears once something was drawn. The destructor calls this too, so a render
            // stopped by an error still leaves a clean line.
            if (active && lastPercent >= 0)
                stream << "\r" << std::string (60, ' ') << "\r" << std::flush;
            active = false;
        }

    private:
        std::ostream& stream;
        bool active;
        int lastPercent = -1;
    };

    //==============================================================================
    int findProgram (ChannelStripAudioProcessor& strip, const juce::String& text)
    {
        // Text made only of digits (at most nine, so it fits an int) is taken as an index and
        // never tried as a name. A number at or past the program count falls through to the error.
        // Any other text must match a program name, ignoring case.
        if (text.containsOnly ("0123456789") && text.length() <= 9)
        {
            const int index = text.getIntValue();
            if (index < strip.getNumPrograms())
                return index;
        }
        else
        {
            for (int i = 0; i < strip.getNumPrograms(); ++i)
                if (strip.getProgramName (i).equalsIgnoreCase (text))
                    return i;
        }

        failUsage ("unknown program '" + text + "' (see --list-programs)");
    }

    int findParameter (ChannelStripAudioProcessor& strip, const juce::String& identifier)
    {
        // Identifiers must match exactly, including case, over the parameters::count parameters.
        for (int i = 0; i < parameters::count; ++i)
            if (strip.getParameterIdentifier (i) == identifier)
                return i;

        failUsage ("unknown parameter '" + identifier + "' (see --list-parameters)");
    }

    /** The order code of a list such as "comp,pre,eq". */
    int parseOrder (const juce::String& text)
    {
        // Each name is trimmed and lowercased, so "Comp, PRE, eq" reads the same as "comp,pre,eq".
        const auto names = juce::StringArray::fromTokens (text, ",", {});
        ModuleOrder order {};
        int seen = 0;

        for (int k = 0; k < names.size(); ++k)
        {
            const auto name = names[k].trim().toLowerCase();
            const int slot = (name == "pre" || name == "preamp")         ? (int) preampSlot
                           : (name == "comp" || name == "compressor")    ? (int) compressorSlot
                           : (name == "eq")                              ? (int) eqSlot
                                                                          : -1;
            // The loop stops at a fourth name, an unknown name or a repeated slot. The check below
            // then rejects the list, because seen keeps one bit per slot placed and needs exactly
            // three names.
            if (k >= 3 || slot < 0 || (seen & (1 << slot)) != 0)
                break;

            order[(size_t) k] = slot;
            seen |= 1 << slot;
        }

        if (seen != 7 || names.size() != 3)
            failUsage ("--order expects pre, comp and eq once each in run order (e.g. comp,pre,eq), got '" + text + "'");

        return encodeOrder (order);
    }

    /** The command line's settings, resolved against the strip. */
    struct Settings
    {
        // A value of -1 means the command line did not name a program or an order, and the strip
        // keeps what it has.
        int program = -1;
        int orderCode = -1;
        std::vector<std::pair<int, float>> parameters;
    };

    Settings resolveSettings (ChannelStripAudioProcessor& strip, const Request& request)
    {
        Settings settings;

        // A program named on the command line wins. A demo without one uses demoProgram.
        if (request.program.isNotEmpty())
            settings.program = findProgram (strip, request.program);
        else if (request.mode == Request::Mode::demo)
            settings.program = demoProgram;

        if (request.order.isNotEmpty())
            settings.orderCode = parseOrder (request.order);

        // Every --set identifier is looked up now, so an unknown one fails with a usage error
        // before any file is opened.
        for (const auto& [identifier, value] : request.settings)
            settings.parameters.emplace_back (findParameter (strip, identifier), value);

        return settings;
    }

    juce::MemoryBlock readStateFile (const juce::String& path)
    {
        const auto file = fileFromArgument (path);
        juce::MemoryBlock data;

        if (! file.existsAsFile() || ! file.loadFileAsData (data))
            failIo ("cannot read state file " + quoted (file));

        // The data is only checked for the strip's state tag here. It is applied later, once every
        // output path has passed its checks.
        if (state::readBlob (data.getData(), (int) data.getSize(), ChannelStripAudioProcessor::stateTag) == nullptr)
            failIo (quoted (file) + " is not a saved Trivanta state");

        return data;
    }

    /** Writes bytes to a temporary file beside the target. */
    void writeTemporary (const juce::TemporaryFile& temp, const juce::MemoryBlock& data, const juce::File& target)
    {
        // Writes to the hidden temporary, never to the target itself. The target changes only in
        // moveIntoPlace.
        if (! temp.getFile().replaceWithData (data.getData(), data.getSize()))
            failIo ("cannot write " + quoted (target));
    }

    void moveIntoPlace (const juce::TemporaryFile& temp, const juce::File& target)
    {
        // Replaces the target with the finished temporary. Until this call the target keeps its
        // old content.
        if (! temp.overwriteTargetFileWithTemporary())
            failIo ("cannot move the result into " + quoted (target));
    }

    juce::String formatDb (double db) { return juce::String (db, 2) + " dB"; }

    //==============================================================================
    void listPrograms (ChannelStripAudioProcessor& strip, std::ostream& out)
    {
        // Prints one line per program, with its index padded to two places, for use with
        // --program.
        for (int i = 0; i < strip.getNumPrograms(); ++i)
            out << juce::String (i).paddedLeft (' ', 2) << "  " << strip.getProgramName (i) << "\n";
    }

    void listParameters (ChannelStripAudioProcessor& strip, std::ostream& out)
    {
        out << "index  identifier          default   name\n";
        // Prints one row per parameter, with its index, its identifier for --set, its default host
        // value to four places and its display name.
        for (int i = 0; i < parameters::count; ++i)
            out << juce::String (i).paddedLeft (' ', 5) << "  " << strip.getParameterIdentifier (i).paddedRight (' ', 18)
                << "  " << juce::String (strip.getParameterDefault (i), 4).paddedRight (' ', 8)
                << "  " << strip.getParameterDisplayName (i) << "\n";
    }

    //==============================================================================
    int render (ChannelStripAudioProcessor& strip, const Request& request, Console& console)
    {
        // Everything the command line names is checked before any file is touched.
        const auto settings = resolveSettings (strip, request);

        // The reader is chosen by the file's content, so a FLAC file named .wav is still read.
        Formats formats;
        std::unique_ptr<Source> source;
        juce::AudioFormat* inputFormat = nullptr;
        juce::Array<juce::File> inputs;

        if (request.mode == Request::Mode::demo)
        {
            source = std::make_unique<BufferSource> (makeDemoSignal (demoSampleRate), demoSampleRate);
        }
        else
        {
            const auto inputFile = fileFromArgument (request.inputPath);
            if (! inputFile.existsAsFile())
                failIo ("cannot read input " + quoted (inputFile) + ": no such file");

            // By content, not by extension.
            std::unique_ptr<juce::AudioFormatReader> reader (formats.manager.createReaderFor (inputFile.createInputStream()));
            if (reader == nullptr)
                failIo ("cannot read input " + quoted (inputFile) + ": not a WAV, AIFF or FLAC file");
            // Only one or two channels are accepted, because the strip is set up with the same
            // channel count for input and output.
            if (reader->numChannels < 1 || reader->numChannels > 2)
                failIo ("input " + quoted (inputFile) + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported");
            if (! (reader->sampleRate > 0.0))
                failIo ("input " + quoted (inputFile) + " has no valid sample rate");

            // The input's format is kept as the fallback when OUT's extension names none.
            inputFormat = formats.byName (reader->getFormatName());
            source = std::make_unique<FileSource> (std::move (reader));
            inputs.add (inputFile);
        }

        // A state file given as input also counts as an input, so no output may overwrite it.
        if (request.stateInPath.isNotEmpty())
            inputs.add (fileFromArgument (request.stateInPath));

        // Every output path is checked before the state file is read and before any audio is
        // processed.
        const auto outputFile = checkedOutputFile (request.outputPath, inputs, "output");

        juce::File stateOutFile;
        if (request.stateOutPath.isNotEmpty())
        {
            stateOutFile = checkedOutputFile (request.stateOutPath, inputs, "state file");
            // Two outputs that resolve to one file would overwrite each other at the final move,
            // so this is a usage error.
            if (isSameFile (stateOutFile, outputFile))
                failUsage ("the state file and the output are the same file " + quoted (outputFile));
        }

        juce::File pictureFile;
        if (request.picturePath.isNotEmpty())
        {
            pictureFile = checkedOutputFile (request.picturePath, inputs, "picture");
            if (isSameFile (pictureFile, outputFile) || (stateOutFile != juce::File() && isSameFile (pictureFile, stateOutFile)))
                failUsage ("the picture must go to a file of its own, not " + quoted (pictureFile));
        }

        // The state file is read only after every output has passed its checks, so a bad output
        // path is reported first.
        const auto savedState = request.stateInPath.isNotEmpty() ? readStateFile (request.stateInPath) : juce::MemoryBlock();

        // Settings: saved state, then program, then order, then single parameters.
        if (! savedState.isEmpty())
            strip.setStateInformation (savedState.getData(), (int) savedState.getSize());
        // The program is chosen on purpose, not by a host, so the guard against
        // hosts' early program changes does not apply.
        if (settings.program >= 0)
            strip.applyProgram (settings.program);
        // The order is applied after the program and the state, so --order overrides the order
        // they set. Each --set applies last, in command-line order.
        if (settings.orderCode >= 0)
            strip.setModuleOrderCode (settings.orderCode);
        for (const auto& [index, value] : settings.parameters)
            strip.setParameterValue (index, value);

        const int numChannels = source->getNumChannels();
        const double sampleRate = source->getSampleRate();
        const auto length = source->getLength();
        const int blockSize = request.blockSize;

        // "out.xyz" from an AIFF input is written as AIFF. From --demo, which has no input format,
        // it is written in the manager's default format, WAV.
        auto* outputFormat = formats.forOutput (outputFile, inputFormat);
        const int bitDepth = Formats::bitDepthFor (*outputFormat);

        // The audio goes to a hidden file beside OUT. If anything fails, OUT is left untouched and
        // the temporary is removed when this object goes away.
        juce::TemporaryFile tempOutput (outputFile, juce::TemporaryFile::useHiddenFile);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            auto stream = tempOutput.getFile().createOutputStream();
            if (stream == nullptr)
                failIo ("cannot write " + quoted (outputFile));

            writer.reset (outputFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
            if (writer == nullptr)
                failIo ("cannot write " + quoted (outputFile) + " as " + outputFormat->getFormatName() + " at "
                        + juce::String (sampleRate) + " Hz");
            stream.release(); // the writer owns it now
        }

        // The strip is prepared at the source's own rate and channel count, with blockSize as the
        // largest block it will see.
        strip.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
        strip.prepareToPlay (sampleRate, blockSize);

        // A single buffer is allocated once. Each piece below views its first n samples without
        // copying, so a 1000-sample input with blocks of 512 runs as 512 and then 488.
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        // This stays empty for a zero-length input, and the summary then reports "not available".
        std::optional<double> peakReductionDb; // none while no block has run (empty input)
        // The bar shows only on a terminal, and only for inputs longer than five seconds, such as
        // 240001 samples at 48 kHz.
        ProgressBar progress (console.err, console.showProgress && length > (juce::int64) (5.0 * sampleRate));

        // Reading, processing and writing go block by block, so an input of any length needs only
        // one block of memory.
        for (juce::int64 start = 0; start < length; start += blockSize)
        {
            const int n = (int) std::min ((juce::int64) blockSize, length - start);
            juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), numChannels, n);

            if (! source->read (piece, start))
                failIo ("reading the input failed at sample " + juce::String (start));

            strip.processBlock (piece, midi);

            if (! writer->writeFromAudioSampleBuffer (piece, 0, n))
                failIo ("writing " + quoted (outputFile) + " failed (disk full?)");

            // Starting from 0 dB, this keeps the lowest compressor meter reading taken after any
            // block.
            peakReductionDb = std::min (peakReductionDb.value_or (0.0), strip.getCompressor().getMeterDb());

            progress.update ((double) (start + n) / (double) length);
        }

        progress.finish();
        // The strip is released before the state is saved and the picture is drawn.
        strip.releaseResources();

        // Closing the writer completes the file's header (flush() is not
        // offered by every format).
        writer.reset();
        // An empty temporary after closing means the writer produced no file content.
        if (tempOutput.getFile().getSize() <= 0)
            failIo ("writing " + quoted (outputFile) + " failed");

        juce::MemoryBlock stateData;
        std::unique_ptr<juce::TemporaryFile> tempState;
        if (stateOutFile != juce::File())
        {
            // The state is captured after the render, so it holds the settings that were actually
            // used.
            strip.getStateInformation (stateData);
            tempState = std::make_unique<juce::TemporaryFile> (stateOutFile, juce::TemporaryFile::useHiddenFile);
            writeTemporary (*tempState, stateData, stateOutFile);
        }

        std::unique_ptr<juce::TemporaryFile> tempPicture;
        if (pictureFile != juce::File())
        {
            juce::MemoryOutputStream png;
            // The picture is drawn after processing, so it shows the meters as the render left
            // them.
            if (! juce::PNGImageFormat().writeImageToStream (editorPicture (strip, (float) request.pictureScale), png))
                failIo ("cannot draw the picture " + quoted (pictureFile));
            tempPicture = std::make_unique<juce::TemporaryFile> (pictureFile, juce::TemporaryFile::useHiddenFile);
            writeTemporary (*tempPicture, png.getMemoryBlock(), pictureFile);
        }

        // The files are moved only after all of them were produced, so an earlier failure replaces
        // none of the targets. The audio is moved first.
        moveIntoPlace (tempOutput, outputFile);
        if (tempState != nullptr)
            moveIntoPlace (*tempState, stateOutFile);
        if (tempPicture != nullptr)
            moveIntoPlace (*tempPicture, pictureFile);

        auto& out = console.out;
        out << "wrote " << outputFile.getFullPathName() << " (" << outputFormat->getFormatName() << ", "
            << (bitDepth == 32 ? "32-bit float" : juce::String (bitDepth) + "-bit") << ", " << numChannels
            << (numChannels == 1 ? " channel, " : " channels, ") << juce::String (sampleRate, 0) << " Hz, "
            << juce::String ((double) length / sampleRate, 2) << " s)\n";
        if (settings.program >= 0)
            out << "program: " << settings.program << " " << strip.getProgramName (settings.program) << "\n";
        if (stateOutFile != juce::File())
            out << "saved state: " << stateOutFile.getFullPathName() << "\n";
        if (pictureFile != juce::File())
            out << "picture of the window: " << pictureFile.getFullPathName() << "\n";

        out << "compressor peak gain reduction: "
            << (peakReductionDb ? formatDb (*peakReductionDb) : juce::String ("not available")) << "\n";

        // The level is shown raw and in dB, where 0.5 becomes 20·log10(0.5) ≈ -6.02 dB. Zero or
        // below prints "silent" rather than taking a log.
        const auto level = (double) strip.getPreamp().getLevel();
        out << "preamp level at the end: " << juce::String (level, 6) << " ("
            << (level > 0.0 ? formatDb (20.0 * std::log10 (level)) : juce::String ("silent")) << ")\n";

        return exitOk;
    }
} // namespace

// The strip is built before parsing because the listing modes read its programs and parameters.
int run (const juce::StringArray& args, Console& console)
{
    ChannelStripAudioProcessor strip;

    const auto parsed = parseArguments (args);
    if (! parsed.request)
    {
        console.err << "trivanta-render: " << parsed.error << "\n";
        return exitUsage;
    }

    const auto& request = *parsed.request;

    // Help and the two listings return directly and never throw. Only the render and demo paths
    // need the try block below.
    switch (request.mode)
    {
        case Request::Mode::help:           console.out << usageText(); return exitOk;
        case Request::Mode::listPrograms:   listPrograms (strip, console.out); return exitOk;
        case Request::Mode::listParameters: listParameters (strip, console.out); return exitOk;
        case Request::Mode::render:
        case Request::Mode::demo:           break;
    }

    try
    {
        // Every failure inside render arrives as a RenderError carrying its own exit code: 2 for
        // usage errors and 1 for input or output failures.
        return render (strip, request, console);
    }
    catch (const RenderError& error)
    {
        console.err << "trivanta-render: " << error.message << "\n";
        return error.exitCode;
    }
}

} // namespace trivanta::render
