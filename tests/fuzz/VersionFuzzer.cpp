// libFuzzer target for the version document the editor fetches
// (scripts/heavy-checks fuzz).
//
// Each input is an answer's bytes, made into text as the check makes them.
// Whatever they hold, the parser names either nothing or a version of the
// accepted form, never the running one, and only from a document within the
// limit; and the document names nothing to a build already at that version.

#include "editor/VersionCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    using trivanta::VersionCheck;

    void check (bool condition, const char* what, const juce::String& version)
    {
        if (! condition)
        {
            std::fprintf (stderr, "version fuzzer: %s (\"%s\")\n", what, version.toRawUTF8());
            std::abort();
        }
    }

    bool isAcceptedForm (const juce::String& version)
    {
        const auto letterOrDigit = [] (juce::juce_wchar c)
        { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };

        if (version.length() > VersionCheck::maxVersionLength || ! letterOrDigit (version[0]))
            return false;

        for (int i = 0; i < version.length(); ++i)
            if (! (letterOrDigit (version[i]) || version[i] == '.' || version[i] == '-'))
                return false;

        return true;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;

    const auto document = juce::String::createStringFromData (data, (int) size);
    const juce::String running (JucePlugin_VersionString);
    const auto version = VersionCheck::otherVersionIn (document, running);

    if (version.isEmpty())
        return 0;

    check (isAcceptedForm (version), "a version outside the accepted form", version);
    check (version.compareIgnoreCase (running) != 0, "the running version named as another", version);
    check (document.getNumBytesAsUTF8() <= (size_t) VersionCheck::maxDocumentBytes, "a version from an over-long document", version);
    check (VersionCheck::otherVersionIn (document, version).isEmpty(), "another version for a build at the named one", version);
    return 0;
}
