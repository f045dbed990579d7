#pragma once

#include <filesystem>

namespace vantrope::fuzz {

// A folder of this process's own, on tmpfs when the machine has one (the INI writer syncs every
// write), removed with everything in it when the process exits normally.
const std::filesystem::path& scratchDir();

} // namespace vantrope::fuzz
