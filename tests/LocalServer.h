#pragma once

// A web server on this machine for the version check to ask, so no test or
// tool ever reaches the maker's server.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace localserver
{

/** A plain HTTP server on 127.0.0.1 that answers every request with one
    document, after a delay. The document may be followed by spaces, up to
    a total length, and its length announced or left to the closing of
    the connection; it stops sending when the client hangs up. */
class LocalServer : private juce::Thread
{
public:
    enum class Length { announced, unannounced };

    LocalServer (juce::String body, int delayMs = 0, Length length = Length::announced, juce::int64 totalBytes = 0)
        : juce::Thread ("local version server"), document (std::move (body)), delay (delayMs),
          announce (length == Length::announced),
          total (std::max (totalBytes, (juce::int64) document.getNumBytesAsUTF8()))
    {
        listening = socket.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    juce::URL address() const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (socket.getBoundPort()) + "/versions.xml");
    }

    bool isListening() const { return listening; }
    int requestsSeen() const { return requests.load(); }
    int answersSent() const { return answers.load(); }
    juce::int64 bodyBytesSent() const { return bodySent.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (socket.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;

            readRequest (*client);
            ++requests;

            for (int waited = 0; waited < delay && ! threadShouldExit(); waited += 10)
                juce::Thread::sleep (10);

            juce::String head ("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n");
            if (announce)
                head << "Content-Length: " << juce::String (total) << "\r\n";
            head << "\r\n";

            if (send (*client, head) && send (*client, document))
            {
                bodySent += (juce::int64) document.getNumBytesAsUTF8();
                sendSpaces (*client, total - (juce::int64) document.getNumBytesAsUTF8());
            }
            ++answers;
        }
    }

    static bool send (juce::StreamingSocket& client, const juce::String& text)
    {
        const auto size = (int) text.getNumBytesAsUTF8();
        return client.write (text.toRawUTF8(), size) == size;
    }

    void sendSpaces (juce::StreamingSocket& client, juce::int64 count)
    {
        // Reading the request left the socket non-blocking: wait for room.
        const std::string spaces (65536, ' ');
        while (count > 0 && ! threadShouldExit())
        {
            const int ready = client.waitUntilReady (false, 20);
            if (ready == 0)
                continue;

            const auto n = ready > 0 ? client.write (spaces.data(), (int) std::min (count, (juce::int64) spaces.size())) : -1;
            if (n <= 0)
                return; // the client hung up
            count -= n;
            bodySent += n;
        }
    }

    static void readRequest (juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[1024];
        while (! request.contains ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1)
        {
            const int n = client.read (buffer, (int) sizeof (buffer), false);
            if (n <= 0)
                break;
            request += juce::String::fromUTF8 (buffer, n);
        }
    }

    juce::StreamingSocket socket;
    bool listening = false;
    const juce::String document;
    const int delay;
    const bool announce;
    const juce::int64 total;
    std::atomic<int> requests { 0 }, answers { 0 };
    std::atomic<juce::int64> bodySent { 0 };
};

} // namespace localserver
