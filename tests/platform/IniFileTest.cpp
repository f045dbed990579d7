/*
 * Checks IniFile by putting raw bytes on disk, reading or writing one key, and comparing the
 * result with the expected bytes. Several tests change the file behind an existing IniFile, so
 * each call has to work from the file as it is then. Writes are also judged by their surroundings:
 * no temporary file left, mode, owner and links kept, and nothing changed after a refusal. The
 * tests that need a second user fork a child that gives up root and sends its result back through
 * a pipe.
 */
#include "platform/IniFile.h"

#include "platform/Exceptions.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantrope {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Every entry of a folder with the content of its regular files: what a write may change.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // The map sorts by name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] =
            entry.is_regular_file() ? readFile(entry.path()) : std::string("<not a file>");
    return entries;
}

mode_t modeOf(const fs::path& path)
{
    // The word struct is needed because a function named stat hides the type. The empty braces
    // zero it, so a failed stat gives mode 0 and not a random value.
    struct stat status
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return status.st_mode & 07777;
}

struct stat statusOf(const fs::path& path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
}

constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;

// Runs the write as another, unprivileged user in a child process (the test runs as root) and
// returns what the child saw: "ok" or the exception's message.
std::string writeAsOtherUser(const fs::path& path, const std::string& value)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "<no pipe>";
    // A child is needed because a process that has given up root with setuid cannot take it back
    // for the tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string result = "ok";
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Root's supplementary groups are dropped too, as they could still grant access to
        // the file.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 ||
            ::setuid(kOtherUser) != 0) {
            result = "<setuid failed>";
        } else {
            // Nothing may be thrown past this point, or the child would go on into the test
            // framework as a second copy of the test run.
            try {
                IniFile(path.string()).writeString("S", "k", value);
            } catch (const std::exception& error) {
                result = error.what();
            }
        }
        // After this, _exit ends the child without flushing buffers or running exit handlers
        // copied from the parent.
        [[maybe_unused]] ssize_t written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    // read returns 0 once no process holds the write end, which is why the parent closes its own
    // copy first. Reading comes before waitpid so that a long message cannot fill the pipe and
    // block the child for good.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

class IniFileTest : public ::testing::Test
{
protected:
    TempDir dir_;
    // dir_ must be declared before path_, and path_ before ini_, as each is built from the one
    // before.
    fs::path path_ = dir_ / "app.ini";
    IniFile ini_{path_.string()};
};

TEST_F(IniFileTest, ReadsAHandWrittenFileWithEitherLineEnd)
{
    // Joined below with each line end in turn. The section is spelled "[  tcpinf  ]" and comes
    // back later as "[TCPINF]" to try spaces, case and repetition together.
    const std::string lines[] = {
        "; written by hand",
        "top=outside any section",
        "[Other]",
        "RemotoHost=other section",
        "",
        "[  tcpinf  ]",
        "  remotohost  =  host.example  ",
        "RemotoPort=\t8080\t",
        "# LocalPort=commented out",
        "Empty=",
        "Spaced = a b = c ",
        "RemotoPort=later duplicate",
        "no equals sign",
        "[TCPINF]",
        "RemotoHost=second section",
        "[Last]",
        "Key=unterminated last line",
    };
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Names match without regard to case, and the first match wins: RemotoPort gives 8080 and not
    // "later duplicate", and the second TCPINF section does not replace the host. Only the first
    // '=' splits a line, so Spaced keeps "a b = c". An entry above the first header belongs to no
    // section, and an empty value is returned as empty, not as the default.
    const Case cases[] = {
        {"TCPINF", "RemotoHost", "host.example"},
        {"TCPINF", "REMOTOPORT", "8080"},
        {"tcpinf", "Empty", ""},
        {"TCPINF", "Spaced", "a b = c"},
        {"TCPINF", "LocalPort", "default"},
        {"TCPINF", "top", "default"},
        {"TCPINF", "no equals sign", "default"},
        {"Other", "RemotoHost", "other section"},
        {"Last", "Key", "unterminated last line"},
        {"Missing", "Key", "default"},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        // Line ends go between the lines only, so the last entry has none and must still be read.
        std::string content = lines[0];
        for (std::size_t i = 1; i < std::size(lines); ++i)
            content += lineEnd + lines[i];
        writeFile(path_, content);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key +
                         (lineEnd[0] == '\r' ? " CRLF" : ""));
            EXPECT_EQ(ini_.readString(c.section, c.key, "default"), c.expected);
        }
    }
}

