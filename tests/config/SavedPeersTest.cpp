#include "config/SavedPeers.h"

#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// The settings file beside an executable of the test's own.
class SavedPeersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir_ / "bin");
        setExecutablePathOverride((dir_ / "bin" / "Vantrope").string());
    }
    void TearDown() override { setExecutablePathOverride(std::nullopt); }

    std::vector<SavedPeer> inFile() const { return readSavedPeers(IniFile(ini_.string())); }

    TempDir dir_;
    fs::path ini_ = dir_ / "bin" / "Vantrope.ini";
    ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    SavedPeers peers_;
};

TEST_F(SavedPeersTest, EditsKeepTheOtherSectionsAndReadBackInOrder)
{
    writeFile(ini_, "[TCPINF]\r\nRemotoHost=10.0.0.9\r\nRemotoPort=50000\r\nLocalPort=50000\r\n"
                    "LocalDir=C:\\in\r\n[Options]\r\nCollision=keep\r\n");
    peers_.add({"desk", "192.168.1.20", "50000"});
    peers_.add({"  laptop  ", " laptop.local ", " 50001 "});
    peers_.add({"nas", "fe80::1%eth0", "50002"});
    peers_.rename("laptop", "ノート");
    peers_.remove("desk");

    const std::vector<SavedPeer> expected{{"ノート", "laptop.local", "50001"},
                                          {"nas", "fe80::1%eth0", "50002"}};
    EXPECT_EQ(peers_.load(), expected);
    // The removed third entry's keys hold nothing that a later Count could bring back.
    const IniFile ini(ini_.string());
    EXPECT_EQ(ini.readString("Peers", "Count", ""), "2");
    EXPECT_EQ(ini.readString("Peers", "Name3", "??"), "");
    // What a Windows installation reads is as it was.
    const Settings settings = SettingsStore().load();
    EXPECT_EQ(settings.remoteHost, "10.0.0.9");
    EXPECT_EQ(settings.localDir, "C:\\in");
    EXPECT_EQ(ini.readString("Options", "Collision", ""), "keep");
}

TEST_F(SavedPeersTest, ChoosingWritesTheDestinationAndIsCurrent)
{
    peers_.add({"desk", "192.168.1.20", "50000"});
    peers_.add({"laptop", "laptop.local", "50001"});
    EXPECT_EQ(peers_.current(), std::nullopt);
    peers_.choose("laptop");
    const Settings settings = SettingsStore().load();
    EXPECT_EQ(settings.remoteHost, "laptop.local");
    EXPECT_EQ(settings.remotePort, "50001");
    EXPECT_EQ(peers_.current(), (SavedPeer{"laptop", "laptop.local", "50001"}));
    // A destination typed in by hand names no saved peer.
    SettingsStore().save({"10.1.1.1", "50001", "50000", "/tmp"});
    EXPECT_EQ(peers_.current(), std::nullopt);
}

TEST_F(SavedPeersTest, RefusesWhatTheFileCannotHoldOrNameTwice)
{
    peers_.add({"desk", "192.168.1.20", "50000"});
    const std::vector<SavedPeer> refused{
        {"desk", "10.0.0.2", "50000"},                 // name taken
        {"", "10.0.0.2", "50000"},                     // no name
        {"other", "  ", "50000"},                      // no host
        {"other", "10.0.0.2", "0"},                    // no port to connect to
        {"other", "10.0.0.2", "65536"},                // out of range
        {"other", "10.0.0.2", "fifty"},                // no port at all
        {"a\nb", "10.0.0.2", "50000"},                 // a line end
        {"\"quoted\"", "10.0.0.2", "50000"},           // the file would drop the quotes
        {std::string(2048, 'x'), "10.0.0.2", "50000"}, // cut by the file
    };
    for (const SavedPeer& peer : refused)
        EXPECT_THROW(peers_.add(peer), SavedPeerError) << peer.name << " " << peer.port;
    EXPECT_THROW(peers_.rename("nobody", "x"), SavedPeerError);
    EXPECT_THROW(peers_.remove("nobody"), SavedPeerError);
    EXPECT_THROW(peers_.choose("nobody"), SavedPeerError);
    peers_.add({"laptop", "laptop.local", "50001"});
    EXPECT_THROW(peers_.rename("laptop", "desk"), SavedPeerError);
    EXPECT_EQ(peers_.load().size(), 2u);
}

TEST_F(SavedPeersTest, ReadsAHandWrittenOrDamagedSection)
{
    const struct
    {
        const char* section;
        std::vector<SavedPeer> expected;
    } cases[] = {
        {"", {}},
        {"[peers]\ncount = 2\nname1 = desk\nhost1 = 10.0.0.2\nport1 = 50000\n"
         "Name2=laptop\nHost2=laptop.local\nPort2=\"50001\"\n",
         {{"desk", "10.0.0.2", "50000"}, {"laptop", "laptop.local", "50001"}}},
        // An entry without its host is left out; the others still count.
        {"[Peers]\nCount=2\nName1=desk\nName2=nas\nHost2=10.0.0.3\nPort2=50000\n",
         {{"nas", "10.0.0.3", "50000"}}},
        {"[Peers]\nCount=many\nName1=desk\nHost1=10.0.0.2\n", {}},
        {"[Peers]\nCount=-1\nName1=desk\nHost1=10.0.0.2\n", {}},
    };
    for (const auto& c : cases) {
        writeFile(ini_, c.section);
        EXPECT_EQ(inFile(), c.expected) << c.section;
    }
}

} // namespace
} // namespace vantrope
