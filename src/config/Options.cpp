#include "config/Options.h"

namespace vantrope {

namespace {

// A petabyte: more than any save folder's disk, and far from overflowing as bytes.
constexpr std::uint64_t kMaxReserveMiB = 1ull << 30;

} // namespace

std::string describeOptionProblem(const OptionProblem& problem)
{
    return problem.key + "=" + problem.value + ": allowed is " + problem.allowed;
}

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

std::optional<Collision> readCollision(const std::string& text)
{
    if (text == "replace")
        return Collision::Replace;
    if (text == "keep")
        return Collision::Keep;
    return std::nullopt;
}

std::optional<std::uint64_t> readReserveMiB(const std::string& text)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::uint64_t value = std::stoull(text);
    if (value > kMaxReserveMiB)
        return std::nullopt;
    return value;
}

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

std::string collisionText(Collision collision)
{
    return collision == Collision::Keep ? "keep" : "replace";
}

} // namespace vantrope
