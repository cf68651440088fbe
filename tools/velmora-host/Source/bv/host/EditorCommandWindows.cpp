#include "bv/host/EditorCommand.h"

#include "bv/host/HostError.h"

namespace bv::host
{
// The editor command drives the X display (windows, screenshots, the pointer), which Windows has not.
int EditorCommand::run(const EditorOptions&, std::ostream&)
{
    throw HostError::failure("the editor command runs on Linux only (it drives the editor on the X display)");
}
} // namespace bv::host
