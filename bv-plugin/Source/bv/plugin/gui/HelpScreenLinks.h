#pragma once

#include <string>

namespace bv::plugin::gui
{
// The addresses of the help screen that the build sets: the maker's web site (its root page is the
// first link, and the default of the manual and tutorials links), the site whose "/support/request"
// page takes support requests, and the community forum page. An empty one opens nothing.
struct HelpScreenLinks
{
    std::string webSite;
    std::string supportSite;
    std::string forum;

    // As the build was configured.
    static HelpScreenLinks configured();
};
} // namespace bv::plugin::gui
