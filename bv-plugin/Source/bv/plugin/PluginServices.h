#pragma once

namespace bv::plugin
{
// Makes sure the per-process managers that the editor reaches through the singleton registry exist
// (each is created only when the registry has none under its key). Every processor core calls it at
// the end of its construction; the registry is cleared when the last core goes. Message thread.
void registerServices();
} // namespace bv::plugin
