#include "VersionCheck.h"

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
} // namespace

void VersionCheck::setAddressForTests (const juce::URL& address)
{
    testAddress() = address.toString (true);
}

juce::String VersionCheck::otherVersionIn (const juce::String& document, const juce::String& runningVersion)
{
    const auto root = juce::XmlDocument::parse (document);
    if (root == nullptr)
        return {};

    const auto* element = root->getChildByName ("Trivanta");
    if (element == nullptr)
        return {};

    const auto version = element->getAllSubText();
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

void VersionCheck::run()
{
    juce::String document;

    {
        juce::WebInputStream request (address, false);
        request.withConnectionTimeout (timeoutMs);

        {
            const juce::ScopedLock lock (streamLock);
            if (threadShouldExit())
                return;
            stream = &request;
        }

        if (request.connect (nullptr) && request.getStatusCode() / 100 == 2)
            document = request.readEntireStreamAsString();

        const juce::ScopedLock lock (streamLock);
        stream = nullptr;
    }

    finished = true;

    if (threadShouldExit())
        return;

    const auto version = otherVersionIn (document, JucePlugin_VersionString);
    if (version.isEmpty())
        return;

    juce::MessageManager::callAsync ([target = delivery, version]
    {
        if (target->wanted)
            target->callback (version);
    });
}

} // namespace trivanta
