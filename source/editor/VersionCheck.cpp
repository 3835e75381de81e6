#include "VersionCheck.h"

#include "modules/XmlInput.h"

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

    if (! xmlinput::isInShortestForms (document) || ! xmlinput::avoidsParserFaults (document))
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
