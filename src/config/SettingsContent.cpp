#include "config/SettingsContent.h"

#include "config/SettingsFields.h"

#include <algorithm>
#include <optional>

namespace vantrope {

namespace {

std::optional<OptionProblem> problemOf(const SettingsContent& content, const char* name)
{
    const auto found = std::find_if(content.problems.begin(), content.problems.end(),
                                    [&](const OptionProblem& p) { return p.key == name; });
    if (found == content.problems.end())
        return std::nullopt;
    return *found;
}

} // namespace

SettingKeys changedKeys(const SettingsContent& before, const SettingsContent& after)
{
    SettingKeys changed;
    for (const SettingsField& field : settingsFields()) {
        // A value that cannot be read counts as the default either way, but what the user is
        // told about it changes.
        if (field.text(before) != field.text(after) ||
            problemOf(before, field.name) != problemOf(after, field.name))
            changed |= field.key;
    }
    // A list, not one key: it is no field.
    if (before.peers != after.peers)
        changed |= SettingKey::Peers;
    return changed;
}

SettingsContent withKeys(const SettingsContent& before, const SettingsContent& after,
                         SettingKeys keys)
{
    SettingsContent result = before;
    result.problems.clear();
    for (const SettingsField& field : settingsFields()) {
        const SettingsContent& source = keys.has(field.key) ? after : before;
        if (keys.has(field.key))
            field.copy(result, after);
        if (std::optional<OptionProblem> problem = problemOf(source, field.name))
            result.problems.push_back(*problem);
    }
    if (keys.has(SettingKey::Peers))
        result.peers = after.peers;
    return result;
}

} // namespace vantrope
