/*
 * Reads and writes the settings through IniFile, looking up the file's place anew for each
 * operation. loadAll() fills the text section, the typed options and the peers from one read;
 * load() and loadOptions() pass on parts of that. Writing goes through save() with a set of keys,
 * which the two narrower saves call with a fixed set. loadLanguage() and allowSender() go to the
 * file themselves, for one key each. Standard exceptions from the file work leave as SettingsError
 * with their text kept.
 */
#include "config/SettingsStore.h"

#include "config/SavedPeers.h"
#include "config/SettingsFields.h"
#include "config/SettingsLocation.h"
#include "platform/IniFile.h"

#include <exception>
#include <optional>

namespace vantrope {

namespace {

constexpr const char* kSection = "TCPINF";
constexpr const char* kMissing = "??";
constexpr const char* kOptions = "Options";

// One lookup gives both the path and the portable flag, so the two describe the same file. Folders
// are made only for the user's own file; the one beside the executable has its folder already.
IniFile openForWriting()
{
    const SettingsLocation location = settingsLocation();
    if (!location.portable)
        createSettingsFolder(location.path);
    return IniFile(location.path);
}

// Section Options as read: a missing or empty key counts as its default; a value that reader
// refuses does too, and is listed.
void readOptions(const IniContent& ini, SettingsContent& content)
{
    Options& options = content.options;
    auto read = [&](const char* key, auto reader, const char* allowed) {
        const std::optional<std::string> text = ini.value(kOptions, key);
        // Has the reader's own result type, an optional, and starts empty. It stays empty for a
        // missing, blank or refused value, and the callers below then keep the default; only the
        // refused value is also listed.
        decltype(reader(std::string())) value;
        if (text && !text->empty()) {
            value = reader(*text);
            if (!value)
                content.problems.push_back({key, *text, allowed});
        }
        return value;
    };
    options.allowFrom = ini.value(kOptions, "AllowFrom", "");
    if (auto collision = read("Collision", readCollision, kCollisionAllowed))
        options.collision = *collision;
    // Assigned without a test, unlike the options around it: the member is itself optional, and
    // nullopt there stands for the default.
    options.reserveMiB = read("ReserveMiB", readReserveMiB, kReserveAllowed);
    if (auto open = read("OpenFolder", readSwitch, kSwitchAllowed))
        options.openFolder = *open;
    if (auto autostart = read("Autostart", readSwitch, kSwitchAllowed))
        options.autostart = *autostart;
    if (auto history = read("History", readSwitch, kSwitchAllowed))
        options.history = *history;
    if (auto language = read("Language", readLanguage, kLanguageAllowed))
        options.language = *language;
    if (auto plain = read("PlainFromPaired", readSwitch, kSwitchAllowed))
        options.plainFromPaired = *plain;
    if (auto paired = read("RequirePairing", readSwitch, kSwitchAllowed))
        options.requirePairing = *paired;
    options.name = ini.value(kOptions, "Name", "");
    if (auto announce = read("Announce", readSwitch, kSwitchAllowed))
        options.announce = *announce;
}

} // namespace

SettingsContent SettingsStore::loadAll() const
{
    try {
        const IniContent ini = IniFile(settingsFilePath()).read();
        SettingsContent content;
        content.settings = {.remoteHost = ini.value(kSection, "RemotoHost", kMissing),
                            .remotePort = ini.value(kSection, "RemotoPort", kMissing),
                            .localPort = ini.value(kSection, "LocalPort", kMissing),
                            .localDir = ini.value(kSection, "LocalDir", kMissing)};
        readOptions(ini, content);
        content.peers = readSavedPeers(ini);
        return content;
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SettingsStore::save(const SettingsContent& content, SettingKeys keys) const
{
    std::vector<IniEntry> entries;
    for (const SettingsField& field : settingsFields())
        if (keys.has(field.key))
            entries.push_back({field.section, field.name, field.text(content)});
    try {
        IniFile file = openForWriting();
        // Peers are no row of the field table. Their entries are worked out from the file's
        // present content together with the new list, so the file is read first, and they then
        // join the same write. With LocalPort and Peers as keys, entries holds one TCPINF entry
        // followed by those of the peers.
        if (keys.has(SettingKey::Peers)) {
            const std::vector<IniEntry> peers = savedPeerEntries(file.read(), content.peers);
            entries.insert(entries.end(), peers.begin(), peers.end());
        }
        file.writeStrings(entries);
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

Settings SettingsStore::load() const
{
    return loadAll().settings;
}

void SettingsStore::save(const Settings& settings) const
{
    // The blank options and peers do not reach the file, since kConnectionKeys names just the four
    // TCPINF keys.
    save(SettingsContent{.settings = settings, .options = {}, .problems = {}, .peers = {}},
         kConnectionKeys);
}

LoadedOptions SettingsStore::loadOptions() const
{
    const SettingsContent content = loadAll();
    LoadedOptions loaded{.options = content.options, .allowList = {}, .problems = {}};
    // Problems of the allow list come first in the result, then those that loadAll() found in the
    // other options.
    loaded.allowList = readAllowList(content.options.allowFrom, loaded.problems);
    loaded.problems.insert(loaded.problems.end(), content.problems.begin(), content.problems.end());
    return loaded;
}

Language SettingsStore::loadLanguage() const
{
    try {
        const IniContent ini = IniFile(settingsFilePath()).read();
        return readLanguage(ini.value(kOptions, "Language", "")).value_or(Language::Auto);
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SettingsStore::saveOptions(const Options& options) const
{
    save(SettingsContent{.settings = {}, .options = options, .problems = {}, .peers = {}},
         kReceiveOptionKeys);
}

std::string SettingsStore::allowSender(const std::string& address) const
{
    try {
        const std::string path = settingsFilePath();
        const std::string before = IniFile(path).read().value(kOptions, "AllowFrom", "");
        const std::string after = AllowList::withEntry(before, address);
        // An address already listed leaves the text equal, so neither the file nor its folder is
        // touched.
        if (after != before)
            openForWriting().writeString(kOptions, "AllowFrom", after);
        return after;
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

} // namespace vantrope
