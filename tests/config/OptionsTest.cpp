/*
 * Checks how the settings file's options are read, reported and saved, and how the desktop
 * autostart entry is written and recognised. The fixture gives out an executable path inside a
 * temporary folder, so the store looks for its file there, and points XDG_CONFIG_HOME at the same
 * folder, so the autostart entry lands there too. Tests write the file as text and load it through
 * a new SettingsStore for each call, so what they see comes from the file. The autostart tests
 * read the entry back through launcherArgument, a small parser of their own.
 */
#include "config/Options.h"

#include "config/Autostart.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// A portable settings file beside a made-up executable, and a config folder of the test's own.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the folder is made. No program exists at the path given out, as the tests need just
        // the place beside it.
        fs::create_directories(dir_ / "bin");
        setExecutablePathOverride((dir_ / "bin" / "vantrope").string());
    }
    // The override outlives the fixture object, so without this a later test would still get a
    // path inside this test's folder.
    void TearDown() override { setExecutablePathOverride(std::nullopt); }

    // Must stay the first member: the paths below and the environment value are built from it, and
    // members are initialised in the order they are declared.
    TempDir dir_;
    fs::path ini_ = dir_ / "bin" / "vantrope.ini";
    fs::path config_ = dir_ / "config";
    ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", config_.string()};
};

TEST_F(OptionsTest, MissingOrEmptyKeysMeanTheirDefaults)
{
    // The fields not named here, history and language, take the defaults the struct itself gives
    // them.
    const Options defaults{.allowFrom = "",
                           .collision = Collision::Replace,
                           .reserveMiB = std::nullopt,
                           .openFolder = true,
                           .autostart = false};
    // No file at all, a file without the section, a section with empty values.
    LoadedOptions loaded = SettingsStore().loadOptions();
    EXPECT_EQ(loaded.options, defaults);
    EXPECT_TRUE(loaded.problems.empty());
    // Loading must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(ini_));
    writeFile(ini_, "[TCPINF]\nLocalPort=50000\n");
    EXPECT_EQ(SettingsStore().loadOptions().options, defaults);
    writeFile(ini_, "[Options]\nAllowFrom=\nCollision=\nReserveMiB=\nOpenFolder=\nAutostart=\n");
    loaded = SettingsStore().loadOptions();
    EXPECT_EQ(loaded.options, defaults);
    EXPECT_TRUE(loaded.problems.empty());
}

TEST_F(OptionsTest, ValuesAreRead)
{
    // The section and the first key are in lower case and have spaces around the equals sign, so
    // names match whatever their case and the ends of a value are trimmed. The space inside the
    // list stays. A reserve of 0 is a value of its own, not the same as an unset one.
    writeFile(ini_, "[TCPINF]\nLocalPort=50000\n[options]\nallowfrom = 10.0.0.0/8, localhost\n"
                    "Collision=keep\nReserveMiB=0\nOpenFolder=0\nAutostart=1\nHistory=0\n"
                    "Language=en\n");
    const LoadedOptions loaded = SettingsStore().loadOptions();
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_EQ(loaded.options, (Options{.allowFrom = "10.0.0.0/8, localhost",
                                       .collision = Collision::Keep,
                                       .reserveMiB = 0,
                                       .openFolder = false,
                                       .autostart = true,
                                       .history = false,
                                       .language = Language::English}));
    writeFile(ini_, "[Options]\nReserveMiB=2048\n");
    EXPECT_EQ(SettingsStore().loadOptions().options.reserveMiB, 2048u);
}

