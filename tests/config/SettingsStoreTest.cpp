/*
 * Runs the settings store against real files in a temporary folder, so that what is read and
 * written can be compared byte for byte. The fixture steers the store from outside: an executable
 * path override decides where the portable ini file would lie, and XDG_CONFIG_HOME decides where
 * the user's file goes. Neither file exists when a test starts, so a test picks the portable one
 * by writing ini_ and otherwise works on userIni_. Saves go mostly through saveFailure, which
 * turns a SettingsError into text to compare.
 */
#include "config/SettingsStore.h"

#include "config/SettingsLocation.h"
#include "platform/ExecutablePath.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// Points the store at a folder of its own, and the user's config folder at another.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useExecutable(dir_ / "bin" / "Vantrope");
        fs::create_directories(dir_ / "bin");
    }
    void TearDown() override { setExecutablePathOverride(std::nullopt); }

    void useExecutable(const fs::path& executable)
    {
        setExecutablePathOverride(executable.string());
    }

    // What a save raises, if anything.
    static std::optional<std::string> saveFailure(const Settings& settings)
    {
        // Other exception types pass through and fail the test, so a nullopt means the save
        // returned normally.
        try {
            SettingsStore().save(settings);
        } catch (const SettingsError& error) {
            return error.what();
        }
        return std::nullopt;
    }

    // Constructed before SetUp sets the override, so the tests rely on the store working out its
    // file at each load or save. The members below are initialised in the order they are declared:
    // dir_ has to come before the paths built from it, and config_ before xdgConfig_.
    SettingsStore store_;
    TempDir dir_;
    fs::path ini_ = dir_ / "bin" / "Vantrope.ini";
    fs::path config_ = dir_ / "config";
    fs::path userIni_ = config_ / "vantrope" / "vantrope.ini";
    ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", config_.string()};
};

// A failure names the file and the system's reason.
std::string failure(const fs::path& path, const std::string& reason)
{
    return path.string() + ": " + reason;
}

