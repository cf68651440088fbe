#pragma once

#include "bv/host/CommandLine.h"

#include <ostream>

namespace bv::host
{
// "velmora-host info": the plug-in's identity, buses, the output formats whose layouts it accepts,
// what its state says (mode and formats, when it has the product's state) and every parameter.
//
// Message thread.
class InfoCommand
{
public:
    // Throws HostError; answers the exit code.
    static int run(const InfoOptions& options, std::ostream& out);
};
} // namespace bv::host
