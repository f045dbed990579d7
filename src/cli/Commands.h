#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantrope::cli {

// Each returns the process exit status.
int runReceive(const std::vector<std::string>& args);
int runSend(const std::vector<std::string>& args);
int runHistory(const std::vector<std::string>& args);
int runIdentity(const std::vector<std::string>& args);
int runPair(const std::vector<std::string>& args);
int runPeers(const std::vector<std::string>& args);
int runUnpair(const std::vector<std::string>& args);

extern const char* const kUsage;

struct PeerDirectory;
// Tells on stderr what the directory could not give: the saved peers, finding.
void reportDirectoryProblems(const std::string& command, const PeerDirectory& directory);
// The host and port that --to NAME means, or the exit status after saying why there is none.
std::variant<std::pair<std::string, std::string>, int> peerByName(const std::string& command,
                                                                  const std::string& name);
class Arguments;
// The peer that --host and --port, or --to NAME, give; otherwise the exit status after saying
// why: both ways at once, neither (needed says what is), or no operands where they must be.
std::variant<std::pair<std::string, std::string>, int> chosenPeer(const Arguments& parsed,
                                                                  const std::string& command,
                                                                  const std::string& needed,
                                                                  bool operandsGiven = true);

} // namespace vantrope::cli
