#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace trivanta::render
{

/** Exit codes of trivanta-render. */
enum ExitCode : int
{
    exitOk = 0,
    exitFailure = 1, // reading, writing or processing went wrong
    exitUsage = 2    // the command line asks for something that cannot be done
};

/** What the command line asks for, checked for form but not yet against the
    plug-in or the file system. */
struct Request
{
    enum class Mode
    {
        render,
        demo,
        listPrograms,
        listParameters,
        help
    };

    Mode mode = Mode::render;

    juce::String inputPath;
    juce::String outputPath;

    juce::String program;                                  // number or name; empty: keep
    juce::String order;                                    // e.g. "pre,comp,eq"; empty: keep
    std::vector<std::pair<juce::String, float>> settings;  // --set, in command-line order
    int blockSize = 512;
    juce::String stateInPath;
    juce::String stateOutPath;
    juce::String picturePath;   // PNG of the editor after the render; empty: none
    int pictureScale = 1;       // 1: the window's own size, 2: double resolution
};

/** Either a request or the one-line reason the command line is unusable. */
struct ParseResult
{
    std::optional<Request> request;
    juce::String error;
};

/** Parses the arguments after the program name. */
ParseResult parseArguments (const juce::StringArray& args);

/** The usage text printed by --help. */
juce::String usageText();

/** Largest block size accepted by --block. */
constexpr int maxBlockSize = 1 << 16;

} // namespace trivanta::render
