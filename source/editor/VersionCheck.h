#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace trivanta
{

/** Asks the maker's server once which version is current, on a thread of its
    own so a slow or unreachable server never holds up the host's window.

    The document is XML whose root has a child element "Trivanta" holding the
    current version text. When that text is a plausible version (see
    otherVersionIn) and differs from the running version (letter case
    ignored) the result callback gets it, on the message thread; otherwise,
    and on any failure (no answer, timeout, an answer broken off or over
    maxDocumentBytes, not XML, no such element), it is never called.
    Destroying the check cancels a request in flight and drops a result that
    has not been delivered yet. */
class VersionCheck : private juce::Thread
{
public:
    /** Called on the message thread with the version text the server names. */
    using Callback = std::function<void (const juce::String& currentVersion)>;

    explicit VersionCheck (Callback onOtherVersion);
    ~VersionCheck() override;

    /** Sends the one request, the first time only. */
    void start();

    /** True once the request has ended, whatever its outcome. */
    bool hasFinished() const noexcept { return finished.load(); }

    /** The maker's version document (set by the build, over HTTPS). */
    static const char* const documentAddress;

    /** Connection and stall limit of the request, and the time its body may take. */
    static constexpr int timeoutMs = 3000;

    /** The longest answer read or document parsed, in bytes of UTF-8. The real
        document is a few hundred bytes; a longer answer is not ours. */
    static constexpr int maxDocumentBytes = 4096;

    /** The longest version text shown. */
    static constexpr int maxVersionLength = 32;

    /** The version text of a document when it names another version than
        runningVersion, else an empty string. Only a document of at most
        maxDocumentBytes holding nothing JUCE's parser mishandles is read
        (no document type declaration, no processing instruction past the
        XML declaration, whole references, shortest UTF-8 forms), and only a
        version of 1 to maxVersionLength ASCII letters, digits, dots and
        dashes, starting with a letter or digit (whitespace around it
        trimmed), is taken. */
    static juce::String otherVersionIn (const juce::String& document, const juce::String& runningVersion);

    /** Tests point the check at a local server; an empty URL restores the
        maker's address. Only for tests: the product always asks documentAddress. */
    static void setAddressForTests (const juce::URL& address);

private:
    void run() override;

    /** False when the answer runs over maxDocumentBytes or timeoutMs, or the check is stopped. */
    bool readDocument (juce::InputStream& answer, juce::MemoryOutputStream& document);

    struct Delivery
    {
        Callback callback;
        bool wanted = true; // touched on the message thread only
    };

    const juce::URL address;
    const std::shared_ptr<Delivery> delivery;

    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr; // the request in flight, under streamLock
    std::atomic<bool> finished { false };
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionCheck)
};

} // namespace trivanta
