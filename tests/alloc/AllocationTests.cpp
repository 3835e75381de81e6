// Counts heap calls made on the audio thread. This executable replaces the
// C allocator (or, under AddressSanitizer, which owns malloc, the global
// operator new and delete) so that every allocation and release on the
// watched thread is seen; the other test executables keep the real ones.

#include "TestSignals.h"

#include "shell/ChannelStripAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <new>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>

namespace heapwatch
{
    std::atomic<bool> armed { false };
    pthread_t watchedThread {};
    std::atomic<int> calls { 0 };

    // Where the first call came from, for naming it.
    void* firstCallFrames[48] {};
    int firstCallDepth = 0;

    void note() noexcept
    {
        if (! armed.load (std::memory_order_relaxed) || ! pthread_equal (pthread_self(), watchedThread))
            return;

        if (calls.fetch_add (1) == 0)
            firstCallDepth = backtrace (firstCallFrames, 48);
    }

    void arm() noexcept
    {
        calls = 0;
        firstCallDepth = 0;
        watchedThread = pthread_self();
        armed = true;
    }

    void disarm() noexcept { armed = false; }

    /** The call stack of the first heap call, one demangled frame a line. */
    std::string firstCallStack()
    {
        std::string text;
        char** symbols = backtrace_symbols (firstCallFrames, firstCallDepth);

        for (int i = 0; i < firstCallDepth && symbols != nullptr; ++i)
        {
            std::string line (symbols[i]);
            const auto open = line.find ('('), plus = line.find ('+', open);

            if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
            {
                int status = 0;
                const auto mangled = line.substr (open + 1, plus - open - 1);

                if (char* name = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status))
                {
                    line = name;
                    std::free (name);
                }
            }
            else if (open != std::string::npos && plus == open + 1)
            {
                // Hidden symbols (our library's) are not exported: ask the
                // executable's symbol table.
                const auto offset = line.substr (plus + 1, line.find (')', plus) - plus - 1);
                const auto command = "addr2line -C -f -e '" + line.substr (0, open) + "' " + offset;

                if (FILE* pipe = popen (command.c_str(), "r"))
                {
                    char name[1024] {};
                    if (std::fgets (name, sizeof (name), pipe) != nullptr && name[0] != '?')
                        line = std::string (name, std::strcspn (name, "\n"));
                    pclose (pipe);
                }
            }

            text += "    " + line + "\n";
        }

        std::free (symbols);
        return text;
    }
} // namespace heapwatch

#if defined (__SANITIZE_ADDRESS__)

