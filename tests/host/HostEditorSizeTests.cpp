#include "HostFixture.h"

#include <dlfcn.h>

using namespace hosttest;

// Registered before main runs the tests.
[[maybe_unused]] static auto& builtPlugins = BuiltPlugins::get();

namespace
{
    /** Xlib ends the process on any protocol error unless the program sets a
        handler, as JUCE's own applications and every host do. Without a window
        manager (Xvfb) JUCE asks for properties whose names do not exist yet. */
    void toleratesXErrors()
    {
        using Handler = int (*) (void*, void*);
        static void* const x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return;
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
    }

    /** The host's window for the plug-in's view, on screen as a host shows it
        (JUCE's host asks the view only once it has a window). */
    struct OpenWindow
    {
        explicit OpenWindow (juce::AudioPluginInstance& plugin)
        {
            toleratesXErrors();
            editor.reset (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                return;
            editor->addToDesktop (0);
            editor->setVisible (true);
            settle();
        }

        ~OpenWindow()
        {
            if (editor != nullptr)
            {
                editor->processor.editorBeingDeleted (editor.get());
                editor.reset();
            }
            settle();
        }

        /** The host resizes its window; the view answers with the size it takes. */
        juce::Rectangle<int> resizeTo (int width, int height)
        {
            editor->setSize (width, height);
            settle();
            return { editor->getWidth(), editor->getHeight() };
        }

        static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
} // namespace

TEST (HostEditorSize, Vst3ViewTakesSizesInItsProportionsWithinThreeQuartersToTwice)
{
    auto plugin = BuiltPlugins::get().load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    OpenWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.resizeTo (940, 565), juce::Rectangle<int> (940, 565));

    // The host's request -> the size the view's size check and onSize settle on.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] {
        { { 1410, 848 }, { 1410, 848 } },
        { { 1880, 1130 }, { 1880, 1130 } },
        { { 3000, 1800 }, { 1880, 1130 } },   // beyond twice
        { { 1410, 565 }, { 940, 565 } },      // too wide: fits the height
        { { 940, 1130 }, { 940, 565 } },      // too tall: fits the width
        { { 705, 424 }, { 706, 424 } },       // three quarters (JUCE rounds the width up)
        { { 200, 100 }, { 706, 424 } },
    };
    for (const auto& [request, expected] : cases)
        EXPECT_EQ (window.resizeTo (request.getWidth(), request.getHeight()), expected) << request.toString();

    // A new window, of another instance too, opens at the size the host gave last.
    window.resizeTo (1410, 848);
    {
        auto second = BuiltPlugins::get().load (Format::vst3);
        ASSERT_NE (second, nullptr);
        OpenWindow another (*second);
        ASSERT_NE (another.editor, nullptr);
        EXPECT_EQ (another.editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (1410, 848));
    }
    window.resizeTo (940, 565);
}
