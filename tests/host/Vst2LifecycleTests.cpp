#include "HostFixture.h"

#include <dlfcn.h>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
}

// The built VST2 driven through its raw entry point and dispatcher, in the
// order an audio editor uses it: one instance that stays loaded for the
// effect's menu entry, and beside it an instance per effect dialog that opens
// its editor, is idled from the host's GUI thread, plays, closes its editor
// and is closed again, over and over.

namespace
{
    using Entry = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

    Vst2::t_fstPtrInt hostCallback (Vst2::AEffect*, int opcode, int, Vst2::t_fstPtrInt, void*, float)
    {
        return opcode == Vst2::audioMasterVersion ? 2400 : 0;
    }

    struct Library
    {
        Library() : handle (dlopen (TRIVANTA_BUILT_VST2, RTLD_NOW | RTLD_LOCAL)) {}
        ~Library()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        Vst2::AEffect* create() const
        {
            auto entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain"));
            return entry != nullptr ? entry (reinterpret_cast<Vst2::audioMasterCallback> (hostCallback)) : nullptr;
        }

        void* const handle;
    };

    Vst2::t_fstPtrInt call (Vst2::AEffect* effect, int opcode, int index = 0, Vst2::t_fstPtrInt value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void toleratesXErrors()
    {
        using Handler = int (*) (void*, void*);
        static void* const x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 != nullptr)
            if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }
} // namespace

TEST (Vst2Lifecycle, DialogInstancesComeAndGoBesideOneThatStays)
{
    toleratesXErrors();
    Library library;
    ASSERT_NE (library.handle, nullptr) << dlerror();

    auto* resident = library.create();
    ASSERT_NE (resident, nullptr);
    call (resident, Vst2::effOpen);

    // The host's window that holds the plug-in's editor.
    juce::Component parent;
    parent.setSize (1000, 600);
    parent.addToDesktop (0);
    parent.setVisible (true);

    constexpr int block = 256;
    std::vector<float> left (block, 0.1f), right (block, -0.1f);
    float* channels[] { left.data(), right.data() };

    for (int round = 0; round < 40; ++round)
    {
        auto* dialog = library.create();
        ASSERT_NE (dialog, nullptr);
        call (dialog, Vst2::effOpen);
        call (dialog, Vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call (dialog, Vst2::effSetBlockSize, 0, block);
        call (dialog, Vst2::effMainsChanged, 0, 1);

        void* rect = nullptr;
        call (dialog, Vst2::effEditGetRect, 0, 0, &rect);
        call (dialog, Vst2::effEditOpen, 0, 0, parent.getWindowHandle());

        for (int tick = 0; tick < 3; ++tick)
        {
            call (dialog, Vst2::effSetProgram, 0, (round + tick) % 11);
            call (dialog, Vst2::effEditIdle);
            dialog->processReplacing (dialog, channels, channels, block);
        }

        call (dialog, Vst2::effEditClose);
        call (dialog, Vst2::effMainsChanged, 0, 0);
        call (dialog, Vst2::effClose);

        EXPECT_TRUE (std::isfinite (left[0]) && std::isfinite (right[0]));
    }

    call (resident, Vst2::effClose);
}