TEST_F(OptionsTest, AValueThatCannotBeReadIsReportedAndItsDefaultUsed)
{
    // Each key has a value that cannot be used as it stands; AllowFrom alone is half good, with
    // one valid entry and one range whose prefix is too long.
    writeFile(ini_, "[Options]\nCollision=Keep both\nReserveMiB=-5\nOpenFolder=yes\n"
                    "Autostart=2\nAllowFrom=127.0.0.2, 10.0.0.0/99\nHistory=off\n"
                    "Language=Japanese\n");
    const LoadedOptions loaded = SettingsStore().loadOptions();
    // The text of AllowFrom is kept whole, bad entry included, while the other keys fall back to
    // their defaults.
    EXPECT_EQ(loaded.options, Options{.allowFrom = "127.0.0.2, 10.0.0.0/99"});
    EXPECT_TRUE(loaded.allowList.admits(PeerAddress::fromIpv4(0x0200007F)));
    EXPECT_FALSE(loaded.allowList.admits(PeerAddress::fromIpv4(0x0100000A)));
    // The order counts, as whole vectors are compared: AllowFrom comes first although the file has
    // it fifth.
    const std::vector<OptionProblem> expected = {
        {"AllowFrom", "10.0.0.0/99",
         "IPv4 or IPv6 addresses, CIDR ranges and host names, comma-separated (the prefix "
         "length must be a number from 0 to 32)"},
        {"Collision", "Keep both", "replace or keep"},
        {"ReserveMiB", "-5", "a whole number of MiB from 0 (no reserve) to 1073741824"},
        {"OpenFolder", "yes", "1 or 0"},
        {"Autostart", "2", "1 or 0"},
        {"History", "off", "1 or 0"},
        {"Language", "Japanese", "ja, en or auto"},
    };
    EXPECT_EQ(loaded.problems, expected);
    EXPECT_EQ(describeOptionProblem(loaded.problems[1]),
              "Collision=Keep both: allowed is replace or keep");
    // One above the limit, a number too large for 32 bits, a fraction, a unit and a hexadecimal
    // number are each refused as a whole, not read up to the first odd character. The limit
    // itself, 1073741824, is still accepted.
    for (const char* reserve : {"1073741825", "99999999999", "1.5", "12 MiB", "0x10"})
        EXPECT_FALSE(readReserveMiB(reserve)) << reserve;
    EXPECT_EQ(readReserveMiB("1073741824"), 1073741824u);
}

// Read at start-up before anything else, and so without the name lookups of the allow list.
TEST_F(OptionsTest, TheLanguageIsReadOnItsOwn)
{
    // Anything but the exact lower-case words gives Auto. EN shows that values are matched by
    // case, though the names of keys are not.
    const std::pair<const char*, Language> cases[] = {
        {"", Language::Auto},
        {"Language=auto\n", Language::Auto},
        {"Language=ja\n", Language::Japanese},
        {"Language=en\n", Language::English},
        {"Language=EN\n", Language::Auto},
        {"Language=fr\n", Language::Auto},
        {"Language=\n", Language::Auto},
    };
    // No file has been written yet at this point.
    EXPECT_EQ(SettingsStore().loadLanguage(), Language::Auto);
    for (const auto& [line, language] : cases) {
        // Names under .invalid never resolve, so the language has to come out right with an allow
        // list that cannot be resolved.
        writeFile(ini_, std::string("[Options]\nAllowFrom=no.such.host.invalid\n") + line);
        EXPECT_EQ(SettingsStore().loadLanguage(), language) << line;
    }
}

TEST_F(OptionsTest, AnAllowListEntryThatCannotBeReadIsReportedWithTheKey)
{
    std::vector<OptionProblem> problems;
    // 300 is beyond the 255 an octet can hold, so the part before the slash is no address. The
    // problem names only that entry, not the whole list.
    const AllowList list = readAllowList("127.0.0.2, 300.1.1.1/8", problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, "AllowFrom");
    EXPECT_EQ(problems[0].value, "300.1.1.1/8");
    EXPECT_EQ(problems[0].allowed,
              "IPv4 or IPv6 addresses, CIDR ranges and host names, comma-separated (a range "
              "must start with an IPv4 or IPv6 address)");
    EXPECT_TRUE(list.admits(PeerAddress::fromIpv4(0x0200007F)));
}

