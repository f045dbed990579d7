#include "platform/UniqueFd.h"

#include "ChildProcess.h"
#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Every folder and file under root, by its path relative to root: a file's content, a folder
// as "<folder>". Links are not followed, so an unpacked link would show as such.
std::map<std::string, std::string> treeOf(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).string();
        if (item.is_symlink())
            tree[relative] = "<link>";
        else if (item.is_directory())
            tree[relative] = "<folder>";
        else
            tree[relative] = readFile(item.path());
    }
    return tree;
}

// A folder with what a user's folder holds: Japanese names, an empty folder, an empty file,
// links inside and out, a link back up and a FIFO. Unpacked at the receiver by a reader that
// none of our code wrote, the archive is the folder with the links inside resolved; each entry
// left out is named on stderr, and the run says so in its status.
TEST(CliSendFolderTest, AFolderArrivesAsAZipThatUnpacksToItWithWhatWasLeftOutListed)
{
    TempDir sendDir;
    TempDir saveDir;
    TempDir elsewhere;
    const fs::path top = sendDir / "アルバム 2024";
    std::mt19937 random(19);
    const std::string picture = randomContent(random, 3u << 20);
    fs::create_directories(top / "写真");
    fs::create_directories(top / "空のフォルダ");
    writeFile(top / "写真" / "夏 01.jpg", picture);
    writeFile(top / "写真" / "メモ.txt", "〜 ① ＼ 髙\r\n");
    writeFile(top / "empty", "");
    writeFile(elsewhere / "secret", "not for the peer");
    fs::create_symlink("../empty", top / "写真" / "リンク");
    fs::create_directory_symlink("写真", top / "写真へのリンク");
    fs::create_symlink(elsewhere / "secret", top / "外へのリンク");
    fs::create_directory_symlink("..", top / "写真" / "上へ");
    ASSERT_EQ(::mkfifo((top / "fifo").c_str(), 0600), 0);

    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);
    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port, "--source",
                         "127.0.0.2", top.string() + "/"});
    EXPECT_EQ(sender.wait(60s), 1);
    EXPECT_EQ(sender.err(),
              "vantrope-cli send: アルバム 2024/fifo: skipped: not a file or folder (socket, FIFO "
              "or device)\n"
              "vantrope-cli send: アルバム 2024/写真/上へ: skipped: symbolic link to a folder "
              "that holds it, not followed\n"
              "vantrope-cli send: アルバム 2024/写真へのリンク/上へ: skipped: symbolic link to a "
              "folder that holds it, not followed\n"
              "vantrope-cli send: アルバム 2024/外へのリンク: skipped: symbolic link leading out "
              "of the folder, not followed\n");
    const auto received = receiver.readLine(10s);
    ASSERT_TRUE(received);
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    // Both sides tell the bytes of the archive; the sender also counts the files in it.
    const std::string archiveBytes = std::to_string(fs::file_size(saveDir / "アルバム 2024.zip"));
    EXPECT_EQ(*received, "received アルバム 2024.zip (" + archiveBytes + " bytes)");
    EXPECT_EQ(sender.out(), "sent アルバム 2024.zip (" + archiveBytes + " bytes, 7 files)\n");

    // Python's reader decodes a name without the UTF-8 flag as code page 437, which would show
    // here as other names.
    const fs::path unpacked = saveDir / "unpacked";
    ChildProcess unzip({"python3", "-m", "zipfile", "-e", (saveDir / "アルバム 2024.zip").string(),
                        unpacked.string()});
    ASSERT_EQ(unzip.wait(30s), 0) << unzip.err();
    const std::map<std::string, std::string> expected = {
        {"アルバム 2024", "<folder>"},
        {"アルバム 2024/empty", ""},
        {"アルバム 2024/写真", "<folder>"},
        {"アルバム 2024/写真/メモ.txt", "〜 ① ＼ 髙\r\n"},
        {"アルバム 2024/写真/リンク", ""},
        {"アルバム 2024/写真/夏 01.jpg", picture},
        {"アルバム 2024/写真へのリンク", "<folder>"},
        {"アルバム 2024/写真へのリンク/メモ.txt", "〜 ① ＼ 髙\r\n"},
        {"アルバム 2024/写真へのリンク/リンク", ""},
        {"アルバム 2024/写真へのリンク/夏 01.jpg", picture},
        {"アルバム 2024/空のフォルダ", "<folder>"},
    };
    const std::map<std::string, std::string> actual = treeOf(unpacked);
    EXPECT_TRUE(actual == expected);
    for (const auto& [path, content] : actual)
        EXPECT_TRUE(expected.count(path)) << path;
    for (const auto& [path, content] : expected)
        EXPECT_TRUE(actual.count(path)) << path;
}

