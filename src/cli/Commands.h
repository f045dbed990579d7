#pragma once

#include <string>
#include <vector>

namespace vantrope::cli {

// Each returns the process exit status.
int runReceive(const std::vector<std::string>& args);
int runSend(const std::vector<std::string>& args);
int runHistory(const std::vector<std::string>& args);
int runIdentity(const std::vector<std::string>& args);
int runPair(const std::vector<std::string>& args);

extern const char* const kUsage;

} // namespace vantrope::cli
