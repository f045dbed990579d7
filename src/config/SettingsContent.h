#pragma once

#include "config/Options.h"
#include "config/SavedPeers.h"
#include "config/SettingKeys.h"
#include "config/Settings.h"

#include <vector>

namespace vantrope {

// The whole settings file as read at once: section TCPINF as text ("??" for a key the file
// lacks) and section Options typed.
struct SettingsContent
{
    Settings settings;
    Options options;
    // The values of Options that could not be read and so count as their defaults; AllowFrom
    // is not among them, as its host names are known only once resolved (readAllowList).
    std::vector<OptionProblem> problems;
    // Section Peers; an entry the file cannot give whole is left out.
    std::vector<SavedPeer> peers;

    bool operator==(const SettingsContent&) const = default;
};

// The keys whose values differ between before and after.
SettingKeys changedKeys(const SettingsContent& before, const SettingsContent& after);

// after's values of keys, over before's values of the others.
SettingsContent withKeys(const SettingsContent& before, const SettingsContent& after,
                         SettingKeys keys);

} // namespace vantrope
