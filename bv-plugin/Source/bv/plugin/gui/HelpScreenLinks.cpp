/*
 * Fills the link addresses from macros that the build can define beforehand; an empty support site
 * takes over the web site's address.
 */
#include "bv/plugin/gui/HelpScreenLinks.h"

#ifndef BV_HELP_WEB_SITE
#define BV_HELP_WEB_SITE ""
#endif
#ifndef BV_HELP_SUPPORT_SITE
#define BV_HELP_SUPPORT_SITE ""
#endif
#ifndef BV_HELP_FORUM
#define BV_HELP_FORUM ""
#endif

namespace bv::plugin::gui
{
HelpScreenLinks HelpScreenLinks::configured()
{
    HelpScreenLinks links{BV_HELP_WEB_SITE, BV_HELP_SUPPORT_SITE, BV_HELP_FORUM};
    if (links.supportSite.empty())
        links.supportSite = links.webSite;
    return links;
}
} // namespace bv::plugin::gui
