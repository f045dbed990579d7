/*
 * Holds the table that ties a key's flag to its section, its name in the file and two functions:
 * one gives the member as file text, the other copies the member from one content to another.
 * Saving, comparing and merging settings loop over this table, so a new key needs a row here to
 * take part in them. Peers has no row, since it is a list, and is handled beside those loops.
 */
#include "config/SettingsFields.h"

namespace vantrope {

namespace {

std::string switchText(bool on)
{
    return on ? "1" : "0";
}

// Auto leaves the switch for the last return, so a value outside the three enumerators is written
// as "auto" too.
std::string languageText(Language language)
{
    switch (language) {
    case Language::Japanese:
        return "ja";
    case Language::English:
        return "en";
    case Language::Auto:
        break;
    }
    return "auto";
}

// A field of the content, its text and its copy, from the member it lives in.
#define VANTROPE_FIELD(KEY, SECTION, NAME, MEMBER, TEXT)                                           \
    SettingsField                                                                                  \
    {                                                                                              \
        SettingKey::KEY, SECTION, NAME,                                                            \
            [](const SettingsContent& c) -> std::string { return TEXT(c.MEMBER); },                \
            [](SettingsContent& to, const SettingsContent& from) { to.MEMBER = from.MEMBER; }      \
    }

// Gives the text members the same call shape as the converting functions, so that the macro can
// apply TEXT to either kind.
std::string asIs(const std::string& text)
{
    return text;
}

std::string reserveText(const std::optional<std::uint64_t>& reserve)
{
    // Empty reads as the default.
    return reserve ? std::to_string(*reserve) : "";
}

} // namespace

const std::vector<SettingsField>& settingsFields()
{
    // Built on the first call and shared by reference from then on. The loading code in
    // SettingsStore spells the key names itself, so a name changed here must change there too, or
    // a saved value is not found again.
    static const std::vector<SettingsField> fields = {
        VANTROPE_FIELD(RemoteHost, "TCPINF", "RemotoHost", settings.remoteHost, asIs),
        VANTROPE_FIELD(RemotePort, "TCPINF", "RemotoPort", settings.remotePort, asIs),
        VANTROPE_FIELD(LocalPort, "TCPINF", "LocalPort", settings.localPort, asIs),
        VANTROPE_FIELD(LocalDir, "TCPINF", "LocalDir", settings.localDir, asIs),
        VANTROPE_FIELD(AllowFrom, "Options", "AllowFrom", options.allowFrom, asIs),
        VANTROPE_FIELD(Collision, "Options", "Collision", options.collision, collisionText),
        VANTROPE_FIELD(ReserveMiB, "Options", "ReserveMiB", options.reserveMiB, reserveText),
        VANTROPE_FIELD(OpenFolder, "Options", "OpenFolder", options.openFolder, switchText),
        VANTROPE_FIELD(Autostart, "Options", "Autostart", options.autostart, switchText),
        VANTROPE_FIELD(History, "Options", "History", options.history, switchText),
        VANTROPE_FIELD(Language, "Options", "Language", options.language, languageText),
        VANTROPE_FIELD(PlainFromPaired, "Options", "PlainFromPaired", options.plainFromPaired,
                       switchText),
        VANTROPE_FIELD(RequirePairing, "Options", "RequirePairing", options.requirePairing,
                       switchText),
        VANTROPE_FIELD(Name, "Options", "Name", options.name, asIs),
        VANTROPE_FIELD(Announce, "Options", "Announce", options.announce, switchText),
    };
    return fields;
}

#undef VANTROPE_FIELD

} // namespace vantrope
