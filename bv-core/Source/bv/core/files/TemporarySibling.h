#pragma once

#include <chrono>
#include <string>

namespace bv::core::files
{
// The hidden file beside a target that an atomic save writes first and then renames over the
// target: "." + the target's name + "." + the writer's process id + "-" + a number unique in that
// process + ".tmp". The leading dot keeps it out of listings that skip hidden entries, and the
// extension out of every "*.<ext>" listing.
//
// Threads: any; the names come from an atomic counter, the file system does the rest.
std::string temporarySiblingName(const std::string& target);

// A temporary file of a save that crashed stays behind: one whose writer no longer runs, or that is
// older than this, is no save in progress any more.
constexpr std::chrono::minutes staleTemporaryAge{60};

// Removes the stale temporary files of atomic saves from the folder (not from its subfolders); the
// files of saves that may still be running, and every other file, stay.
void removeStaleTemporarySiblings(const std::string& folder);
} // namespace bv::core::files
