#include "config/SettingsStore.h"

#include "config/SettingsLocation.h"
#include "platform/IniFile.h"

#include <exception>

namespace vantrope {

namespace {

constexpr const char* kSection = "TCPINF";
constexpr const char* kMissing = "??";
constexpr const char* kOptions = "Options";
// No value can hold a line end: the default that tells a missing key from every value.
constexpr const char* kAbsent = "\n";

IniFile openForWriting()
{
    const SettingsLocation location = settingsLocation();
    if (!location.portable)
        createSettingsFolder(location.path);
    return IniFile(location.path);
}

} // namespace

Settings SettingsStore::load() const
{
    try {
        const IniFile ini(settingsFilePath());
        return {.remoteHost = ini.readString(kSection, "RemotoHost", kMissing),
                .remotePort = ini.readString(kSection, "RemotoPort", kMissing),
                .localPort = ini.readString(kSection, "LocalPort", kMissing),
                .localDir = ini.readString(kSection, "LocalDir", kMissing)};
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SettingsStore::save(const Settings& settings) const
{
    try {
        IniFile ini = openForWriting();
        ini.writeString(kSection, "RemotoHost", settings.remoteHost);
        ini.writeString(kSection, "RemotoPort", settings.remotePort);
        ini.writeString(kSection, "LocalPort", settings.localPort);
        ini.writeString(kSection, "LocalDir", settings.localDir);
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

LoadedOptions SettingsStore::loadOptions() const
{
    LoadedOptions loaded;
    Options& options = loaded.options;
    try {
        const IniFile ini(settingsFilePath());
        // Reads one key: nullopt when missing or empty; a value that reader refuses is listed.
        auto read = [&](const char* key, auto reader, const char* allowed) {
            const std::string text = ini.readString(kOptions, key, kAbsent);
            decltype(reader(text)) value;
            if (text != kAbsent && !text.empty()) {
                value = reader(text);
                if (!value)
                    loaded.problems.push_back({key, text, allowed});
            }
            return value;
        };
        options.allowFrom = ini.readString(kOptions, "AllowFrom", "");
        loaded.allowList = readAllowList(options.allowFrom, loaded.problems);
        if (auto collision = read("Collision", readCollision, kCollisionAllowed))
            options.collision = *collision;
        options.reserveMiB = read("ReserveMiB", readReserveMiB, kReserveAllowed);
        if (auto open = read("OpenFolder", readSwitch, kSwitchAllowed))
            options.openFolder = *open;
        if (auto autostart = read("Autostart", readSwitch, kSwitchAllowed))
            options.autostart = *autostart;
        if (auto history = read("History", readSwitch, kSwitchAllowed))
            options.history = *history;
        if (auto language = read("Language", readLanguage, kLanguageAllowed))
            options.language = *language;
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
    return loaded;
}

Language SettingsStore::loadLanguage() const
{
    try {
        const IniFile ini(settingsFilePath());
        return readLanguage(ini.readString(kOptions, "Language", "")).value_or(Language::Auto);
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SettingsStore::saveOptions(const Options& options) const
{
    try {
        IniFile ini = openForWriting();
        ini.writeString(kOptions, "AllowFrom", options.allowFrom);
        ini.writeString(kOptions, "Collision", collisionText(options.collision));
        ini.writeString(kOptions, "ReserveMiB",
                        options.reserveMiB ? std::to_string(*options.reserveMiB) : "");
        ini.writeString(kOptions, "OpenFolder", options.openFolder ? "1" : "0");
        ini.writeString(kOptions, "Autostart", options.autostart ? "1" : "0");
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

std::string SettingsStore::allowSender(const std::string& address) const
{
    try {
        const std::string path = settingsFilePath();
        const std::string before = IniFile(path).readString(kOptions, "AllowFrom", "");
        const std::string after = AllowList::withEntry(before, address);
        if (after != before)
            openForWriting().writeString(kOptions, "AllowFrom", after);
        return after;
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

} // namespace vantrope
