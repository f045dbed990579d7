#pragma once

#include "config/SettingsContent.h"

#include <string>
#include <vector>

namespace vantrope {

// One key of the settings file: where it stands, its value in the file's words, and how it is
// carried from one content to another. In the file's order.
struct SettingsField
{
    SettingKey key;
    const char* section;
    const char* name;
    std::string (*text)(const SettingsContent& content);
    void (*copy)(SettingsContent& to, const SettingsContent& from);
};

const std::vector<SettingsField>& settingsFields();

} // namespace vantrope
