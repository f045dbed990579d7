/*
 * Runs the settings file checks through TIniInfo, whose getters each return one value and whose
 * SaveSettings shows a message on failure where SettingsStore throws. The fixture sets the
 * executable path, the config folder and a message hook, and the hook collects what would be shown
 * to the user. A test writes the file, calls the object and then compares the values, the bytes on
 * disk and the collected messages. Because a save reports nothing to its caller, an empty message
 * list is how these tests recognise success.
 */
#include "platform/ExecutablePath.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/SettingsMessage.h"
#include "config/TIniInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// One message as the hook receives it. The defaulted comparison lets a test compare a whole vector
// of them, which checks the number of messages along with their text.
struct Shown
{
    std::string text;
    std::string caption;
    bool operator==(const Shown&) const = default;
};

// Points the store at a folder of its own, and the user's config folder at another, and keeps
// every message it shows.
class TIniInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useExecutable(dir_ / "bin" / "Vantrope");
        fs::create_directories(dir_ / "bin");
        // The hook holds a pointer to this fixture and locks the mutex before it adds a message,
        // so a message may also come from another thread.
        setSettingsMessageHook([this](const std::string& text, const std::string& caption) {
            std::lock_guard lock(mutex_);
            shown_.push_back({text, caption});
        });
    }
    void TearDown() override
    {
        // The hook must be gone before the fixture is destroyed, or a later message would be
        // written into a dead object.
        setSettingsMessageHook(nullptr);
        setExecutablePathOverride(std::nullopt);
    }

    void useExecutable(const fs::path& executable)
    {
        setExecutablePathOverride(executable.string());
    }

    // Returns a copy made under the lock, so a test can compare it while the hook goes on adding.
    std::vector<Shown> shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    // The four values of one read, so that a test can compare them in a single step.
    struct Values
    {
        std::string host, port, localPort, dir;
        bool operator==(const Values&) const = default;
    };

    // Braces evaluate from left to right, so the getters run in the order of the fields of Values.
    // These are four separate calls and not one snapshot: a file changed in between could give a
    // mix.
    static Values getAll(TIniInfo& info)
    {
        return {info.GetRemoteHost(), info.GetRemotePort(), info.GetLocalPort(),
                info.GetLocalDir()};
    }

    // First of the paths, since ini_, config_ and through them userIni_ and the environment
    // variable are built from it.
    TempDir dir_;
    fs::path ini_ = dir_ / "bin" / "Vantrope.ini";
    fs::path config_ = dir_ / "config";
    fs::path userIni_ = config_ / "vantrope" / "vantrope.ini";
    ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", config_.string()};
    std::mutex mutex_;
    std::vector<Shown> shown_;
};

// The store's message names the file and the system's reason on a second line.
Shown error(const fs::path& path, const std::string& reason)
{
    // The first line is a fixed Japanese text saying that there is a parameter file error; the
    // caption is the program's name. Tests compare the full text, so the wording of the system's
    // reason matters too.
    return {"パラメタファイルエラーです\n" + path.string() + ": " + reason, "Vantrope"};
}

TEST_F(TIniInfoTest, PortableFileBesideTheExecutableIsNamedAfterIt)
{
    struct Case
    {
        const char* executable;
        const char* settings;
    };
    // The second and third rows have no extension to replace, so .ini is added, even where the
    // folder name contains a dot. In the last row only .gz goes.
    const Case cases[] = {
        {"/opt/app/Vantrope.exe", "/opt/app/Vantrope.ini"},
        {"/opt/app/vantrope", "/opt/app/vantrope.ini"},
        {"/opt/app.v2/vantrope", "/opt/app.v2/vantrope.ini"},
        {"/opt/app/vantrope.tar.gz", "/opt/app/vantrope.tar.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        // The override is set again for each row and replaces the path from SetUp; TearDown clears
        // the last one.
        setExecutablePathOverride(c.executable);
        EXPECT_EQ(portableSettingsPath(), c.settings);
    }
}

TEST_F(TIniInfoTest, PortableFileWinsElseTheUsersConfigFolder)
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
    // In the two rows that fall back to HOME the expected path goes through .config, while
    // XDG_CONFIG_HOME names the config folder directly. The portable flag is true only for the
    // file beside the executable.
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
        // Each row decides for itself whether the portable file exists, so the one from the row
        // before is removed first. Removing a file that is not there is no error.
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

TEST_F(TIniInfoTest, WithoutAPortableFileTheUsersFileIsReadAndCreatedPrivate)
{
    TIniInfo info;
    info.SaveSettings("peer", "50000", "50001", "/srv/in");
    // Creating the missing folder and file is part of a normal save and must not show a message.
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_EQ(readFile(userIni_),
              "[TCPINF]\nRemotoHost=peer\nRemotoPort=50000\nLocalPort=50001\nLocalDir=/srv/in\n");
    struct stat status
    {
    };
    // Stops the test if the folder is missing, as the mode checked next would then mean nothing.
    ASSERT_EQ(::stat((config_ / "vantrope").c_str(), &status), 0);
    // The folder must be closed to group and others, whatever the file inside allows.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(getAll(info), (Values{"peer", "50000", "50001", "/srv/in"}));

    // A file put beside the executable takes over from the next read on.
    writeFile(ini_, "[TCPINF]\nRemotoHost=portable\n");
    // The same object was used for the save, so it must look for the file again at each read and
    // not hold on to the path it wrote to.
    EXPECT_EQ(info.GetRemoteHost(), "portable");
}

TEST_F(TIniInfoTest, HandEditedValuesMayBeQuotedAndStartWithAByteOrderMark)
{
    // The byte order mark comes right before the section name; if it were taken as part of the
    // line, the section would not be found and all four values would be question marks.
    writeFile(ini_, "\xEF\xBB\xBF[TCPINF]\r\nRemotoHost=\"peer host\"\r\nRemotoPort='50000'\r\n"
                    "LocalPort=\"50001'\r\nLocalDir=\"\"\r\n");
    TIniInfo info;
    EXPECT_EQ(getAll(info), (Values{"peer host", "50000", "\"50001'", ""}));
}

TEST_F(TIniInfoTest, MissingFileReadsAsQuestionMarksAndIsNotCreated)
{
    TIniInfo info;
    EXPECT_EQ(getAll(info), (Values{"??", "??", "??", "??"}));
    EXPECT_FALSE(fs::exists(ini_));
    EXPECT_FALSE(fs::exists(config_));
    // A missing file is a normal first start and not an error, so reading it shows nothing.
    EXPECT_TRUE(shown().empty());
}

TEST_F(TIniInfoTest, ReadsAHandWrittenFileAndSaveLeavesTheRestAlone)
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
    TIniInfo info;
    // The host comes from the [ tcpinf ] section and not from [Window], and the commented
    // LocalPort line is ignored, which leaves that key missing.
    EXPECT_EQ(getAll(info), (Values{"peer.example", "$1F90", "??", ""}));

    info.SaveSettings("10.0.0.2", "7000", "7001", "/srv/受信");
    // Compared as a whole, so a changed comment, blank line or line ending anywhere in the file
    // fails the test. Three keys keep their places, and the missing LocalPort is added below them
    // in the same section.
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
    EXPECT_EQ(getAll(info), (Values{"10.0.0.2", "7000", "7001", "/srv/受信"}));
    EXPECT_TRUE(shown().empty());
}

