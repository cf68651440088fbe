#include "bv/plugin/PluginServices.h"

#include "bv/core/concurrency/Singleton.h"
#include "bv/gui/base/BaseApplication.h"
#include "bv/gui/base/KeyboardManager.h"
#include "bv/gui/base/MouseManager.h"
#include "bv/plugin/PluginApplication.h"

namespace bv::plugin
{
void registerServices()
{
    using core::concurrency::Singleton;
    // Each is created only when its key is free: later cores share the first core's objects, and an
    // application object registered by someone else before stays.
    Singleton::registerInstance<gui::base::MouseManager>();
    Singleton::registerInstance<gui::base::KeyboardManager>();
    Singleton::registerInstance<gui::base::BaseApplication, PluginApplication>();
}
} // namespace bv::plugin