TEST_F(IniFileTest, OneOuterPairOfQuotesIsRemoved)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    // A pair is removed only if the trimmed value starts and ends with the same quote character
    // and these are two separate characters: "a" and "b" loses just its outermost two, while a
    // single quote stays. Spaces inside the quotes survive.
    const Case cases[] = {
        {"k=\"50000\"", "50000"},
        {"k = ' spaced inside ' ", " spaced inside "},
        {"k=\"\"", ""},
        {"k=\"\"twice\"\"", "\"twice\""},
        {"k=\"a\" and \"b\"", "a\" and \"b"},
        {"k=\"unmatched'", "\"unmatched'"},
        {"k=\"", "\""},
        {"k=in\"side\"", "in\"side\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile(path_, std::string("[S]\n") + c.line + "\n");
        EXPECT_EQ(ini_.readString("S", "k", "??"), c.expected);
    }
}

TEST_F(IniFileTest, AByteOrderMarkIsSkippedAndKept)
{
    // If the mark were taken as part of the first line, "[S]" would not be seen as a header and
    // the key would not be found.
    const std::string bom = "\xEF\xBB\xBF";
    writeFile(path_, bom + "[S]\r\nk=1\r\n");
    EXPECT_EQ(ini_.readString("S", "k", "??"), "1");
    ini_.writeString("S", "k", "2");
    ini_.writeString("S", "new", "3");
    // Both the replaced and the added line take the file's CR LF.
    EXPECT_EQ(readFile(path_), bom + "[S]\r\nk=2\r\nnew=3\r\n");
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesTheDefault)
{
    EXPECT_EQ(ini_.readString("S", "K", "??"), "??");
    EXPECT_EQ(IniFile((dir_ / "no-folder" / "app.ini").string()).readString("S", "K", "??"), "??");
    // A folder can't be read as a file; that also gives the default and no exception.
    fs::create_directory(path_);
    EXPECT_EQ(ini_.readString("S", "K", "??"), "??");
}

TEST_F(IniFileTest, ReadCutsTheValueAt2047Bytes)
{
    // "long" is three bytes over the limit and loses exactly these; "exact" sits on it and stays
    // whole.
    const std::string kept(IniFile::kMaxValueBytes, 'a');
    writeFile(path_, "[S]\nlong=" + kept + "bcd\nexact=" + kept + "\n");
    EXPECT_EQ(ini_.readString("S", "long", ""), kept);
    EXPECT_EQ(ini_.readString("S", "exact", ""), kept);
}

