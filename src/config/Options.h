#pragma once

#include "platform/AllowList.h"
#include "transfer/Collision.h"
#include "transfer/ReserveSetting.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// The language of the window program: Auto follows the user's locale.
enum class Language {
    Auto,
    Japanese,
    English,
};

// The receiving options of section Options of the settings file. Each member's default is the
// value a missing key means.
struct Options
{
    // AllowFrom as written in the file; empty admits everyone. allowList() reads it.
    std::string allowFrom{};
    Collision collision = Collision::Replace;
    // ReserveMiB; nullopt: the default (512 MiB, or 5 % of the file system's size where that is
    // less); 0: no reserve.
    std::optional<std::uint64_t> reserveMiB{};
    bool openFolder = true;
    bool autostart = false;
    // History: whether transfers are recorded in the history. The dialogs leave the key as the
    // user wrote it.
    bool history = true;
    // Language; read once, at start-up. No dialog sets it, so saveOptions() leaves it as written.
    Language language = Language::Auto;
    // PlainFromPaired: plaintext from the address of a paired peer is received, for a machine
    // that also runs a Windows installation. No dialog sets it yet.
    bool plainFromPaired = false;
    // RequirePairing: only paired peers may send; every plaintext transfer is refused. No
    // dialog sets it yet.
    bool requirePairing = false;
    // Name: the display name this installation announces itself under; empty means the
    // machine's host name.
    std::string name{};
    // Announce: whether the window program announces itself on the network while it receives.
    bool announce = true;

    bool operator==(const Options&) const = default;
};

// A value of the file that could not be read, and so counts as its key's default: what to tell
// the user.
struct OptionProblem
{
    std::string key;
    std::string value;
    std::string allowed;

    bool operator==(const OptionProblem&) const = default;
};

// "KEY=VALUE: ALLOWED", as a line for the command line or a log.
std::string describeOptionProblem(const OptionProblem& problem);

// The allow list that options.allowFrom names, host names resolved now. Each entry that cannot
// be read is added to problems (key AllowFrom) and left out; the others still count.
AllowList readAllowList(const std::string& allowFrom, std::vector<OptionProblem>& problems,
                        const AllowList::Resolver& resolve = {});

// Readers of single values, as the file and the command line share them; nullopt for a value
// that is not allowed (see kAllowed...).
std::optional<bool> readSwitch(const std::string& text);
std::optional<Language> readLanguage(const std::string& text);

inline constexpr const char* kSwitchAllowed = "1 or 0";
inline constexpr const char* kLanguageAllowed = "ja, en or auto";

} // namespace vantrope
