#include "VersionCheck.h"

#include <cstring>

namespace trivanta
{

const char* const VersionCheck::documentAddress = TRIVANTA_VERSION_DOCUMENT;

namespace
{
    // Kept as text: assigning one juce::URL to another copies an empty
    // MemoryBlock through memcpy with a null pointer.
    juce::String& testAddress()
    {
        static juce::String address;
        return address;
    }

    juce::URL addressToAsk()
    {
        const auto& override = testAddress();
        return juce::URL (override.isEmpty() ? juce::String (VersionCheck::documentAddress) : override);
    }

    bool isLetterOrDigit (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // JUCE's UTF-8 reading lets in a character written in more bytes than it
    // needs (an overlong form), and its string copies, which write each
    // character anew, then overrun their buffers. Such text is not read.
    bool isInShortestForms (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto* start = p.getAddress();
            const auto c = p.getAndAdvance();
            if ((size_t) (p.getAddress() - start) != juce::CharPointer_UTF8::getBytesRequiredFor (c))
                return false;
        }

        return true;
    }

    // '&' only as a whole reference: "&name;", "&#123;" or "&#x1F;".
    bool referencesAreWhole (juce::String::CharPointerType p)
    {
        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '&')
                continue;

            const bool numeric = *p == '#';
            const bool hex = numeric && (p[1] == 'x' || p[1] == 'X');
            p += numeric ? (hex ? 2 : 1) : 0;

            int length = 0;
            for (; ! p.isEmpty() && *p != ';'; ++p, ++length)
            {
                const auto c = *p;
                const bool fits = hex       ? juce::CharacterFunctions::getHexDigitValue (c) >= 0
                                  : numeric ? (c >= '0' && c <= '9')
                                            : isLetterOrDigit (c) || c == '.' || c == '-' || c == '_';
                if (! fits)
                    return false;
            }

            if (length == 0 || p.isEmpty())
                return false;
        }

        return true;
    }

    // JUCE 7.0.5's XML parser mishandles these, and our document has none:
    // a document type declaration, whose entities it expands without bound
    // (120 bytes of them made it allocate past a gigabyte); a processing
    // instruction inside an element, where it loops for ever
    // ("<V><?p?>a</V>"); a reference cut short ("&#x1" at the end, or
    // "&<a>&#x;", whose name it parses as markup), where it reads past the
    // end of the text. So an XML declaration may open the document, no other
    // "<?" follows, and every '&' starts a whole reference.
    bool avoidsParserFaults (const juce::String& document)
    {
        const auto afterDeclaration = document.trimStart().startsWith ("<?xml")
                                        ? document.fromFirstOccurrenceOf ("?>", false, false)
                                        : document;

        return ! document.containsIgnoreCase ("<!DOCTYPE")
            && ! afterDeclaration.contains ("<?")
            && referencesAreWhole (document.getCharPointer());
    }

    // The window draws this text, so it must look like a version and nothing
    // else: no markup, spaces, control or non-ASCII characters, no sentences.
    bool isPlausibleVersion (const juce::String& text)
    {
        if (text.isEmpty() || text.length() > VersionCheck::maxVersionLength || ! isLetterOrDigit (text[0]))
            return false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! (isLetterOrDigit (c) || c == '.' || c == '-'))
                return false;
        }

        return true;
    }
} // namespace

void VersionCheck::setAddressForTests (const juce::URL& address)
{
    testAddress() = address.toString (true);
}

juce::String VersionCheck::otherVersionIn (const juce::String& document, const juce::String& runningVersion)
{
    // Too long is refused whole, not cut and parsed: a cut document is not the
    // one the server sent, and what its beginning names would depend on
    // where the cut fell. The limit also bounds the parser's recursion: at
    // most about 1400 nested elements, under half a megabyte of stack.
    if (std::strlen (document.toRawUTF8()) > (size_t) maxDocumentBytes)
        return {};

    if (! isInShortestForms (document) || ! avoidsParserFaults (document))
        return {};

    const auto root = juce::XmlDocument::parse (document);
    if (root == nullptr)
        return {};

    const auto* element = root->getChildByName ("Trivanta");
    if (element == nullptr)
        return {};

    const auto version = element->getAllSubText().trim();
    if (! isPlausibleVersion (version))
        return {};

    return version.compareIgnoreCase (runningVersion) != 0 ? version : juce::String();
}

VersionCheck::VersionCheck (Callback onOtherVersion)
    : juce::Thread ("Trivanta version check"),
      address (addressToAsk()),
      delivery (std::make_shared<Delivery> (Delivery { std::move (onOtherVersion) }))
{
}

VersionCheck::~VersionCheck()
{
    delivery->wanted = false;
    signalThreadShouldExit();

    {
        const juce::ScopedLock lock (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }

    // A cancelled request returns within about a second (libcurl's poll step).
    stopThread (4000);
}

void VersionCheck::start()
{
    if (! std::exchange (started, true))
        startThread (juce::Thread::Priority::low);
}

bool VersionCheck::readDocument (juce::InputStream& answer, juce::MemoryOutputStream& document)
{
    if (answer.getTotalLength() > maxDocumentBytes)
        return false;

    // Small reads, so that a closing window or the time limit stops the loop
    // between two (the stall limit ends any one read), and never more than
    // one byte past the limit: that byte is enough to refuse the answer.
    constexpr int step = 256;
    char buffer[step];
    const auto start = juce::Time::getMillisecondCounter();

    while (! answer.isExhausted())
    {
        if (threadShouldExit() || juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;

        const auto room = maxDocumentBytes + 1 - (int) document.getDataSize();
        const auto got = answer.read (buffer, juce::jmin (step, room));
        if (got <= 0)
            break;

        document.write (buffer, (size_t) got);
        if (document.getDataSize() > (size_t) maxDocumentBytes)
            return false;
    }

    return true;
}

void VersionCheck::run()
{
    juce::MemoryOutputStream received;
    bool whole = false;

    {
        juce::WebInputStream request (address, false);
        request.withConnectionTimeout (timeoutMs);

        {
            const juce::ScopedLock lock (streamLock);
            if (threadShouldExit())
                return;
            stream = &request;
        }

        // An answer broken off on the way is as good as none.
        if (request.connect (nullptr) && request.getStatusCode() / 100 == 2)
            whole = readDocument (request, received) && ! request.isError();

        const juce::ScopedLock lock (streamLock);
        stream = nullptr;
    }

    finished = true;

    if (threadShouldExit() || ! whole)
        return;

    const auto version = otherVersionIn (received.toString(), JucePlugin_VersionString);
    if (version.isEmpty())
        return;

    juce::MessageManager::callAsync ([target = delivery, version]
    {
        if (target->wanted)
            target->callback (version);
    });
}

} // namespace trivanta
