#pragma once

#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace hosttest
{

enum class Format
{
    vst2,
    vst3,
    lv2
};

inline const char* formatName (Format f) { return f == Format::vst2 ? "VST2" : f == Format::vst3 ? "VST3" : "LV2"; }

/** Gives JUCE's LV2 host a HOME whose ~/.lv2 holds the freshly built bundle
    (JUCE's LV2 host ignores LV2_PATH), and loads the built binaries. Set up
    once for the run and torn down before JUCE shuts down. */
class BuiltPlugins : public testing::Environment
{
public:
    static BuiltPlugins& get()
    {
        static auto* instance = static_cast<BuiltPlugins*> (testing::AddGlobalTestEnvironment (new BuiltPlugins()));
        return *instance;
    }

    void SetUp() override
    {
        home = juce::File::createTempFile ("trivanta-host-home");
        const auto lv2Folder = home.getChildFile (".lv2");
        lv2Folder.createDirectory();
        juce::File (TRIVANTA_BUILT_LV2).createSymbolicLink (lv2Folder.getChildFile ("Trivanta.lv2"), true);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        loader = std::make_unique<trivanta::hosting::PluginLoader>();
    }

    void TearDown() override
    {
        loader.reset();
        home.deleteRecursively (false);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format == Format::vst2   ? loader->loadVst2 (juce::File (TRIVANTA_BUILT_VST2), sampleRate, blockSize, error)
                        : format == Format::vst3 ? loader->loadVst3 (juce::File (TRIVANTA_BUILT_VST3), sampleRate, blockSize, error)
                                                 : loader->loadLv2 (trivanta::hosting::lv2Uri, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

private:
    BuiltPlugins() = default;

    juce::File home;
    std::unique_ptr<trivanta::hosting::PluginLoader> loader;
};

/** Parameterised over the formats every host-level test runs in. */
class HostTest : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        return BuiltPlugins::get().load (GetParam(), sampleRate, blockSize);
    }
};

inline std::string formatTestName (const testing::TestParamInfo<Format>& info) { return formatName (info.param); }

} // namespace hosttest
