// What hosts store to find the plug-in again: its VST3 classes, the identity the framework's hosts
// derive from them, and the parameters' ids that automation refers to. A change to any of these
// breaks every session saved with an earlier build, so the values are pinned here.
#include "EndToEndSupport.h"

#include "bv/host/HostedPlugin.h"

#include <dlfcn.h>

#include <cstring>
#include <iomanip>
#include <sstream>

namespace bv::host::test
{
// The module's factory as the VST3 binary interface lays it out (a COM-style table of virtual
// functions), declared here so that the test reads the bundle exactly as any host does. Outside an
// anonymous namespace: the compiler must not conclude that nothing implements the interface.
struct ClassInfo
{
    std::uint8_t cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct FactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    std::int32_t flags;
};

class PluginFactory
{
public:
    virtual std::int32_t queryInterface(const char* iid, void** object) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;
    virtual std::int32_t getFactoryInfo(FactoryInfo* info) = 0;
    virtual std::int32_t countClasses() = 0;
    virtual std::int32_t getClassInfo(std::int32_t index, ClassInfo* info) = 0;

protected:
    ~PluginFactory() = default;
};

} // namespace bv::host::test

namespace bv::host
{
namespace
{
using test::ClassInfo;
using test::FactoryInfo;
using test::PluginFactory;

struct ModuleClass
{
    std::string cid;
    std::string category;
    std::string name;
    std::int32_t cardinality;

    bool operator==(const ModuleClass& other) const
    {
        return cid == other.cid && category == other.category && name == other.name &&
               cardinality == other.cardinality;
    }
};

std::ostream& operator<<(std::ostream& out, const ModuleClass& entry)
{
    return out << "{" << entry.cid << ", " << entry.category << ", " << entry.name << ", " << entry.cardinality << "}";
}

std::string hex(const std::uint8_t* bytes, std::size_t count)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < count; ++i)
        text << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int(bytes[i]);
    return text.str();
}

// The bundle's shared object opened on its own, as a host opens it, and closed again.
class Module
{
public:
    Module()
        : handle(dlopen(test::velmoraBundle()
                            .getChildFile("Contents/x86_64-linux/Velmora.so")
                            .getFullPathName()
                            .toRawUTF8(),
                        RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        using Entry = bool (*)(void*);
        if (auto* entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry")))
            entered = entry(handle);
    }

    ~Module()
    {
        if (handle == nullptr)
            return;
        using Exit = bool (*)();
        if (auto* exit = reinterpret_cast<Exit>(dlsym(handle, "ModuleExit")); entered && exit != nullptr)
            exit();
        dlclose(handle);
    }

    void* symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }
    bool isOpen() const { return handle != nullptr && entered; }

private:
    void* handle;
    bool entered = false;
};

TEST(Identity, TheBundleOffersItsTwoClassesUnderTheirPinnedIds)
{
    Module module;
    ASSERT_TRUE(module.isOpen()) << dlerror();
    using GetFactory = PluginFactory* (*)();
    auto* getFactory = reinterpret_cast<GetFactory>(module.symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    // The module shows its three entry points and nothing of its own code.
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
    EXPECT_EQ(module.symbol("createPluginFilter"), nullptr);

    auto* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    FactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), 0);
    EXPECT_STREQ(info.vendor, "Brevant");
    // A host's plug-in browser shows where the maker is found.
    EXPECT_EQ(std::string(info.url, strnlen(info.url, sizeof info.url)), VELMORA_VENDOR_URL);
    EXPECT_EQ(std::string(info.email, strnlen(info.email, sizeof info.email)), VELMORA_VENDOR_EMAIL);
    EXPECT_NE(std::string(info.url), "");
    EXPECT_NE(std::string(info.email), "");

    std::vector<ModuleClass> classes;
    for (std::int32_t index = 0; index < factory->countClasses(); ++index)
    {
        ClassInfo entry{};
        ASSERT_EQ(factory->getClassInfo(index, &entry), 0);
        classes.push_back({hex(entry.cid, sizeof entry.cid), std::string(entry.category, strnlen(entry.category, 32)),
                           std::string(entry.name, strnlen(entry.name, 64)), entry.cardinality});
    }
    factory->release();

    // The processor's id ends in the maker's and the product's codes, BVnt and BVVe.
    const std::vector<ModuleClass> pinned{
        {"ABCDEF019182FAEB42566E7442565665", "Audio Module Class", "Velmora", 0x7fffffff},
        {"ABCDEF011234ABCD42566E7442565665", "Component Controller Class", "Velmora", 0x7fffffff},
    };
    EXPECT_EQ(classes, pinned);
}

TEST(Identity, TheFrameworksHostsKnowItByThePinnedIdentifier)
{
    // Two loads, as two sessions of a host make them, see the same plug-in.
    for (int load = 0; load < 2; ++load)
    {
        const auto hosted = HostedPlugin::load(test::velmoraBundle(), 48000.0, 512);
        const auto& description = hosted->getDescription();
        EXPECT_EQ(description.name, "Velmora");
        EXPECT_EQ(description.manufacturerName, "Brevant");
        EXPECT_EQ(description.version, "1.0.0");
        EXPECT_EQ(description.category, "Fx|Pitch Shift");
        EXPECT_FALSE(description.isInstrument);
        // Hashes of the processor's class id, normalised and as it stands.
        EXPECT_EQ(description.uniqueId, -1724528645);
        EXPECT_EQ(description.deprecatedUid, -262939085);
        // The framework's identifier string also hashes the bundle's path, which differs between
        // checkouts: only its format, name and class-id parts are the plug-in's own.
        const auto identifier = description.createIdentifierString();
        EXPECT_TRUE(identifier.startsWith("VST3-Velmora-")) << identifier;
        EXPECT_TRUE(identifier.endsWith("-9935c7fb")) << identifier;
    }
}
} // namespace
} // namespace bv::host