// The names and sizes in an archive, read by Python's reader: "NAME SIZE" a line.
std::string listing(const fs::path& zip)
{
    ChildProcess python({"python3", "-c",
                         "import sys, zipfile\n"
                         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                         "    print(i.filename, i.file_size)\n",
                         zip.string()});
    EXPECT_EQ(python.wait(30s), 0) << python.err();
    return python.out();
}

// A folder's name that is not UTF-8 cannot name the folder inside an archive. With
// --substitute the archive goes under the substituted name, and its top folder takes that name
// too; without, nothing goes out. An entry inside whose name is not UTF-8 is left out and said.
TEST(CliSendFolderTest, AFolderWhoseNameIsNotUtf8GoesAsAValidArchiveOrNotAtAll)
{
    TempDir sendDir;
    const fs::path top = sendDir / "caf\xe9";
    fs::create_directory(top);
    writeFile(top / "a.txt", "abc");
    writeFile(top / "b\xff.txt", "left out");
    for (const bool substitute : {true, false}) {
        SCOPED_TRACE(substitute ? "--substitute" : "refused");
        RecordingPeer peer;
        std::vector<std::string> command = {VANTROPE_CLI, "send",   "--host",
                                            "127.0.0.1",  "--port", std::to_string(peer.port())};
        if (substitute)
            command.push_back("--substitute");
        command.push_back(top.string());
        ChildProcess sender(command);
        EXPECT_EQ(sender.wait(30s), 1);
        const auto connections = peer.finish();
        if (!substitute) {
            EXPECT_TRUE(connections.empty());
            EXPECT_EQ(sender.out(), "");
            continue;
        }
        ASSERT_EQ(connections.size(), 2u);
        EXPECT_EQ(connections[0].bytes, "caf_.zip\r\n");
        writeFile(sendDir / "received.zip", connections[1].bytes);
        EXPECT_EQ(listing(sendDir / "received.zip"), "caf_/ 0\ncaf_/a.txt 3\n");
        EXPECT_EQ(sender.out(), "sent caf_.zip (" + std::to_string(connections[1].bytes.size()) +
                                    " bytes, 1 file)\n");
        EXPECT_NE(sender.err().find("caf_/b"), std::string::npos) << sender.err();
        EXPECT_NE(sender.err().find("skipped: "), std::string::npos) << sender.err();
    }
}

// Accepts one connection within the limit; invalid when none came.
UniqueFd acceptWithin(int listener, std::chrono::milliseconds limit)
{
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) != 1)
        return UniqueFd();
    return UniqueFd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

// Reads until the far side closes, or until at least limit bytes arrived.
std::string readUpTo(int fd, std::size_t limit)
{
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

// A receiver that holds the archive back once its first bytes are in: the sender is then still
// reading the folder's first, large file, when a sub-folder further on is swapped for a link to
// an outside folder. The outside file never goes, and the run says what it left out.
TEST(CliSendFolderTest, ASubFolderSwappedForALinkOutsideDuringTheSendIsLeftOut)
{
    TempDir dir;
    const fs::path top = dir / "pub";
    fs::create_directories(top / "z_sub");
    fs::create_directories(dir / "outside");
    // Far more than the connection's buffers hold, so the walk cannot be past it.
    writeFile(top / "a_large", std::string(64u << 20, 'a'));
    writeFile(top / "z_sub" / "ours.txt", "ours");
    writeFile(dir / "outside" / "secret.txt", "not for the peer");

    RawListener peer;
    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port",
                         std::to_string(peer.port()), top.string()});
    UniqueFd name = acceptWithin(peer.fd(), 30s);
    ASSERT_TRUE(name);
    EXPECT_EQ(readUpTo(name.get(), 1u << 20), "pub.zip\r\n");
    name.reset();
    UniqueFd content = acceptWithin(peer.fd(), 30s);
    ASSERT_TRUE(content);
    std::string zip = readUpTo(content.get(), 1u << 20);
    fs::remove_all(top / "z_sub");
    fs::create_directory_symlink(dir / "outside", top / "z_sub");
    zip += readUpTo(content.get(), std::string::npos);
    content.reset();

    EXPECT_EQ(sender.wait(60s), 1);
    EXPECT_NE(sender.err().find("vantrope-cli send: pub/z_sub: skipped: symbolic link leading "
                                "out of the folder, not followed\n"),
              std::string::npos)
        << sender.err();
    writeFile(dir / "received.zip", zip);
    EXPECT_EQ(listing(dir / "received.zip"),
              "pub/ 0\npub/a_large " + std::to_string(64u << 20) + "\n");
    EXPECT_EQ(sender.out(), "sent pub.zip (" + std::to_string(zip.size()) + " bytes, 1 file)\n");
}

} // namespace