TEST_F(IniFileTest, WriteChangesOnlyTheKeyLine)
{
    struct Case
    {
        const char* name;
        // nullopt means that there is no file, an empty string that there is an empty one.
        std::optional<std::string> before;
        std::string section;
        std::string key;
        std::string value;
        std::string after;
    };
    // The key's line is rewritten whole with the caller's spelling and no spaces, so "  remotohost
    // = old " becomes "RemotoHost=new". A new key goes after the section's last entry, ahead of
    // blank lines and of the comment that belongs to the next header. A new section is set off by
    // one blank line, which is not doubled if the file already ends with one. Added lines use the
    // line end the file has, or LF in a new file.
    const Case cases[] = {
        {"new file", std::nullopt, "TCPINF", "LocalDir", "/srv/in", "[TCPINF]\nLocalDir=/srv/in\n"},
        {"empty value", std::nullopt, "TCPINF", "LocalDir", "", "[TCPINF]\nLocalDir=\n"},
        {"empty file", "", "S", "k", "v", "[S]\nk=v\n"},
        {"replace keeps every other byte",
         "; c\n[Other]\nRemotoHost=x\n\n[tcpinf]\n  remotohost = old \nLocalPort=1\n\n[Last]\nK=v",
         "TCPINF", "RemotoHost", "new",
         "; c\n[Other]\nRemotoHost=x\n\n[tcpinf]\nRemotoHost=new\nLocalPort=1\n\n[Last]\nK=v"},
        {"add after the section's last entry", "[S]\na=1\n\n; about Next\n[Next]\nb=2\n", "S", "c",
         "3", "[S]\na=1\nc=3\n\n; about Next\n[Next]\nb=2\n"},
        {"add to a header without line end", "[S]", "S", "c", "3", "[S]\nc=3\n"},
        {"new section after a blank line", "[A]\nx=1\n", "S", "c", "3", "[A]\nx=1\n\n[S]\nc=3\n"},
        {"new section, file ends blank", "[A]\nx=1\n\n", "S", "c", "3", "[A]\nx=1\n\n[S]\nc=3\n"},
        {"new section, no final line end", "[A]\nx=1", "S", "c", "3", "[A]\nx=1\n\n[S]\nc=3\n"},
        {"CR LF replace and keep", "[S]\r\na=1\r\nb=2\r\n", "S", "a", "9", "[S]\r\na=9\r\nb=2\r\n"},
        {"CR LF add", "[S]\r\na=1\r\n\r\n[T]\r\n", "S", "b", "2",
         "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\n"},
        {"CR LF new section", "[A]\r\nx=1", "S", "c", "3", "[A]\r\nx=1\r\n\r\n[S]\r\nc=3\r\n"},
        // The lone CR ends the line: the key added after it must not turn it into part of a
        // value that read without it before.
        {"lone CR at the end", "[S]\r\na=1\r", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
        {"first of two sections", "[S]\na=1\n[s]\nb=2\n", "S", "b", "3",
         "[S]\na=1\nb=3\n[s]\nb=2\n"},
        {"CP932 and UTF-8 bytes pass unchanged", "[S]\nk=\x95\x5C\n", "S", "k", "表\\x",
         "[S]\nk=表\\x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        if (c.before)
            writeFile(path_, *c.before);
        ini_.writeString(c.section, c.key, c.value);
        EXPECT_EQ(readFile(path_), c.after);
        EXPECT_EQ(ini_.readString(c.section, c.key, "??"), c.value);
        // Only app.ini itself may be in the folder.
        EXPECT_EQ(snapshot(dir_.path()).size(), 1u) << "temporary file left behind";
    }
}

TEST_F(IniFileTest, RefusedWriteLeavesTheFolderAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        // The file the write is aimed at, which in two cases is not path_; path_ is there all the
        // same and must stay untouched.
        std::string path;
        std::string key;
        std::string value;
    };
    const std::string path = path_.string();
    const std::string original = "[S]\nk=old\n";
    // A line break in a value would add an entry of its own, here Injected=1, and a key "k=x"
    // would read back as key "k" with the value "x=v". The read-only case needs a check of its
    // own, since renaming a new file over a read-only one takes rights on the folder only.
    const Case cases[] = {
        {"read-only file", [&] { fs::permissions(path_, fs::perms::owner_read); }, path, "k",
         "new"},
        {"folder missing", [] {}, (dir_ / "gone" / "app.ini").string(), "k", "new"},
        {"a folder in its place", [&] { fs::create_directory(dir_ / "sub.ini"); },
         (dir_ / "sub.ini").string(), "k", "new"},
        {"LF in value", [] {}, path, "k", "a\nInjected=1"},
        {"CR in value", [] {}, path, "k", "a\rb"},
        {"NUL in value", [] {}, path, "k", std::string("a\0b", 3)},
        {"LF in key", [] {}, path, "k\n[T]\nx", "v"},
        {"= in key", [] {}, path, "k=x", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path_);
        fs::remove_all(dir_ / "sub.ini");
        writeFile(path_, original);
        c.setUp();
        // Taken after setUp, so that its own changes don't count as changes made by the write.
        const auto before = snapshot(dir_.path());
        const mode_t modeBefore = modeOf(path_);

        EXPECT_THROW(IniFile(c.path).writeString("S", c.key, c.value), Exception);

        EXPECT_EQ(snapshot(dir_.path()), before);
        EXPECT_EQ(modeOf(path_), modeBefore);
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(IniFileTest, WriteKeepsTheFileModeAndNewFilesFollowTheUmask)
{
    writeFile(path_, "[S]\nk=1\n");
    // 0640 is neither the 0600 that mkstemp gives nor the 0644 of the common umask 022, so it
    // shows whether the old mode was carried over.
    fs::permissions(path_, static_cast<fs::perms>(0640));
    ini_.writeString("S", "k", "2");
    EXPECT_EQ(modeOf(path_), 0640u);

    fs::path fresh = dir_ / "fresh.ini";
    // 0666 without the bits of 027 is 0640. The umask belongs to the whole process, so it is put
    // back right after the write.
    mode_t saved = ::umask(027);
    IniFile(fresh.string()).writeString("S", "k", "1");
    ::umask(saved);
    EXPECT_EQ(modeOf(fresh), 0640u);
}

TEST_F(IniFileTest, WriteThroughASymbolicLinkUpdatesItsTarget)
{
    fs::path real = dir_ / "real.ini";
    writeFile(real, "[S]\nk=1\n");
    // A rename onto the link's own path would replace the link with a regular file and leave the
    // target with the old value.
    fs::create_symlink(real, path_);
    ini_.writeString("S", "k", "2");
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(readFile(real), "[S]\nk=2\n");
}

TEST_F(IniFileTest, ReaderNeverSeesAHalfWrittenFile)
{
    // A large file with the key last: a reader catching the file mid-write would miss the key or
    // see it cut short.
    std::string padding = "[Padding]\n";
    for (int i = 0; i < 10000; ++i)
        padding += "filler" + std::to_string(i) + "=..........................................\n";
    // Both values are shorter than the 2047 bytes at which a read cuts, so a good read gives one
    // of them whole.
    const std::string first(1500, 'a');
    const std::string second(1500, 'b');
    writeFile(path_, padding + "[S]\nk=" + first + "\n");

    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        IniFile ini(path_.string());
        while (!done) {
            std::string value = ini.readString("S", "k", "missing");
            // The default "missing" counts as a bad read too: the key is in the file before,
            // during and after each write.
            if (value != first && value != second)
                ++badReads;
        }
    });
    // Starts with second, as the file already holds first, so that each write changes the value.
    for (int i = 0; i < 20; ++i)
        ini_.writeString("S", "k", i % 2 ? first : second);
    done = true;
    reader.join();

    EXPECT_EQ(badReads, 0);
}

} // namespace
} // namespace vantrope

