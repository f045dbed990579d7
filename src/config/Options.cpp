/*
 * Turns setting texts into typed values. readSwitch and readLanguage return nothing for a text
 * they do not know, leaving the fallback to the caller, while readAllowList returns a list and
 * appends its problems.
 */
#include "config/Options.h"

namespace vantrope {

std::string describeOptionProblem(const OptionProblem& problem)
{
    return problem.key + "=" + problem.value + ": allowed is " + problem.allowed;
}

// Existing entries in problems are kept, so one vector can collect the problems of several
// settings.
AllowList readAllowList(const std::string& allowFrom, std::vector<OptionProblem>& problems,
                        const AllowList::Resolver& resolve)
{
    std::vector<AllowList::Problem> entries;
    AllowList list = AllowList::parse(allowFrom, entries, resolve);
    for (const AllowList::Problem& entry : entries) {
        problems.push_back(
            {"AllowFrom", entry.entry,
             "IPv4 or IPv6 addresses, CIDR ranges and host names, comma-separated (" + entry.why +
                 ")"});
    }
    return list;
}

// Only "1" and "0" count; "true" or an empty text gives nullopt.
std::optional<bool> readSwitch(const std::string& text)
{
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    return std::nullopt;
}

std::optional<Language> readLanguage(const std::string& text)
{
    if (text == "auto")
        return Language::Auto;
    if (text == "ja")
        return Language::Japanese;
    if (text == "en")
        return Language::English;
    return std::nullopt;
}

} // namespace vantrope
