#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrope::cli {

// "--name value" options, "--flag" switches and plain operands, as a command declares them.
struct Arguments
{
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
    std::vector<std::string> operands;

    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

// nullopt and a message in error when an argument is unknown or an option lacks its value.
std::optional<Arguments> parseArguments(const std::vector<std::string>& args,
                                        const std::set<std::string>& valueOptions,
                                        const std::set<std::string>& flagOptions,
                                        std::string& error);

} // namespace vantrope::cli
