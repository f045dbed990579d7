/*
 * Checks how IncomingFile sweeps leftovers and publishes, using real files in temporary folders.
 * The sweep test needs a temporary that another process is still writing, so it starts a helper
 * program and talks to it in lines over a socket pair. The helper reports its hidden name, the
 * test sweeps the folder around it, then sends a name to publish under and collects the exit code.
 * The replacement test stays in this process and repeats one publish over different things already
 * holding the name.
 */
#include "platform/IncomingFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// FallbackIncomingFile running as a receiver of another program, spoken to through one socket
// that is its standard input and output.
class FallbackWriter
{
public:
    // A failed socket pair or spawn leaves pid_ at -1; readLine then gives an empty text, which
    // fails the test's check of the ready line.
    FallbackWriter(const std::string& folder, const std::string& content)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        socket_.reset(ends[0]);
        // Closed when the constructor returns, so that the helper holds the only other end and its
        // exit ends a read here.
        const UniqueFd child(ends[1]);
        // A helper that hangs makes recv fail after ten seconds instead of blocking the test run.
        const timeval patience{10, 0};
        ::setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both ends are close-on-exec; the copies made on 0 and 1 are not, so only those reach the
        // helper.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        std::string program = FALLBACK_INCOMING_FILE;
        std::vector<std::string> args{program, folder, content};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FallbackWriter()
    {
        // wait() sets pid_ back to -1, so a process already reaped is not signalled here.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Reads byte by byte up to the newline; a timeout or end of stream returns what came so far.
    std::string readLine()
    {
        std::string line;
        char c;
        while (::recv(socket_.get(), &c, 1, 0) == 1 && c != '\n')
            line += c;
        return line;
    }
    void writeLine(const std::string& line)
    {
        const std::string bytes = line + "\n";
        ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    int wait()
    {
        ::shutdown(socket_.get(), SHUT_WR);
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    UniqueFd socket_;
    pid_t pid_ = -1;
};

TEST(IncomingFile, ASweepRemovesLeftoverTemporariesButNoLiveOneOfAnotherProcess)
{
    TempDir dir;
    FallbackWriter writer(dir.str(), "live bytes");
    const std::string ready = writer.readLine();
    ASSERT_TRUE(ready.starts_with("ready .vantrope-") && ready.ends_with(".tmp")) << ready;
    // Drops the six characters of "ready ", leaving the file name.
    const std::string live = ready.substr(6);

    writeFile(dir / ".vantrope-0123456789.tmp", "crashed");
    // Kept parts of cut-off files and files that only look alike are not temporaries.
    writeFile(dir / ".vantrope-abcdefghij.part", "kept");
    writeFile(dir / ".vantrope-notes.tmp", "a user's");

    const std::vector<IncomingFile::Leftover> removed = IncomingFile::removeLeftovers(dir.str());
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].name, ".vantrope-0123456789.tmp");
    EXPECT_EQ(removed[0].bytes, 7);
    EXPECT_EQ(readFile(dir / live), "live bytes");

    // Published beside a file of its name, without a rename that replaces.
    writeFile(dir / "a.txt", "older");
    writer.writeLine("a.txt");
    EXPECT_EQ(writer.readLine(), "a (1).txt");
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(readFile(dir / "a.txt"), "older");
    EXPECT_EQ(readFile(dir / "a (1).txt"), "live bytes");
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{".vantrope-abcdefghij.part", ".vantrope-notes.tmp",
                                        "a (1).txt", "a.txt"}));
}

// Replacing puts the file itself under the name in one step, whatever held the name: a file
// is replaced, a link is replaced rather than written through, and no temporary is left.
TEST(IncomingFile, PublishingReplacesWhatHeldTheNameAndNeverWritesThroughALink)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& name, const fs::path& outside)> before;
    };
    const std::vector<Case> cases{
        {"a free name", [](const fs::path&, const fs::path&) {}},
        {"a file", [](const fs::path& name, const fs::path&) { writeFile(name, "older"); }},
        {"a link to a file elsewhere",
         [](const fs::path& name, const fs::path& outside) {
             writeFile(outside, "elsewhere");
             fs::create_symlink(outside, name);
         }},
        {"a dangling link",
         [](const fs::path& name, const fs::path& outside) { fs::create_symlink(outside, name); }},
    };
    for (const Case& c : cases) {
        TempDir dir, elsewhere;
        const fs::path outside = elsewhere / "target.txt";
        c.before(dir / "a.txt", outside);
        IncomingFile file(dir.str());
        int error = 0;
        ASSERT_TRUE(file.write("new bytes", 9, error)) << c.what;
        EXPECT_EQ(file.publish("a.txt"), 0) << c.what;
        // symlink_status does not follow links, so a link still holding the name fails here even
        // if it leads to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "a.txt"))) << c.what;
        EXPECT_EQ(readFile(dir / "a.txt"), "new bytes") << c.what;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"a.txt"}) << c.what;
        // Also catches writing through the dangling link: that would create the target with "new
        // bytes", which is not "elsewhere".
        if (fs::exists(outside)) {
            EXPECT_EQ(readFile(outside), "elsewhere") << c.what;
        }
        EXPECT_EQ(IncomingFile::removeLeftovers(dir.str()).size(), 0u) << c.what;
    }
}

} // namespace
