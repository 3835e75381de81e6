// A Windows console host for the plug-in's Windows DLLs, run under wine by the
// Windows checks. It loads a DLL through JUCE's own hosting classes, as a
// Windows host would, and prints or writes what the checks compare.
//
//   trivanta-winhost info    PLUGIN                           what a host sees
//   trivanta-winhost version FILE                             the version resource
//   trivanta-winhost render  PLUGIN [JOB] --in F --out F      audio, planar floats
//   trivanta-winhost state   PLUGIN [JOB] --out F             saved state and parameter values
//   trivanta-winhost editor  PLUGIN                           opens the editor window, prints its size
//
// PLUGIN is a VST3 bundle (folder or module) or a VST2 DLL; JOB are the options
// of trivanta::hosting::HostJob (--channels, --rate, --block, --state-in,
// --program, --set INDEX=VALUE).

#include "HostJob.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace
{
    using namespace trivanta::hosting;

    constexpr double loadRate = 48000.0;
    constexpr int loadBlock = 512;

    int fail (const juce::String& message)
    {
        std::cerr << "trivanta-winhost: " << message << "\n";
        return 1;
    }

    int usage (const juce::String& message)
    {
        std::cerr << "trivanta-winhost: " << message << "\n"
                  << "usage: trivanta-winhost info|version|render|state FILE [options]\n";
        return 2;
    }

    /** JUCE 7.0.5's Windows VST3 host cannot open a bundle folder: it needs the
        module inside it. */
    juce::File vst3Module (const juce::File& bundle)
    {
        if (! bundle.isDirectory())
            return bundle;
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (PluginLoader& loader, const juce::File& file, juce::String& error)
    {
        if (file.hasFileExtension ("vst3"))
            return loader.loadVst3 (vst3Module (file), loadRate, loadBlock, error);
        return loader.loadVst2 (file, loadRate, loadBlock, error);
    }

#if JUCE_WINDOWS
    /** Prints the fixed file version and the string table of the first
        translation, as Windows' file properties show them. */
    int printVersionResource (const juce::File& file)
    {
        const auto path = file.getFullPathName().toWideCharPointer();
        DWORD handle = 0;
        const auto size = GetFileVersionInfoSizeW (path, &handle);
        if (size == 0)
            return fail ("no version resource in " + file.getFullPathName());

        juce::HeapBlock<char> data (size, true);
        if (! GetFileVersionInfoW (path, 0, size, data.get()))
            return fail ("cannot read the version resource of " + file.getFullPathName());

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (! VerQueryValueW (data.get(), L"\\", (void**) &fixed, &length) || fixed == nullptr)
            return fail ("no fixed file information");

        const auto version = [] (DWORD ms, DWORD ls)
        {
            return juce::String (HIWORD (ms)) + "." + juce::String (LOWORD (ms)) + "."
                   + juce::String (HIWORD (ls)) + "." + juce::String (LOWORD (ls));
        };
        std::cout << "file version: " << version (fixed->dwFileVersionMS, fixed->dwFileVersionLS) << "\n"
                  << "product version: " << version (fixed->dwProductVersionMS, fixed->dwProductVersionLS) << "\n";

        struct Translation
        {
            WORD language, codePage;
        };
        Translation* translations = nullptr;
        if (! VerQueryValueW (data.get(), L"\\VarFileInfo\\Translation", (void**) &translations, &length)
            || length < sizeof (Translation))
            return fail ("no translation table");

        wchar_t table[32];
        std::swprintf (table, 32, L"%04x%04x", translations->language, translations->codePage);
        std::cout << "translation: " << juce::String (table) << "\n";

        for (const auto* key : { L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion" })
        {
            const auto query = juce::String ("\\StringFileInfo\\") + juce::String (table) + "\\" + juce::String (key);
            wchar_t* value = nullptr;
            if (VerQueryValueW (data.get(), query.toWideCharPointer(), (void**) &value, &length) && value != nullptr)
                std::cout << juce::String (key) << ": " << juce::String (value) << "\n";
        }

        return 0;
    }
#else
    int printVersionResource (const juce::File&)
    {
        return fail ("version resources are read on Windows only");
    }
#endif

    /** Opens the plug-in's window on the desktop as a host would, lets it
        paint, and closes it again. Needs a display (xvfb-run under wine). */
    int showEditor (juce::AudioPluginInstance& plugin)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return fail ("the plug-in opened no editor");

        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        // Closed again before the window's version check (one second after
        // opening) would ask the maker's server: the checks stay offline.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);

        const bool shown = editor->isShowing();
        std::cout << "editor: " << editor->getWidth() << "x" << editor->getHeight() << (shown ? " shown" : " not shown") << "\n";

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return shown ? 0 : 1;
    }

    int run (const juce::StringArray& args)
    {
        if (args.size() < 2)
            return usage ("a command and a file are needed");

        const auto& command = args[0];
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (args[1]));

        if (command == "version")
            return printVersionResource (file);

        if (command != "info" && command != "render" && command != "state" && command != "editor")
            return usage ("unknown command '" + command + "'");

        HostJob job;
        juce::File in, out;
        int index = 2;

        while (index < args.size())
        {
            const auto error = job.parse (args, index);
            if (error.isNotEmpty())
                return usage (error);
            if (index >= args.size())
                break;

            const auto& option = args[index];
            if ((option == "--in" || option == "--out") && index + 1 < args.size())
            {
                (option == "--in" ? in : out) = juce::File::getCurrentWorkingDirectory().getChildFile (args[index + 1]);
                index += 2;
            }
            else
            {
                return usage ("unknown option '" + option + "'");
            }
        }

        PluginLoader loader;
        juce::String error;
        auto plugin = loadPlugin (loader, file, error);
        if (plugin == nullptr)
            return fail ("could not load " + file.getFullPathName() + ": " + error);

        if (command == "info")
        {
            for (const auto& line : describe (*plugin))
                std::cout << line << "\n";
            return 0;
        }

        if (command == "editor")
            return showEditor (*plugin);

        error = applyJob (*plugin, job);
        if (error.isNotEmpty())
            return fail (error);

        if (out == juce::File())
            return usage ("--out FILE is needed");

        if (command == "render")
        {
            juce::AudioBuffer<float> audio;
            if (! readPlanarFloats (in, job.numChannels, audio))
                return fail ("cannot read " + in.getFullPathName() + " as planar floats");

            renderInPlace (*plugin, job, audio);

            if (! writePlanarFloats (out, audio))
                return fail ("cannot write " + out.getFullPathName());
            return 0;
        }

        const auto state = saveState (*plugin);
        if (! out.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + out.getFullPathName());

        const auto params = stripParameters (*plugin);
        for (int i = 0; i < params.size(); ++i)
        {
            char line[48];
            std::snprintf (line, sizeof (line), "param %d %.9g", i, (double) params[i]->getValue());
            std::cout << line << "\n";
        }
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const int result = run (args);
    std::cout.flush();
    return result;
}
