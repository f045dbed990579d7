#pragma once

#include "config/Options.h"
#include "config/SettingKeys.h"
#include "config/Settings.h"
#include "config/SettingsContent.h"
#include "platform/Exceptions.h"

#include <string>
#include <vector>

namespace vantrope {

// The settings file cannot be found or written; what() names the file or folder and the
// system's reason.
class SettingsError : public Exception
{
public:
    using Exception::Exception;
};

// The options of section Options as read: a missing or empty key counts as its default, and so
// does a value that cannot be read, which is also listed in problems.
struct LoadedOptions
{
    Options options;
    // options.allowFrom read, its host names resolved at the load.
    AllowList allowList;
    std::vector<OptionProblem> problems;
};

// The settings in section TCPINF of the file that settingsLocation() names. Nothing is cached:
// every load reads the file afresh, so an edit made meanwhile, by hand or by another instance,
// counts at once.
class SettingsStore
{
public:
    // The whole file, read once. Resolves no host name. Raises as load().
    SettingsContent loadAll() const;
    // Writes content's values of keys, each in its section, in one replacement of the file that
    // keeps every other line as it was; creates the user's settings folder when needed. Raises
    // SettingsError when the file cannot be written, which is then as it was.
    void save(const SettingsContent& content, SettingKeys keys) const;

    // A missing file, section or key reads as "??". Raises SettingsError when the file's place
    // cannot be told.
    Settings load() const;
    // Writes RemotoHost, RemotoPort, LocalPort, LocalDir in that order, creating the user's
    // settings folder when needed. Raises SettingsError when the file cannot be written.
    void save(const Settings& settings) const;

    // Section Options. Resolves the host names of AllowFrom, which may wait on the name service.
    // Raises SettingsError as load().
    LoadedOptions loadOptions() const;
    // Language of section Options alone, without the name lookups of loadOptions(): Auto for a
    // missing value and for one that cannot be read (loadOptions() lists that). Raises as load().
    Language loadLanguage() const;
    // Writes the five keys of section Options that the dialogs edit, leaving section TCPINF and
    // every other key (History and Language among them) as they are. A reserve of nullopt is
    // written as an empty value, which reads as the default. Raises SettingsError as save().
    void saveOptions(const Options& options) const;
    // Adds address to AllowFrom, keeping what the key held as it was written; nothing when an
    // entry of that text is there already. Returns the new AllowFrom. Raises as saveOptions().
    std::string allowSender(const std::string& address) const;
};

} // namespace vantrope
