/*
 * Sorts a command's words into options, flags and operands in one left-to-right pass, checking
 * each dashed word against the names the caller declares. Names keep their leading dashes both in
 * those sets and as keys in the result, so lookups must include them.
 */
#include "cli/Arguments.h"

namespace vantrope::cli {

std::optional<std::string> Arguments::option(const std::string& name) const
{
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

std::optional<Arguments> parseArguments(const std::vector<std::string>& args,
                                        const std::set<std::string>& valueOptions,
                                        const std::set<std::string>& flagOptions,
                                        std::string& error)
{
    Arguments parsed;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (operandsOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.operands.push_back(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (flagOptions.count(arg)) {
            parsed.flags.insert(arg);
        } else if (auto eq = arg.find('=');
                   eq != std::string::npos && valueOptions.count(arg.substr(0, eq))) {
            // Splits at the first '=', so "--out=a=b" stores "a=b" under "--out"; a repeated
            // option keeps its last value.
            parsed.options[arg.substr(0, eq)] = arg.substr(eq + 1);
        } else if (valueOptions.count(arg)) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return std::nullopt;
            }
            // The next word is taken whatever it looks like, even "--", and skipped by the loop.
            parsed.options[arg] = args[++i];
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace vantrope::cli
