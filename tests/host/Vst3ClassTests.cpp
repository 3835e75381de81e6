// The VST3 factory of the built binary, read through the raw VST3 interfaces:
// the class identifiers must derive from the VST2 identity so that hosts can
// replace the VST2 build with the VST3 one in saved projects.

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
    using namespace Steinberg;

    std::string hex (const TUID id)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (int i = 0; i < 16; ++i)
        {
            out += digits[((unsigned char) id[i]) >> 4];
            out += digits[((unsigned char) id[i]) & 15];
        }
        return out;
    }

    struct Vst3Module
    {
        Vst3Module()
        {
            const std::string path = std::string (TRIVANTA_BUILT_VST3) + "/Contents/x86_64-linux/Trivanta.so";
            handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using EntryFn = bool (*) (void*);
            using FactoryFn = IPluginFactory* (*)();

            if (auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")))
                entered = entry (handle);

            if (auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory")))
                factory = getFactory();
        }

        ~Vst3Module()
        {
            if (factory != nullptr)
                factory->release();

            if (handle != nullptr)
            {
                using ExitFn = bool (*)();
                if (auto exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit")))
                    exit();
                dlclose (handle);
            }
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };
} // namespace

TEST (Vst3Factory, ClassesAndIdentifiers)
{
    Vst3Module module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo;
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Vantor");
    EXPECT_NE (factoryInfo.flags & PFactoryInfo::kUnicode, 0);

    // 'VST' or 'VSE', then 'Tvq1', then "trivanta" and a zero byte.
    const std::map<std::string, std::string> expected {
        { "Audio Module Class", "5653545476713174726976616E746100" },
        { "Component Controller Class", "5653455476713174726976616E746100" },
    };

    ASSERT_EQ (module.factory->countClasses(), 2);

    IPluginFactory2* factory2 = nullptr;
    const TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    ASSERT_EQ (module.factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);

        ASSERT_EQ (expected.count (info.category), 1u);
        EXPECT_EQ (hex (info.cid), expected.at (info.category));
        EXPECT_STREQ (info.name, "Trivanta");
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_STREQ (info.vendor, "Vantor");
        EXPECT_STREQ (info.version, "1.0.5");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, (int32) PClassInfo::kManyInstances);
    }

    factory2->release();
}