TEST_F(TIniInfoTest, SaveCreatesTheFileAndKeepsEmptyValues)
{
    TIniInfo info;
    info.SaveSettings("", "", "", "");
    EXPECT_EQ(readFile(userIni_), "[TCPINF]\nRemotoHost=\nRemotoPort=\nLocalPort=\nLocalDir=\n");
    // Empty values survive the round trip as empty strings; question marks here would mean that
    // the keys had been left out.
    EXPECT_EQ(getAll(info), (Values{"", "", "", ""}));
    EXPECT_TRUE(shown().empty());
}

TEST_F(TIniInfoTest, LongValueIsCutAt2047Bytes)
{
    const std::string kept(2047, 'd');
    writeFile(ini_, "[TCPINF]\nLocalDir=" + kept + "tail\n");
    TIniInfo info;
    // The limit counts the value without its key: 2047 of the 2051 bytes come back, and a longer
    // value is cut without being refused.
    EXPECT_EQ(info.GetLocalDir(), kept);
}

TEST_F(TIniInfoTest, GettersRereadTheFileRatherThanKeepWhatWasSaved)
{
    writeFile(ini_, "");
    TIniInfo info;
    info.SaveSettings("saved", "1", "2", "/saved");
    writeFile(ini_, "[TCPINF]\nRemotoHost=edited\nLocalDir=/edited\n");
    // The port values 1 and 2 were saved through this object but are no longer in the file, so
    // they read as question marks.
    EXPECT_EQ(getAll(info), (Values{"edited", "??", "??", "/edited"}));
    fs::remove(ini_);
    EXPECT_EQ(getAll(info), (Values{"??", "??", "??", "??"}));
}

TEST_F(TIniInfoTest, RefusedSaveShowsOneMessageAndWritesNothing)
{
    const std::string original = "[TCPINF]\nRemotoHost=old\n";
    writeFile(ini_, original);
    fs::permissions(ini_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TIniInfo info;
    info.SaveSettings("new", "1", "2", "/dir");
    // One message for the whole save, although four keys were to be written: the first refusal
    // ends it.
    EXPECT_EQ(shown(), std::vector<Shown>{error(ini_, "Permission denied")});
    EXPECT_EQ(readFile(ini_), original);
    // Reading still works, as the file has lost only its write permission.
    EXPECT_EQ(info.GetRemoteHost(), "old");

    // The user's config folder cannot be made where a file stands in its way.
    shown_.clear();
    fs::remove(ini_);
    // A plain file where the config folder should be makes it impossible to create a folder below
    // it.
    writeFile(config_, "not a folder");
    info.SaveSettings("new", "1", "2", "/dir");
    EXPECT_EQ(shown(), std::vector<Shown>{error(config_ / "vantrope", "Not a directory")});
}

TEST_F(TIniInfoTest, SaveStopsAtTheRefusedKey)
{
    TIniInfo info;
    info.SaveSettings("host", "port\nInjected=1", "local", "dir");
    // Stops here if nothing was shown, because the next line reads the first message.
    ASSERT_EQ(shown().size(), 1u);
    // Only the fixed first line is checked, as the test does not pin down the reason given for a
    // refused value.
    EXPECT_TRUE(shown()[0].text.starts_with("パラメタファイルエラーです\n")) << shown()[0].text;
    // The host was written before the port was refused and is not taken back, so a failed save can
    // leave part of the new values in the file.
    EXPECT_EQ(readFile(userIni_), "[TCPINF]\nRemotoHost=host\n");
}

} // namespace
} // namespace vantrope