namespace vantrope {
namespace {

// Saving where the folder takes no new file or the file is not the writer's own: the file is
// written in place, and keeps its owner, its mode and its other hard links.
TEST_F(IniFileTest, WritesInPlaceWhereARenameWouldNotKeepTheFile)
{
    // Only root may give files to other users and let the child become one.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    struct Case
    {
        const char* name;
        mode_t folderMode;
        uid_t fileOwner;
        bool hardLink;
    };
    // Each case rules out a rename for its own reason. In a root-owned 0755 folder the other user
    // can't create a file; a new file in place of another user's would belong to the writer; a
    // sticky folder forbids replacing another user's file; and with a second hard link a rename
    // would leave the old content under the other name.
    const Case cases[] = {
        {"read-only folder, writable file", 0755, 0, false},
        {"another user's file", 0777, 4242, false},
        {"another user's file in a sticky folder", 01777, 4242, false},
        {"a file with a second hard link", 0777, kOtherUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, since the modes and owners set here would get in the way
        // of the next one.
        TempDir dir;
        const fs::path path = dir / "app.ini";
        writeFile(path, "[S]\nk=old\nother=kept\n");
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, 4243), 0);
        // Anyone may write the file itself, so what stands in the way is only the folder, the
        // owner or the link.
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        if (c.hardLink)
            fs::create_hard_link(path, dir / "link.ini");
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        const struct stat before = statusOf(path);

        EXPECT_EQ(writeAsOtherUser(path, "new"), "ok");

        const struct stat after = statusOf(path);
        EXPECT_EQ(readFile(path), "[S]\nk=new\nother=kept\n");
        // The same inode number shows that the file was written in place; a renamed file would
        // bring its own.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(snapshot(dir.path()).size(), c.hardLink ? 2u : 1u) << "temporary file left";
        if (c.hardLink) {
            EXPECT_EQ(readFile(dir / "link.ini"), readFile(path));
        }
    }
}

TEST_F(IniFileTest, AnotherUsersReadOnlyFileIsRefusedWithThePathAndTheReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    TempDir dir;
    const fs::path path = dir / "app.ini";
    writeFile(path, "[S]\nk=old\n");
    // The file is root's and others may only read it, while the open folder would let them rename
    // a new file over it. The refusal therefore has to follow the file's own permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // The child passes on the exception's message, which must name the file and the system's
    // reason.
    EXPECT_EQ(writeAsOtherUser(path, "new"), path.string() + ": Permission denied");
    EXPECT_EQ(readFile(path), "[S]\nk=old\n");
}

} // namespace
} // namespace vantrope
