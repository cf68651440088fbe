// The plug-in's library as a Windows host uses it, without the framework's hosting (which keeps a
// library loaded once it has loaded it): loaded, entered (InitDll), asked for its factory, an
// instance made and released, left (ExitDll) and unloaded, twenty times in one process. A thread of
// the library's own that still ran at an unload would either hang it (a join under the loader lock)
// or crash the process when its code goes.

#include <gtest/gtest.h>

#include <windows.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ModuleCyclesTests
{
using EntryFunction = bool (*)();
using FactoryFunction = Steinberg::IPluginFactory* (*)();

// The library inside the bundle that VELMORA_WINDOWS_BUNDLE names (a Windows path).
std::wstring libraryPath()
{
    const char* bundle = std::getenv("VELMORA_WINDOWS_BUNDLE");
    if (bundle == nullptr)
        return {};
    const std::string path = std::string(bundle) + "\\Contents\\x86_64-win\\Velmora.vst3";
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// One life of the library: false, with the step that failed, when any step fails.
std::string liveOnce(const std::wstring& path)
{
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr)
        return "LoadLibraryW failed (" + std::to_string(GetLastError()) + ")";
    std::string failure;
    const auto initDll = reinterpret_cast<EntryFunction>(GetProcAddress(library, "InitDll"));
    const auto exitDll = reinterpret_cast<EntryFunction>(GetProcAddress(library, "ExitDll"));
    const auto getFactory = reinterpret_cast<FactoryFunction>(GetProcAddress(library, "GetPluginFactory"));
    if (initDll == nullptr || exitDll == nullptr || getFactory == nullptr)
        failure = "the library lacks InitDll, ExitDll or GetPluginFactory";
    else if (!initDll())
        failure = "InitDll failed";
    else
    {
        Steinberg::IPluginFactory* factory = getFactory();
        if (factory == nullptr)
            failure = "no factory";
        else
        {
            int instances = 0;
            for (Steinberg::int32 index = 0; index < factory->countClasses(); ++index)
            {
                Steinberg::PClassInfo info{};
                if (factory->getClassInfo(index, &info) != Steinberg::kResultOk ||
                    std::strcmp(info.category, kVstAudioEffectClass) != 0)
                    continue;
                void* object = nullptr;
                if (factory->createInstance(info.cid, Steinberg::Vst::IComponent_iid, &object) !=
                        Steinberg::kResultOk ||
                    object == nullptr)
                {
                    failure = "the factory made no instance";
                    break;
                }
                auto* component = static_cast<Steinberg::Vst::IComponent*>(object);
                if (component->initialize(nullptr) == Steinberg::kResultOk)
                    component->terminate();
                component->release();
                ++instances;
            }
            if (failure.empty() && instances == 0)
                failure = "the factory has no audio effect";
            factory->release();
        }
        if (!exitDll() && failure.empty())
            failure = "ExitDll failed";
    }
    if (FreeLibrary(library) == 0 && failure.empty())
        failure = "FreeLibrary failed";
    return failure;
}

TEST(ModuleCycles, TwentyLoadsAndUnloadsInOneProcessEndCleanly)
{
    const auto path = libraryPath();
    ASSERT_FALSE(path.empty()) << "VELMORA_WINDOWS_BUNDLE names no bundle";
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto failure = liveOnce(path);
        ASSERT_EQ(failure, "") << "cycle " << cycle;
        // Not a timed assertion of speed: a cycle that hangs is ended by the caller's time limit, and
        // this only names the slow one.
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds > 5.0)
            std::printf("cycle %d took %.1f s\n", cycle, seconds);
    }
}
} // namespace ModuleCyclesTests
