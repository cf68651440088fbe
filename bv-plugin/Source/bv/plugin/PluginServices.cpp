#include "bv/plugin/PluginServices.h"

namespace bv::plugin
{
void registerServices()
{
    // The view toolkit's mouse manager and keyboard manager and the plug-in application object are
    // registered here, in that order, once the toolkit provides them; until then a plug-in has no
    // per-process manager of its own.
}
} // namespace bv::plugin
