/*
 * Checks the life cycle of the GUI services that plugin cores share through the process-wide
 * Singleton registry. One test drives the application object with and without a mouse manager, one
 * calls registerServices directly, and one creates and destroys whole cores to see the services
 * appear with the first and go with the last. The registry is shared state, so the fixture empties
 * it around each test. Identity is compared through shared pointers taken from the registry, which
 * keep an old service alive while its replacement is examined.
 */
#include "bv/plugin/PluginApplication.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/gui/base/View.h"
#include "bv/plugin/PluginServices.h"
#include "bv/plugin/parameter/ParameterDisplay.h"
#include "bv/plugin/parameter/ParameterInfo.h"
#include "bv/plugin/parameter/ParameterRange.h"
#include "bv/plugin/wrapper/BvPluginProcessor.h"

#include "bv/test/MessageLoop.h"
#include "bv/test/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace plugin_application_tests
{

namespace
{
using bv::core::concurrency::Singleton;
using bv::gui::base::BaseApplication;
using bv::gui::base::KeyboardManager;
using bv::gui::base::MouseManager;
using bv::plugin::PluginApplication;

class ServicesTest : public ::testing::Test
{
protected:
    // Clearing before as well as after keeps a service left by other code in this process from
    // passing for one registered by the test.
    void SetUp() override { Singleton::clearRegistry(); }
    void TearDown() override { Singleton::clearRegistry(); }
};

TEST_F(ServicesTest, TheApplicationAnswersNeutrallyAndHandsModalViewsToTheMouseManager)
{
    PluginApplication application;
    EXPECT_FALSE(application.handleKeyEvent({13, 0, false, false, false, false}));
    for (const bv::gui::base::CommandId id : {100000, 100003, -1, 42})
    {
        // The two answers differ: these ids, the negative one included, are reported as
        // performable, yet performing them returns false, so a caller can't read the first answer
        // as a promise that the command was handled.
        EXPECT_TRUE(application.canPerformCommand(id)) << id;
        EXPECT_FALSE(application.performCommand(id, 0, 7)) << id;
    }
    EXPECT_FALSE(application.menuQuery());
    application.menuNotification();

    bv::gui::base::View window, dialog, outside;
    window.addSubview(&dialog);
    window.addSubview(&outside);
    application.beginModal(&dialog); // no mouse manager yet: nothing to do
    Singleton::registerInstance<MouseManager>();
    const auto mouse = Singleton::get<MouseManager>();
    application.beginModal(&dialog);
    EXPECT_EQ(mouse->modalView(), &dialog);
    // outside is a sibling of dialog under the same window, not a view within it, so sharing a
    // parent with the modal view must not let it through.
    EXPECT_FALSE(mouse->isAllowedByModal(&outside));
    application.endModal();
    EXPECT_EQ(mouse->modalView(), nullptr);
}

// Someone else's application object, registered before the first core.
class OtherApplication : public PluginApplication
{
};

TEST_F(ServicesTest, RegistrationCreatesEachServiceOnceAndKeepsAnApplicationAlreadyThere)
{
    // The first type is the key and the second the class built. This has to come before
    // registerServices, which leaves an occupied BaseApplication entry as it finds it.
    Singleton::registerInstance<BaseApplication, OtherApplication>();
    const auto other = Singleton::get<BaseApplication>();

    bv::plugin::registerServices();
    const auto mouse = Singleton::get<MouseManager>();
    const auto keyboard = Singleton::get<KeyboardManager>();
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(Singleton::get<BaseApplication>(), other);

    bv::plugin::registerServices();
    EXPECT_EQ(Singleton::get<MouseManager>(), mouse);
    EXPECT_EQ(Singleton::get<KeyboardManager>(), keyboard);
    EXPECT_EQ(Singleton::get<BaseApplication>(), other);

    Singleton::clearRegistry();
    bv::plugin::registerServices();
    // OtherApplication derives from PluginApplication, so this cast alone would also succeed for
    // the earlier object; the cast after it rules that out.
    EXPECT_NE(std::dynamic_pointer_cast<PluginApplication>(Singleton::get<BaseApplication>()), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<OtherApplication>(Singleton::get<BaseApplication>()), nullptr);
}

using bv::plugin::parameter::ParameterDisplay;
using bv::plugin::parameter::ParameterKind;
using bv::plugin::parameter::ParameterRange;
using bv::plugin::wrapper::ParameterInfo;

// The parameter table holds the addresses of these three objects, so they live at namespace scope
// and outlast the cores built on it.
const ParameterInfo gainInfo{0, "gain", "Output"};
const ParameterRange gainRange{ParameterKind::MainGain, 0, -200.0, 12.0, 0.0, {}, {}};
const ParameterDisplay gainDisplay{{{-200.0, 1.0, 1, "dB"}}, "Output,,The output gain"};

const bv::plugin::wrapper::BvPluginProcessor::ParameterTable& serviceTestTable()
{
    static const bv::plugin::wrapper::BvPluginProcessor::ParameterTable table{
        {&gainInfo, &gainRange, &gainDisplay, nullptr}};
    return table;
}

const bv::plugin::audio::render::SupportedFormatMap& serviceTestFormats()
{
    using bv::plugin::audio::render::FormatType;
    using bv::plugin::audio::render::RenderFormat;
    static const bv::plugin::audio::render::SupportedFormatMap formats{
        {FormatType::ChannelBased, {RenderFormat::StereoVBAP}},
        {FormatType::Ambisonic, {}},
    };
    return formats;
}

class ServiceTestCore : public bv::plugin::wrapper::BvPluginProcessor
{
public:
    ServiceTestCore()
        : BvPluginProcessor("bv-services-test", bv::plugin::Architecture::VST3, bv::plugin::Host::Other,
                            &serviceTestFormats(), &serviceTestTable(), "1.0.0", {}, "velmora")
    {
    }

    void setState(const std::vector<uint8_t>&) override {}
};

TEST_F(ServicesTest, TwoCoresShareOneSetOfManagersAndTheLastOneClearsTheRegistry)
{
    // Declared ahead of the cores, so it is destroyed after them even when a failed assertion
    // leaves the test early.
    bv::test::TemporaryHome home{"services"};
    // A core left alive elsewhere would keep second from being the last one, and the registry
    // would then not be expected to empty below.
    ASSERT_EQ(bv::plugin::wrapper::BvPluginProcessor::getInstanceCount(), 0);

    auto first = std::make_unique<ServiceTestCore>();
    const auto mouse = Singleton::get<MouseManager>();
    const auto keyboard = Singleton::get<KeyboardManager>();
    const auto application = Singleton::get<BaseApplication, PluginApplication>();
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(application, nullptr);

    auto second = std::make_unique<ServiceTestCore>();
    EXPECT_EQ(Singleton::get<MouseManager>(), mouse);
    EXPECT_EQ(Singleton::get<KeyboardManager>(), keyboard);
    EXPECT_EQ(Singleton::get<BaseApplication>(), application);

    bv::gui::base::View modal;
    // The modal view marks this particular manager: it is still found on the old one after the
    // registry empties, and must be absent from the one the third core brings.
    application->beginModal(&modal);
    first.reset();
    EXPECT_EQ(Singleton::get<MouseManager>(), mouse) << "the second core still uses the managers";

    second.reset();
    EXPECT_EQ(Singleton::get<MouseManager>(), nullptr);
    EXPECT_EQ(Singleton::get<KeyboardManager>(), nullptr);
    EXPECT_EQ(Singleton::get<BaseApplication>(), nullptr);
    EXPECT_EQ(mouse->modalView(), &modal) << "a holder of the old manager keeps it alive";

    auto third = std::make_unique<ServiceTestCore>();
    const auto fresh = Singleton::get<MouseManager>();
    ASSERT_NE(fresh, nullptr);
    // mouse still owns the old manager, so its address can't have been reused and unequal pointers
    // do prove a new object.
    EXPECT_NE(fresh, mouse);
    EXPECT_EQ(fresh->modalView(), nullptr);
}
} // namespace
} // namespace plugin_application_tests