void* operator new (std::size_t size)
{
    heapwatch::note();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { heapwatch::note(); return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { heapwatch::note(); return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { if (p != nullptr) heapwatch::note(); std::free (p); }
void operator delete[] (void* p) noexcept { if (p != nullptr) heapwatch::note(); std::free (p); }
void operator delete (void* p, std::size_t) noexcept { if (p != nullptr) heapwatch::note(); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { if (p != nullptr) heapwatch::note(); std::free (p); }

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // operator new and delete of the C++ library come through here.
    void* malloc (std::size_t size) noexcept { heapwatch::note(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) noexcept { heapwatch::note(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size) noexcept { heapwatch::note(); return __libc_realloc (p, size); }
    void* memalign (std::size_t alignment, std::size_t size) noexcept { heapwatch::note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { heapwatch::note(); return __libc_memalign (alignment, size); }
    void free (void* p) noexcept { if (p != nullptr) heapwatch::note(); __libc_free (p); }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
    {
        heapwatch::note();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : ENOMEM;
    }
}

#endif

//==============================================================================
TEST (HeapWatch, SeesHeapCallsOnTheWatchedThreadOnly)
{
    heapwatch::arm();
    auto* p = new std::vector<float> (100);
    delete p;
    heapwatch::disarm();
    EXPECT_GE (heapwatch::calls.load(), 2);

    std::atomic<int> stage { 0 };
    std::thread other ([&stage]
    {
        while (stage.load() == 0)
            std::this_thread::yield();

        std::vector<float> v (100);
        stage = 2;
    });

    heapwatch::arm();
    stage = 1;
    while (stage.load() != 2)
        std::this_thread::yield();
    heapwatch::disarm();
    other.join();

    EXPECT_EQ (heapwatch::calls.load(), 0);
}

TEST (AudioThread, NoHeapCallsForAnyProgramOrderAnalogSettingLayoutOrBlockSize)
{
    // Announced 512; blocks from 1 to 4096 samples, so some are larger than
    // announced. Host automation arrives on the audio thread between blocks.
    using trivanta::ChannelStripAudioProcessor;
    const double rate = 48000.0;
    const int announced = 512;
    const int blockSizes[] { 0, 1, 2, 3, 17, 64, 500, 512, 513, 1024, 4096 };
    const int analogParameters[] { 9, 30, 59 };
    const int orderParameter = 61;

    // Automation: any parameter but the ones the loops set and the modules'
    // bypass switches (so every block is processed).
    const auto automated = [] (int index) { return index != 9 && index != 30 && index != 59 && index != 16 && index != 27 && index != 60; };
    std::mt19937 random (3);
    std::vector<std::pair<int, float>> automation (4096);
    for (auto& [index, value] : automation)
    {
        do index = (int) (random() % 61); while (! automated (index));
        value = (float) (random() % 1001) / 1000.0f;
    }
    size_t nextAutomation = 0;

    // Warms up backtrace(), which loads its unwinder on the first call.
    {
        void* frames[4];
        backtrace (frames, 4);
    }

    for (const int channels : { 1, 2 })
    {
        auto input = testsignals::noiseBuffer (channels, 4096, 0.5f);
        juce::AudioBuffer<float> buffer (channels, 4096);
        juce::MidiBuffer midi;

        for (int program = 0; program < 11; ++program)
        {
            for (const bool analog : { true, false })
            {
                ChannelStripAudioProcessor strip;
                strip.setPlayConfigDetails (channels, channels, rate, announced);
                strip.applyProgram (program);
                for (const int index : analogParameters)
                    strip.setParameterValue (index, analog ? 1.0f : 0.0f);
                // The plain forms (the tests' oracles) must not allocate
                // either: odd programs run them.
                strip.setPlainForm (program % 2 == 1);
                strip.prepareToPlay (rate, announced);
                auto& parameters = strip.getParameters();

                for (int order = 0; order < 6; ++order)
                {
                    for (const int n : blockSizes)
                    {
                        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, 0, n);
                        for (int c = 0; c < channels; ++c)
                            buffer.copyFrom (c, 0, input, c, 0, 4096);

                        const char* call = "processBlock";
                        heapwatch::arm();

                        parameters.getUnchecked (orderParameter)->setValue ((float) order / 5.0f);

                        for (int k = 0; k < 3; ++k)
                        {
                            const auto& [index, value] = automation[nextAutomation++ % automation.size()];
                            parameters.getUnchecked (index)->setValue (value);
                        }

                        strip.processBlock (block, midi);

                        if (heapwatch::calls.load() == 0)
                        {
                            call = "processBlockBypassed";
                            strip.processBlockBypassed (block, midi);
                        }

                        heapwatch::disarm();

                        // The strip really ran (the default settings change any signal).
                        if (n >= 64)
                        {
                            ASSERT_GT (testsignals::maxDifference (block, juce::AudioBuffer<float> (input.getArrayOfWritePointers(), channels, 0, n)), 0.0f)
                                << "program " << program << ", order " << order;
                        }

                        ASSERT_EQ (heapwatch::calls.load(), 0)
                            << "heap call around " << call << ": program " << program << ", order " << order
                            << ", analog " << (analog ? "on" : "off") << ", " << channels << " channel(s), "
                            << n << " samples; first call from:\n" << heapwatch::firstCallStack();
                    }
                }
            }
        }
    }
}