TEST_F(OptionsTest, SavingKeepsTheFourKeysAndEverythingElse)
{
    // Holds what a save could lose: a comment, a foreign section, an unknown key among the
    // options, and a language.
    writeFile(ini_, "; my settings\n[TCPINF]\nRemotoHost=pc2\nRemotoPort=50000\nLocalPort=50001\n"
                    "LocalDir=/srv/in\n[Other]\nKey=value\n[Options]\nAllowFrom=localhost\n"
                    "Mine=kept\nLanguage=en\n");
    // The connection settings live in the same file, so they are compared before and after the
    // options are saved.
    const Settings before = SettingsStore().load();
    SettingsStore().saveOptions({.allowFrom = "localhost, 10.0.0.0/8",
                                 .collision = Collision::Keep,
                                 .reserveMiB = 100,
                                 .openFolder = false,
                                 .autostart = true});
    EXPECT_EQ(SettingsStore().load(), before);
    const std::string text = readFile(ini_);
    EXPECT_NE(text.find("; my settings"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nKey=value\n"), std::string::npos);
    EXPECT_NE(text.find("Mine=kept"), std::string::npos);
    const LoadedOptions loaded = SettingsStore().loadOptions();
    EXPECT_TRUE(loaded.problems.empty());
    // No dialog sets the language: the options saved leave it as the user wrote it.
    EXPECT_EQ(loaded.options, (Options{.allowFrom = "localhost, 10.0.0.0/8",
                                       .collision = Collision::Keep,
                                       .reserveMiB = 100,
                                       .openFolder = false,
                                       .autostart = true,
                                       .language = Language::English}));
    // The default reserve is written as an empty value and read back as the default.
    SettingsStore().saveOptions({});
    EXPECT_EQ(SettingsStore().loadOptions().options, Options{.language = Language::English});
    EXPECT_NE(readFile(ini_).find("ReserveMiB=\n"), std::string::npos);
}

TEST_F(OptionsTest, AllowingASenderAddsItsAddressOnce)
{
    // The uneven spacing around the comma is deliberate: the user's text must come back unchanged,
    // with the new address added after a comma and a space.
    writeFile(ini_, "[TCPINF]\nLocalPort=50000\n[Options]\nAllowFrom=pc2 ,192.168.1.0/24\n");
    EXPECT_EQ(SettingsStore().allowSender("10.0.0.5"), "pc2 ,192.168.1.0/24, 10.0.0.5");
    // The second call finds the address already listed and returns the same text, so allowing a
    // sender twice does not make the list grow.
    EXPECT_EQ(SettingsStore().allowSender("10.0.0.5"), "pc2 ,192.168.1.0/24, 10.0.0.5");
    EXPECT_EQ(SettingsStore().loadOptions().options.allowFrom, "pc2 ,192.168.1.0/24, 10.0.0.5");
    EXPECT_EQ(SettingsStore().load().localPort, "50000");
}

TEST_F(OptionsTest, TheAutostartEntryAppearsAndGoes)
{
    const fs::path entry = config_ / "autostart" / "vantrope.desktop";
    EXPECT_EQ(autostartEntryPath(), entry.string());
    EXPECT_FALSE(autostartEnabled());
    setAutostart(true, "/usr/bin/vantrope");
    EXPECT_TRUE(autostartEnabled());
    const std::string text = readFile(entry);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    EXPECT_NE(text.find("\nExec=/usr/bin/vantrope\n"), std::string::npos);
    // Switching on twice and, below, off twice must both be harmless.
    setAutostart(true, "/usr/bin/vantrope");
    setAutostart(false);
    EXPECT_FALSE(fs::exists(entry));
    setAutostart(false);

    // By default the running program, quoted so that a launcher reads the path whole.
    setExecutablePathOverride("/opt/my apps/van$trope");
    // The dollar sign gets a backslash inside the quotes, and the string escaping then doubles
    // that backslash, so the file holds van\\$trope.
    setAutostart(true);
    EXPECT_NE(readFile(entry).find("\nExec=\"/opt/my apps/van\\\\$trope\"\n"), std::string::npos);
}

// The Exec value as a desktop launcher reads it: first the string's escapes, then the quoted
// argument with its backslash escapes, then %% as %. Written apart from the entry's writer, after
// the desktop entry format, so that the two cannot share a mistake.
std::optional<std::string> launcherArgument(const std::string& entry)
{
    // The line break in the search text makes sure that Exec starts a line and is not the tail of
    // another key.
    const std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos)
        return std::nullopt;
    // 6 is the length of the search text, line break included. Without a closing line break the
    // count becomes very large and substr stops at the end of the entry.
    const std::string raw = entry.substr(start + 6, entry.find('\n', start + 6) - start - 6);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char next = raw[++i];
        // An escape not listed gives the character itself, so two backslashes become one:
        // van\\$trope turns into van\$trope here and into van$trope in the next pass.
        value += next == 's'   ? ' '
                 : next == 'n' ? '\n'
                 : next == 't' ? '\t'
                 : next == 'r' ? '\r'
                               : next;
    }
    std::string argument;
    bool quoted = false;
    // Taking the next character along with its backslash keeps an escaped quote from ending the
    // quoted part. An unquoted space gives no result, so an Exec line with further arguments is
    // never taken for a lone path. 100%% becomes 100%, while a single percent sign is refused.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted && c == '\\' && i + 1 < value.size() &&
                 std::string("\"`$\\").find(value[i + 1]) != std::string::npos)
            argument += value[++i];
        else if (!quoted && std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos)
            return std::nullopt; // a reserved character outside quotes
        else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
            argument += value[++i];
        else if (c == '%')
            return std::nullopt; // a field code
        else
            argument += c;
    }
    // A quote left open makes the whole value invalid.
    if (quoted)
        return std::nullopt;
    return argument;
}

