#include "ExecutablePath.h"
#include "TempDir.h"
#include "config/SettingsMessage.h"
#include "config/TIniInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct Shown
{
    std::string text;
    std::string caption;
    bool operator==(const Shown&) const = default;
};

// Points the store at a folder of its own and keeps every message it shows.
class TIniInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useExecutable(dir_ / "Vantrope");
        setSettingsMessageHook([this](const std::string& text, const std::string& caption) {
            std::lock_guard lock(mutex_);
            shown_.push_back({text, caption});
        });
    }
    void TearDown() override
    {
        setSettingsMessageHook(nullptr);
        setExecutablePathOverride(std::nullopt);
    }

    void useExecutable(const fs::path& executable)
    {
        setExecutablePathOverride(executable.string());
    }

    std::vector<Shown> shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    struct Values
    {
        std::string host, port, localPort, dir;
        bool operator==(const Values&) const = default;
    };

    static Values getAll(TIniInfo& info)
    {
        return {info.GetRemoteHost(), info.GetRemotePort(), info.GetLocalPort(),
                info.GetLocalDir()};
    }

    TempDir dir_;
    fs::path ini_ = dir_ / "Vantrope.ini";
    std::mutex mutex_;
    std::vector<Shown> shown_;
};

const Shown kError{"パラメタファイルエラーです", "Vantrope"};

TEST_F(TIniInfoTest, SettingsFileSitsBesideTheExecutable)
{
    struct Case
    {
        const char* executable;
        const char* settings;
    };
    const Case cases[] = {
        {"/opt/app/Vantrope.exe", "/opt/app/Vantrope.ini"},
        {"/opt/app/vantrope", "/opt/app/vantrope.ini"},
        {"/opt/app.v2/vantrope", "/opt/app.v2/vantrope.ini"},
        {"/opt/app/vantrope.tar.gz", "/opt/app/vantrope.tar.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        setExecutablePathOverride(c.executable);
        EXPECT_EQ(settingsFilePath(), c.settings);
    }
}

TEST_F(TIniInfoTest, MissingFileReadsAsQuestionMarksAndIsNotCreated)
{
    TIniInfo info;
    EXPECT_EQ(getAll(info), (Values{"??", "??", "??", "??"}));
    EXPECT_FALSE(fs::exists(ini_));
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
    EXPECT_EQ(getAll(info), (Values{"peer.example", "$1F90", "??", ""}));

    info.SaveSettings("10.0.0.2", "7000", "7001", "/srv/受信");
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
    EXPECT_EQ(readFile(ini_), "[TCPINF]\nRemotoHost=\nRemotoPort=\nLocalPort=\nLocalDir=\n");
    EXPECT_EQ(getAll(info), (Values{"", "", "", ""}));
    EXPECT_TRUE(shown().empty());
}

TEST_F(TIniInfoTest, LongValueIsCutAt2047Bytes)
{
    const std::string kept(2047, 'd');
    writeFile(ini_, "[TCPINF]\nLocalDir=" + kept + "tail\n");
    TIniInfo info;
    EXPECT_EQ(info.GetLocalDir(), kept);
}

TEST_F(TIniInfoTest, GettersRereadTheFileRatherThanKeepWhatWasSaved)
{
    TIniInfo info;
    info.SaveSettings("saved", "1", "2", "/saved");
    writeFile(ini_, "[TCPINF]\nRemotoHost=edited\nLocalDir=/edited\n");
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
    EXPECT_EQ(shown(), std::vector<Shown>{kError});
    EXPECT_EQ(readFile(ini_), original);
    EXPECT_EQ(info.GetRemoteHost(), "old");

    shown_.clear();
    useExecutable(dir_ / "missing" / "Vantrope");
    info.SaveSettings("new", "1", "2", "/dir");
    EXPECT_EQ(shown(), std::vector<Shown>{kError});
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(TIniInfoTest, SaveStopsAtTheRefusedKey)
{
    TIniInfo info;
    info.SaveSettings("host", "port\nInjected=1", "local", "dir");
    EXPECT_EQ(shown(), std::vector<Shown>{kError});
    EXPECT_EQ(readFile(ini_), "[TCPINF]\nRemotoHost=host\n");
}

} // namespace
} // namespace vantrope
