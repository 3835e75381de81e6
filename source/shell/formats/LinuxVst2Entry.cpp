// The VST2 entry point on Linux: JUCE's own, renamed by the build, with two
// of the host's calls taken in hand before they reach JUCE's dispatcher.
//
// effClose runs while the calling thread is JUCE's message thread. On Linux
// JUCE's VST2 wrapper hands its message loop back and forth between the
// host's thread (while an editor is open, or while an opcode that needs the
// loop runs) and a thread of its own (the rest of the time). Its wrapper
// destructor takes a MessageManagerLock. A host that closes an instance after
// closing its editor (Audacity does, for the instance behind every effect
// dialog) therefore takes that lock across threads, and JUCE 7.0.5's
// cross-thread lock can signal an event on the waiting thread's stack after
// that thread has already returned: the host's stack is then written behind
// its back and it crashes later somewhere else, typically with a jump to a
// small address. Making the closing thread the message thread for the close,
// as JUCE itself does for its editor opcodes, takes the lock without any
// other thread.
//
// effSetSampleRate while the instance is resumed prepares it again at the new
// rate. JUCE only stores the rate and uses it at the next resume; Audacity
// resumes its instances at 44.1 kHz when it makes them and then sets the
// project's rate without another resume, so the strip would play a 48 kHz
// file with its 44.1 kHz filters.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
}

#include <atomic>
#include <map>
#include <mutex>

// JUCE's entry point, renamed when its wrapper is compiled for this target.
extern "C" Vst2::AEffect* trivantaJuceVSTPluginMain (Vst2::audioMasterCallback host);

namespace
{
    std::atomic<Vst2::AEffectDispatcherProc> juceDispatcher { nullptr };

    /** What the host last told each instance, as far as a restart needs it.
        Only the host's own (non-audio) calls touch it. */
    struct HostView
    {
        bool resumed = false;
        float sampleRate = 0.0f;
    };

    std::mutex viewsLock;
    std::map<Vst2::AEffect*, HostView> views;

    Vst2::t_fstPtrInt dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value, void* ptr, float opt)
    {
        const auto forward = juceDispatcher.load();

        if (opcode == Vst2::effClose)
        {
            {
                const std::lock_guard<std::mutex> lock (viewsLock);
                views.erase (effect);
            }

            // Kept until the instance is gone: the last instance shuts JUCE
            // down after the loop has handed the message thread back.
            const juce::ScopedJuceInitialiser_GUI keepJuce;
            const juce::SharedResourcePointer<juce::HostDrivenEventLoop> loopOnThisThread;
            return forward (effect, opcode, index, value, ptr, opt);
        }

        const auto result = forward (effect, opcode, index, value, ptr, opt);

        if (opcode == Vst2::effMainsChanged || opcode == Vst2::effSetSampleRate)
        {
            bool restart = false;

            {
                const std::lock_guard<std::mutex> lock (viewsLock);
                auto& view = views[effect];

                if (opcode == Vst2::effMainsChanged)
                {
                    view.resumed = value != 0;
                }
                else
                {
                    restart = view.resumed && opt != view.sampleRate;
                    view.sampleRate = opt;
                }
            }

            if (restart)
            {
                forward (effect, Vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
                forward (effect, Vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
            }
        }

        return result;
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
