#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace trivanta::render
{

namespace
{
    /** A whole decimal text as a double; nothing for anything else. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        if (utf8.empty())
            return {};

        char* end = nullptr;
        const double value = std::strtod (utf8.c_str(), &end);
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};
        return value;
    }

    std::optional<int> parseWholeNumber (const juce::String& text)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
            return {};
        return t.getIntValue();
    }

    bool takesValue (const juce::String& option)
    {
        return option == "--program" || option == "--set" || option == "--order" || option == "--block"
            || option == "--state" || option == "--save-state" || option == "--demo" || option == "--picture"
            || option == "--picture-scale";
    }
} // namespace

juce::String usageText()
{
    return "usage: trivanta-render IN OUT [options]\n"
           "       trivanta-render --demo OUT [options]\n"
           "       trivanta-render --list-programs | --list-parameters | --help\n"
           "\n"
           "Processes a WAV, AIFF or FLAC file (mono or stereo) through the Trivanta\n"
           "channel strip at the file's own sample rate. OUT is written in the format\n"
           "its extension names (.wav 32-bit float, .aif/.aiff and .flac 24-bit), or in\n"
           "the input's format for any other extension.\n"
           "\n"
           "options, applied in this order:\n"
           "  --state FILE        settings saved with --save-state (a host state block)\n"
           "  --program N|NAME    factory program by number or name\n"
           "  --order LIST        module order, e.g. comp,pre,eq\n"
           "  --set ID=VALUE      a parameter by identifier (see --list-parameters),\n"
           "                      host value 0..1; may be given many times\n"
           "other options:\n"
           "  --block N           block size in samples (default 512)\n"
           "  --save-state FILE   save the settings used for this render\n"
           "  --picture FILE.png  a picture of the plug-in window as the render leaves\n"
           "                      it (settings, order, meters)\n"
           "  --picture-scale N   1 (940x565, the default) or 2 (double resolution)\n"
           "\n"
           "exit codes: 0 ok, 1 reading, writing or processing failed, 2 usage error\n";
}

ParseResult parseArguments (const juce::StringArray& args)
{
    Request request;
    juce::StringArray positional;
    bool listPrograms = false, listParameters = false, help = false, demo = false;

    const auto fail = [] (const juce::String& message) { return ParseResult { std::nullopt, message }; };

    for (int i = 0; i < args.size(); ++i)
    {
        auto option = args[i];
        juce::String value;
        bool hasValue = false;

        if (option.startsWith ("--") && option.containsChar ('='))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        if (option == "--help" || option == "-h")
        {
            help = true;
            continue;
        }

        if (option == "--list-programs" || option == "--list-parameters")
        {
            (option == "--list-programs" ? listPrograms : listParameters) = true;
            continue;
        }

        if (! option.startsWith ("-") || option == "-")
        {
            positional.add (option);
            continue;
        }

        if (! takesValue (option))
            return fail ("unknown option '" + option + "'");

        if (! hasValue)
        {
            if (i + 1 >= args.size())
                return fail ("option " + option + " needs a value");
            value = args[++i];
        }

        if (option == "--program")
        {
            if (value.trim().isEmpty())
                return fail ("--program needs a program number or name");
            request.program = value.trim();
        }
        else if (option == "--order")
        {
            request.order = value.trim();
        }
        else if (option == "--block")
        {
            const auto size = parseWholeNumber (value);
            if (! size || *size < 1 || *size > maxBlockSize)
                return fail ("--block expects a whole number from 1 to " + juce::String (maxBlockSize) + ", got '" + value + "'");
            request.blockSize = *size;
        }
        else if (option == "--state")
        {
            request.stateInPath = value;
        }
        else if (option == "--save-state")
        {
            request.stateOutPath = value;
        }
        else if (option == "--picture")
        {
            request.picturePath = value;
        }
        else if (option == "--picture-scale")
        {
            const auto scale = parseWholeNumber (value);
            if (! scale || (*scale != 1 && *scale != 2))
                return fail ("--picture-scale expects 1 or 2, got '" + value + "'");
            request.pictureScale = *scale;
        }
        else if (option == "--demo")
        {
            demo = true;
            request.outputPath = value;
        }
        else // --set
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto number = value.fromFirstOccurrenceOf ("=", false, false);

            if (! value.containsChar ('=') || id.isEmpty())
                return fail ("--set expects ID=VALUE, got '" + value + "'");

            const auto parsed = parseNumber (number);
            if (! parsed || *parsed < 0.0 || *parsed > 1.0)
                return fail ("value of " + id + " must be a number from 0 to 1, got '" + number + "'");

            request.settings.emplace_back (id, (float) *parsed);
        }
    }

    if (help)
        request.mode = Request::Mode::help;
    else if (listPrograms)
        request.mode = Request::Mode::listPrograms;
    else if (listParameters)
        request.mode = Request::Mode::listParameters;
    else if (demo)
    {
        request.mode = Request::Mode::demo;
        if (! positional.isEmpty())
            return fail ("--demo takes no input file, got '" + positional[0] + "'");
        if (request.outputPath.isEmpty())
            return fail ("--demo needs an output file");
    }
    else
    {
        if (positional.size() < 2)
            return fail (positional.isEmpty() ? "expected an input and an output file (see --help)"
                                              : "expected an output file after '" + positional[0] + "'");
        if (positional.size() > 2)
            return fail ("unexpected argument '" + positional[2] + "'");

        request.inputPath = positional[0];
        request.outputPath = positional[1];

        if (request.inputPath.isEmpty() || request.outputPath.isEmpty())
            return fail ("file names must not be empty");
    }

    return { request, {} };
}

} // namespace trivanta::render
