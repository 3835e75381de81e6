// The VST2 entry point on Linux: JUCE's own, renamed by the build, with the
// host's effClose run while the calling thread is JUCE's message thread.
//
// Why: on Linux JUCE's VST2 wrapper hands its message loop back and forth
// between the host's thread (while an editor is open, or while an opcode that
// needs the loop runs) and a thread of its own (the rest of the time). Its
// wrapper destructor takes a MessageManagerLock. A host that closes an
// instance after closing its editor (Audacity does, for the instance behind
// every effect dialog) therefore takes that lock across threads, and JUCE
// 7.0.5's cross-thread lock can signal an event on the waiting thread's stack
// after that thread has already returned: the host's stack is then written
// behind its back and it crashes later somewhere else, typically with a jump
// to a small address. Making the closing thread the message thread for the
// close, as JUCE itself does for its editor opcodes, takes the lock without
// any other thread.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
}

#include <atomic>

// JUCE's entry point, renamed when its wrapper is compiled for this target.
extern "C" Vst2::AEffect* trivantaJuceVSTPluginMain (Vst2::audioMasterCallback host);

namespace
{
    std::atomic<Vst2::AEffectDispatcherProc> juceDispatcher { nullptr };

    Vst2::t_fstPtrInt dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value, void* ptr, float opt)
    {
        const auto forward = juceDispatcher.load();

        if (opcode != Vst2::effClose)
            return forward (effect, opcode, index, value, ptr, opt);

        // Kept until the instance is gone: the last instance shuts JUCE down
        // after the loop has handed the message thread back.
        const juce::ScopedJuceInitialiser_GUI keepJuce;
        const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loopOnThisThread;
        return forward (effect, opcode, index, value, ptr, opt);
    }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host)
{
    auto* effect = trivantaJuceVSTPluginMain (host);

    if (effect != nullptr)
    {
        juceDispatcher.store (effect->dispatcher);
        effect->dispatcher = dispatch;
    }

    return effect;
}
