/*
 * Runs openFolder against a script that stands in for xdg-open and is found through PATH. The
 * script logs its argument, and the tests poll that log, so they don't depend on the script being
 * done when openFolder returns. They also check that the calling process is left with no child to
 * reap. PATH belongs to the whole process, so it is saved before each test and put back after it.
 */
#include "platform/FolderOpener.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A stand-in xdg-open, first on PATH, that appends its argument to a log.
class FolderOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(bin_);
        // printf with '%s\n' writes the argument unaltered, whatever backslashes or percent signs
        // it holds, and >> keeps scripts that run at once from erasing each other's lines.
        writeFile(bin_ / "xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log_.string() + "\"\n");
        fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied into a string because the setenv in setPath may invalidate the pointer from
        // getenv.
        savedPath_ = path ? path : "";
        setPath(bin_.string() + ":" + savedPath_);
    }
    void TearDown() override { setPath(savedPath_); }

    static void setPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

    // The logged arguments once count of them have arrived; waits a bounded while for them.
    std::vector<std::string> waitForOpened(std::size_t count) const
    {
        std::vector<std::string> opened;
        // 1000 rounds of 10 ms give about 10 seconds. After that the entries found so far are
        // returned, so the caller's comparison fails and shows them.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::string log = readFile(log_);
            opened.clear();
            // Only text ended by a line feed counts, so a line still being written is left for the
            // next round.
            for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
                 start = end + 1)
                opened.push_back(log.substr(start, end - start));
            if (opened.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return opened;
    }

    static bool hasUnreapedChild()
    {
        // waitpid gives 0 for a running child and the process id for an ended one; only -1 with
        // ECHILD means there is no child at all.
        return !(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
    }

    // Must stay ahead of bin_ and log_, whose initialisers use it.
    TempDir dir_;
    fs::path bin_ = dir_ / "bin";
    fs::path log_ = dir_ / "opened.log";
    std::string savedPath_;
};

TEST_F(FolderOpenerTest, FolderReachesTheOpenerVerbatim)
{
    // Any shell that interpreted the folder name would run one of the touch commands and create
    // this file.
    const fs::path marker = dir_ / "injected";
    const std::string folders[] = {
        "/home/user/受信",
        "/tmp/with space/it's \"quoted\"",
        "/tmp/$(touch " + marker.string() + ")`touch " + marker.string() + "`;touch " +
            marker.string(),
        "/tmp/$HOME/*",
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // Without this the entry of the previous folder would satisfy waitForOpened(1) at once.
        fs::remove(log_);
        openFolder(folder);
        EXPECT_EQ(waitForOpened(1), std::vector<std::string>{folder});
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(FolderOpenerTest, LeavesNoChildWhateverSigchldDoes)
{
    // With SIG_IGN the kernel reaps children itself and waitpid fails with ECHILD, so openFolder
    // has to work with either outcome.
    for (auto disposition : {SIG_DFL, SIG_IGN}) {
        SCOPED_TRACE(disposition == SIG_IGN ? "ignored" : "default");
        fs::remove(log_);
        auto previous = std::signal(SIGCHLD, disposition);
        openFolder("/srv/files");
        std::signal(SIGCHLD, previous);
        EXPECT_FALSE(hasUnreapedChild());
        EXPECT_EQ(waitForOpened(1), std::vector<std::string>{"/srv/files"});
    }
}

TEST_F(FolderOpenerTest, OpensFromSeveralThreadsAtOnce)
{
    std::vector<std::string> folders = {"/a", "/b", "/c", "/d"};
    std::vector<std::thread> threads;
    for (const std::string& folder : folders)
        threads.emplace_back([folder] { openFolder(folder); });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> opened = waitForOpened(folders.size());
    // The openers finish in any order; folders is already in sorted order.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, folders);
    EXPECT_FALSE(hasUnreapedChild());
}

TEST_F(FolderOpenerTest, MissingOpenerIsIgnored)
{
    fs::remove(bin_ / "xdg-open");
    // PATH is cut down to the now empty folder so that an xdg-open installed on the machine is not
    // found instead.
    setPath(bin_.string());
    openFolder("/srv/files");
    EXPECT_FALSE(hasUnreapedChild());
    EXPECT_FALSE(fs::exists(log_));
}

} // namespace
} // namespace vantrope