TEST_F(SettingsStoreTest, PortableFileBesideTheExecutableIsNamedAfterIt)
{
    struct Case
    {
        const char* executable;
        const char* settings;
    };
    // Only the last extension of the file name is replaced, so .tar.gz becomes .tar.ini. The dot
    // in the folder app.v2 is no extension, and there .ini is appended.
    const Case cases[] = {
        {"/opt/app/Vantrope.exe", "/opt/app/Vantrope.ini"},
        {"/opt/app/vantrope", "/opt/app/vantrope.ini"},
        {"/opt/app.v2/vantrope", "/opt/app.v2/vantrope.ini"},
        {"/opt/app/vantrope.tar.gz", "/opt/app/vantrope.tar.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        setExecutablePathOverride(c.executable);
        EXPECT_EQ(portableSettingsPath(), c.settings);
    }
}

TEST_F(SettingsStoreTest, PortableFileWinsElseTheUsersConfigFolder)
{
    const std::string home = (dir_ / "home").string();
    struct Case
    {
        const char* name;
        bool portableFile;
        std::optional<std::string> xdgConfigHome;
        std::optional<std::string> home;
        std::string expected;
        bool portable;
    };
    // The first case sets XDG_CONFIG_HOME and HOME as well, which shows that the portable file
    // comes before both.
    const Case cases[] = {
        {"file beside the executable", true, config_.string(), home, ini_.string(), true},
        {"XDG_CONFIG_HOME", false, config_.string(), home, userIni_.string(), false},
        {"no XDG_CONFIG_HOME", false, std::nullopt, home, home + "/.config/vantrope/vantrope.ini",
         false},
        {"a relative XDG_CONFIG_HOME is ignored", false, "relative/config", home,
         home + "/.config/vantrope/vantrope.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves its portable file behind, and it would win in the cases that
        // follow. Removing a file that is not there is no error.
        fs::remove(ini_);
        if (c.portableFile)
            writeFile(ini_, "[TCPINF]\n");
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnv homeEnv("HOME", c.home);
        const SettingsLocation location = settingsLocation();
        EXPECT_EQ(location.path, c.expected);
        EXPECT_EQ(location.portable, c.portable);
    }
}

TEST_F(SettingsStoreTest, WithoutAPortableFileTheUsersFileIsReadAndCreatedPrivate)
{
    EXPECT_EQ(saveFailure({"peer", "50000", "50001", "/srv/in"}), std::nullopt);
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_EQ(readFile(userIni_),
              "[TCPINF]\nRemotoHost=peer\nRemotoPort=50000\nLocalPort=50001\nLocalDir=/srv/in\n");
    // The keyword struct is required here, because the function stat hides the type of the same
    // name.
    struct stat status
    {
    };
    ASSERT_EQ(::stat((config_ / "vantrope").c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so a folder with any of those extra bits fails too.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(store_.load(), (Settings{"peer", "50000", "50001", "/srv/in"}));

    // A file put beside the executable takes over from the next read on.
    writeFile(ini_, "[TCPINF]\nRemotoHost=portable\n");
    EXPECT_EQ(store_.load().remoteHost, "portable");
}

TEST_F(SettingsStoreTest, HandEditedValuesMayBeQuotedAndStartWithAByteOrderMark)
{
    // A value loses its quotes only when both ends match: the port in single quotes reads as
    // 50000, while "50001' keeps both of its marks. An empty pair of quotes reads as an empty
    // value, not as a missing key.
    writeFile(ini_, "\xEF\xBB\xBF[TCPINF]\r\nRemotoHost=\"peer host\"\r\nRemotoPort='50000'\r\n"
                    "LocalPort=\"50001'\r\nLocalDir=\"\"\r\n");
    EXPECT_EQ(store_.load(), (Settings{"peer host", "50000", "\"50001'", ""}));
}

TEST_F(SettingsStoreTest, MissingFileReadsAsQuestionMarksAndIsNotCreated)
{
    EXPECT_EQ(store_.load(), (Settings{"??", "??", "??", "??"}));
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_FALSE(fs::exists(config_));
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFileAndSaveLeavesTheRestAlone)
{
    const std::string before = "; Vantrope settings\r\n"
                               "[Window]\r\n"
                               "RemotoHost=not this one\r\n"
                               "\r\n"
                               "[ tcpinf ]\r\n"
                               "remotohost = peer.example \r\n"
                               "# LocalPort=9999\r\n"
                               "REMOTOPORT=\t$1F90\r\n"
                               "LocalDir=\r\n"
                               "\r\n"
                               "[Extra]\r\n"
                               "Key=kept\r\n";
    writeFile(ini_, before);
    EXPECT_EQ(store_.load(), (Settings{"peer.example", "$1F90", "??", ""}));

    EXPECT_EQ(saveFailure({"10.0.0.2", "7000", "7001", "/srv/受信"}), std::nullopt);
    // Keys already there are replaced on their own lines, in the store's spelling. The missing
    // LocalPort goes after the last key of its section, before the blank line, and the CRLF line
    // ends are kept.
    EXPECT_EQ(readFile(ini_), "; Vantrope settings\r\n"
                              "[Window]\r\n"
                              "RemotoHost=not this one\r\n"
                              "\r\n"
                              "[ tcpinf ]\r\n"
                              "RemotoHost=10.0.0.2\r\n"
                              "# LocalPort=9999\r\n"
                              "RemotoPort=7000\r\n"
                              "LocalDir=/srv/受信\r\n"
                              "LocalPort=7001\r\n"
                              "\r\n"
                              "[Extra]\r\n"
                              "Key=kept\r\n");
    EXPECT_EQ(store_.load(), (Settings{"10.0.0.2", "7000", "7001", "/srv/受信"}));
}

TEST_F(SettingsStoreTest, SaveCreatesTheFileAndKeepsEmptyValues)
{
    EXPECT_EQ(saveFailure({"", "", "", ""}), std::nullopt);
    EXPECT_EQ(readFile(userIni_), "[TCPINF]\nRemotoHost=\nRemotoPort=\nLocalPort=\nLocalDir=\n");
    EXPECT_EQ(store_.load(), (Settings{"", "", "", ""}));
}

TEST_F(SettingsStoreTest, LongValueIsCutAt2047Bytes)
{
    // The file holds 2047 + 4 = 2051 bytes of value, and the four of "tail" are dropped without an
    // error.
    const std::string kept(2047, 'd');
    writeFile(ini_, "[TCPINF]\nLocalDir=" + kept + "tail\n");
    EXPECT_EQ(store_.load().localDir, kept);
}

TEST_F(SettingsStoreTest, LoadRereadsTheFileRatherThanKeepWhatWasSaved)
{
    writeFile(ini_, "");
    store_.save({"saved", "1", "2", "/saved"});
    writeFile(ini_, "[TCPINF]\nRemotoHost=edited\nLocalDir=/edited\n");
    EXPECT_EQ(store_.load(), (Settings{"edited", "??", "??", "/edited"}));
    fs::remove(ini_);
    EXPECT_EQ(store_.load(), (Settings{"??", "??", "??", "??"}));
}

TEST_F(SettingsStoreTest, RefusedSaveRaisesWhyAndWritesNothing)
{
    const std::string original = "[TCPINF]\nRemotoHost=old\n";
    writeFile(ini_, original);
    // Reading stays allowed, so the checks below can still see the old content. Root is not held
    // back by these bits, so the expected failure relies on an ordinary user.
    fs::permissions(ini_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(saveFailure({"new", "1", "2", "/dir"}), failure(ini_, "Permission denied"));
    EXPECT_EQ(readFile(ini_), original);
    EXPECT_EQ(store_.load().remoteHost, "old");

    // The user's config folder cannot be made where a file stands in its way.
    fs::remove(ini_);
    // With ini_ gone the save turns to the user's folder. The error names the vantrope folder that
    // was to be made below config_, not the ini file.
    writeFile(config_, "not a folder");
    EXPECT_EQ(saveFailure({"new", "1", "2", "/dir"}),
              failure(config_ / "vantrope", "Not a directory"));
}

TEST_F(SettingsStoreTest, ASaveWithAValueItCannotHoldWritesNoKey)
{
    // The line end sits in the second value, after a valid host. Writing key by key would already
    // have stored that host, so all values have to be checked before the first is written. This is
    // tried once with no file and once with an existing one.
    EXPECT_NE(saveFailure({"host", "port\nInjected=1", "local", "dir"}), std::nullopt);
    EXPECT_FALSE(fs::exists(userIni_));
    writeFile(userIni_, "[TCPINF]\nRemotoHost=old\n");
    EXPECT_NE(saveFailure({"host", "port\nInjected=1", "local", "dir"}), std::nullopt);
    EXPECT_EQ(readFile(userIni_), "[TCPINF]\nRemotoHost=old\n");
}

} // namespace
} // namespace vantrope
