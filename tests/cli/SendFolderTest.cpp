#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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

} // namespace