TEST_F(OptionsTest, TheAutostartEntryStartsTheProgramWhateverItsPath)
{
    const fs::path entry = config_ / "autostart" / "vantrope.desktop";
    // The paths between them need each layer of escaping: string escapes for tab and line breaks,
    // backslashes inside quotes, doubled percent signs, and plain copying of non-ASCII text.
    for (const std::string program :
         {"/usr/bin/vantrope", "/opt/my apps/van$trope", "/opt/back\\slash/vantrope",
          "/opt/tab\there/vantrope", "/opt/line\nbreak/vantrope", "/opt/cr\rhere/vantrope",
          "/opt/\"quoted\" `tick`/100%/vantrope", "/opt/写真/vantrope", "/opt/a=b;c/vantrope"}) {
        SCOPED_TRACE(program);
        // From the second path on, the entry of the previous one is still there, so this also
        // replaces an entry of our own.
        ASSERT_TRUE(setAutostart(true, program));
        const std::string text = readFile(entry);
        // Every line is a key, a comment or a group: a line break in the path ends no line.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.find('=') != std::string::npos || line == "[Desktop Entry]") << line;
        EXPECT_EQ(launcherArgument(text), program) << text;
        // The tab has to appear as an escape, never as the raw character.
        EXPECT_EQ(text.find('\t'), std::string::npos);
        EXPECT_EQ(autostartEntryFound(), AutostartEntry::Ours);
    }
}

TEST_F(OptionsTest, APathTheEntryCannotHoldIsRefusedAndNothingIsWritten)
{
    const fs::path entry = config_ / "autostart" / "vantrope.desktop";
    // Two control characters that the string escapes launcherArgument knows do not cover, and a
    // lone byte 0xE9, which is not valid UTF-8.
    for (const std::string& program :
         {std::string("/opt/bell\a/vantrope"), std::string("/opt/del\x7f/vantrope"),
          std::string("/opt/caf\xe9/vantrope")}) {
        EXPECT_THROW(setAutostart(true, program), AutostartPathError);
        EXPECT_FALSE(fs::exists(entry));
    }
}

// Autostart follows its key only for the entry this program writes; the user's own, or another
// program's, under the same name is never changed or removed.
TEST_F(OptionsTest, AnAutostartEntryThatIsNotOursIsNeverTouched)
{
    const fs::path entry = config_ / "autostart" / "vantrope.desktop";
    fs::create_directories(entry.parent_path());
    // Starts the very program path used below, but with arguments, so a matching path alone does
    // not make an entry ours.
    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Vantrope\n"
                               "Exec=/usr/bin/vantrope --send /home/me/plan.txt\n";
    writeFile(entry, theirs);
    EXPECT_EQ(autostartEntryFound(), AutostartEntry::Foreign);
    // False tells the caller that the entry was left alone, for switching off as for switching on.
    EXPECT_FALSE(setAutostart(false));
    EXPECT_FALSE(setAutostart(true, "/usr/bin/vantrope"));
    EXPECT_EQ(readFile(entry), theirs);

    // One an earlier start wrote for a program that has moved since is ours.
    writeFile(entry, autostartEntry("/old/place/vantrope"));
    EXPECT_EQ(autostartEntryFound(), AutostartEntry::Ours);
    // The old entry names another path, and is still ours to rewrite.
    EXPECT_TRUE(setAutostart(true, "/new/place/vantrope"));
    EXPECT_EQ(launcherArgument(readFile(entry)), "/new/place/vantrope");
    EXPECT_TRUE(setAutostart(false));
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(OptionsTest, TheAutostartEntryFollowsHomeWithoutXdgConfigHome)
{
    // Takes away the value the fixture set, so that the path has to be built from HOME and
    // .config.
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", dir_.str());
    EXPECT_EQ(autostartEntryPath(), (dir_ / ".config" / "autostart" / "vantrope.desktop").string());
}

} // namespace
} // namespace vantrope
