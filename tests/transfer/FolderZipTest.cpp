#include "transfer/FolderZip.h"

#include "platform/Exceptions.h"
#include "platform/UniqueFd.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Keeps the archive's records in a file. The pieces of file data that go as they come (the
// large ones) become holes: the tests read the records, and an archive of many GiB then takes
// little disk.
class SparseFileSink
{
public:
    explicit SparseFileSink(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {}
    // The archive's length, holes at its end included.
    bool finish() { return ::ftruncate(fd_.get(), end_) == 0; }

    bool operator()(const char* bytes, std::size_t size)
    {
        const bool data = size > 64 * 1024;
        if (!data && ::pwrite(fd_.get(), bytes, size, end_) != static_cast<ssize_t>(size))
            return false;
        end_ += static_cast<off_t>(size);
        return true;
    }

private:
    UniqueFd fd_;
    off_t end_ = 0;
};

// The names and sizes that Python's reader finds in the central directory, one "NAME SIZE" a
// line.
std::string listing(const fs::path& zip)
{
    ChildProcess python({"python3", "-c",
                         "import sys, zipfile\n"
                         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                         "    print(i.filename, i.file_size)\n",
                         zip.string()});
    EXPECT_EQ(python.wait(60s), 0) << python.err();
    return python.out();
}

TEST(FolderZipTest, TheArchiveIsNamedForTheFolderHowEverItsPathIsWritten)
{
    TempDir dir;
    fs::create_directories(dir / "作業" / "sub");
    for (const std::string& path :
         {(dir / "作業").string(), (dir / "作業").string() + "//", (dir / "作業/sub/..").string()})
        EXPECT_EQ(FolderZip(path).archiveName(), "作業.zip") << path;
    EXPECT_THROW(FolderZip((dir / "missing").string()), FileOpenError);
}

// A file changed between its header and its end would leave an archive that lies about it: the
// transfer ends instead, to be cut off with a reset.
TEST(FolderZipTest, AFileThatChangesWhileArchivedEndsTheArchive)
{
    const struct
    {
        const char* how;
        void (*change)(const fs::path&);
    } cases[] = {{"shrinks", [](const fs::path& file) { fs::resize_file(file, 1000); }},
                 {"grows", [](const fs::path& file) {
                      std::FILE* f = std::fopen(file.c_str(), "ab");
                      std::fputs("more", f);
                      std::fclose(f);
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        fs::create_directory(dir / "f");
        writeFile(dir / "f" / "data", std::string(4u << 20, 'd'));
        FolderZip zip((dir / "f").string());
        bool changed = false;
        const FolderZip::Result result = zip.send([](const char*, std::size_t) { return true; },
                                                  [&](long long) {
                                                      if (!std::exchange(changed, true))
                                                          c.change(dir / "f" / "data");
                                                  },
                                                  1u << 20);
        EXPECT_EQ(result.end, FolderZip::End::Changed);
        EXPECT_EQ(result.entry, "f/data");
    }
}

// The folder is walked as the archive is written: a file gone after the count is not in the
// archive and not reported, and the size counted drops to what the archive holds.
TEST(FolderZipTest, AFileGoneAfterTheCountIsNotInTheArchive)
{
    TempDir dir;
    fs::create_directory(dir / "f");
    writeFile(dir / "f" / "a", "aaaa");
    writeFile(dir / "f" / "b", "bbbbbbbb");
    FolderZip zip((dir / "f").string());
    EXPECT_EQ(zip.sourceSize(), 12);
    fs::remove(dir / "f" / "a");
    SparseFileSink sink(dir / "f.zip");
    const FolderZip::Result result = zip.send(std::ref(sink), {}, 4096);
    ASSERT_EQ(result.end, FolderZip::End::Complete);
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(result.sourceBytes, 8);
    EXPECT_EQ(result.files, 1);
    EXPECT_EQ(result.archiveBytes, static_cast<long long>(fs::file_size(dir / "f.zip")));
    EXPECT_EQ(zip.sourceSize(), 8);
    EXPECT_TRUE(zip.skipped().empty());
    EXPECT_EQ(listing(dir / "f.zip"), "f/ 0\nf/b 8\n");
}

// What went into the archive, and what the send left out, as "PATH REASON" lines.
struct Sent
{
    std::string listing;
    std::string skipped;
};

Sent sendInto(FolderZip& zip, const fs::path& archive, const FolderZip::Progress& progress = {})
{
    SparseFileSink sink(archive);
    const FolderZip::Result result = zip.send(std::ref(sink), progress, 4096);
    EXPECT_EQ(result.end, FolderZip::End::Complete) << result.entry;
    EXPECT_TRUE(sink.finish());
    Sent sent{listing(archive), {}};
    for (const SkippedEntry& entry : zip.skipped())
        sent.skipped += entry.path + " " + std::to_string(static_cast<int>(entry.reason)) + "\n";
    return sent;
}

std::string skippedLine(const std::string& path, SkippedEntry::Reason reason)
{
    return path + " " + std::to_string(static_cast<int>(reason)) + "\n";
}

// A folder that another user may change while it is sent: while the first file goes out, an
// entry further on is swapped for a link to a folder or file outside. What goes out stays under
// the folder as it was opened, and the swapped entry is reported, not followed.
TEST(FolderZipTest, WhatIsSwappedForALinkOutsideWhileTheArchiveGoesIsLeftOut)
{
    const struct
    {
        const char* what;
        const char* swapped; // under pub/
        bool folder;
    } cases[] = {{"a sub-folder not yet reached", "z_sub", true},
                 {"a file not yet reached", "z_file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "pub" / "z_sub");
        fs::create_directories(dir / "outside");
        writeFile(dir / "pub" / "a_first", std::string(64 * 1024, 'a'));
        writeFile(dir / "pub" / "z_sub" / "secret.txt", "ours");
        writeFile(dir / "pub" / "z_file", "ours");
        writeFile(dir / "outside" / "secret.txt", "not for the peer");
        FolderZip zip((dir / "pub").string());
        bool swapped = false;
        const fs::path entry = dir / "pub" / c.swapped;
        const Sent sent = sendInto(zip, dir / "pub.zip", [&](long long) {
            if (std::exchange(swapped, true))
                return;
            fs::remove_all(entry);
            fs::create_symlink(c.folder ? dir / "outside" : dir / "outside" / "secret.txt", entry);
        });
        ASSERT_TRUE(swapped);
        EXPECT_EQ(sent.skipped,
                  skippedLine(std::string("pub/") + c.swapped, SkippedEntry::Reason::LinkOutside));
        EXPECT_EQ(sent.listing, c.folder ? "pub/ 0\npub/a_first 65536\npub/z_file 4\n"
                                         : "pub/ 0\npub/a_first 65536\npub/z_sub/ 0\n"
                                           "pub/z_sub/secret.txt 4\n");
    }
}

// A sub-folder already being walked is moved away and a link to an outside folder put in its
// place: the walk goes on in the folder it opened, never in the one the link names.
TEST(FolderZipTest, AFolderSwappedWhileItIsWalkedIsReadAsItWasOpened)
{
    TempDir dir;
    fs::create_directories(dir / "pub" / "sub");
    fs::create_directories(dir / "outside");
    writeFile(dir / "pub" / "sub" / "a", std::string(64 * 1024, 'a'));
    writeFile(dir / "pub" / "sub" / "b", "ours");
    writeFile(dir / "outside" / "b", "not for the peer");
    FolderZip zip((dir / "pub").string());
    bool swapped = false;
    const Sent sent = sendInto(zip, dir / "pub.zip", [&](long long) {
        if (std::exchange(swapped, true))
            return;
        fs::rename(dir / "pub" / "sub", dir / "pub" / "moved");
        fs::create_directory_symlink(dir / "outside", dir / "pub" / "sub");
    });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(sent.skipped, "");
    EXPECT_EQ(sent.listing, "pub/ 0\npub/sub/ 0\npub/sub/a 65536\npub/sub/b 4\n");
}

// Links are resolved through the folder's own descriptors, one component at a time: those that
// end inside are archived under their own names, however they get there; those that pass
// outside on the way, even to come back, are left out.
TEST(FolderZipTest, LinksAreFollowedOnlyWhereTheyStayInside)
{
    using Reason = SkippedEntry::Reason;
    TempDir dir;
    const fs::path top = dir / "top";
    fs::create_directories(top / "data" / "deep");
    fs::create_directories(dir / "outside");
    writeFile(top / "data" / "deep" / "f", "12345");
    writeFile(dir / "outside" / "secret", "not for the peer");
    fs::create_directory_symlink("data", top / "l_data");
    fs::create_symlink("l_data/deep/../deep/f", top / "l_chain");
    fs::create_symlink(fs::canonical(top) / "data" / "deep" / "f", top / "l_absolute");
    fs::create_symlink("../top/data/deep/f", top / "l_out_and_back");
    fs::create_directory_symlink(dir / "outside", top / "l_outside_folder");
    fs::create_symlink("l_outside_folder/secret", top / "l_through_outside");
    fs::create_symlink("missing", top / "l_dangling");
    fs::create_directory_symlink(".", top / "l_self");
    FolderZip zip(top.string());
    const Sent sent = sendInto(zip, dir / "top.zip");
    EXPECT_EQ(sent.listing, "top/ 0\ntop/data/ 0\ntop/data/deep/ 0\ntop/data/deep/f 5\n"
                            "top/l_absolute 5\ntop/l_chain 5\ntop/l_data/ 0\n"
                            "top/l_data/deep/ 0\ntop/l_data/deep/f 5\n");
    EXPECT_EQ(sent.skipped, skippedLine("top/l_dangling", Reason::Unreadable) +
                                skippedLine("top/l_out_and_back", Reason::LinkOutside) +
                                skippedLine("top/l_outside_folder", Reason::LinkOutside) +
                                skippedLine("top/l_self", Reason::LinkLoop) +
                                skippedLine("top/l_through_outside", Reason::LinkOutside));
}

// Sizes past 4 GiB do not fit the classic records: the entry and the directory use Zip64.
TEST(FolderZipTest, AFileOverFourGiBGoesWithZip64Records)
{
    TempDir dir;
    fs::create_directory(dir / "big");
    const long long size = (4LL << 30) + 3;
    {
        UniqueFd file(::open((dir / "big" / "disk.img").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::pwrite(file.get(), "end", 3, size - 3), 3);
    }
    writeFile(dir / "big" / "after.txt", "after");
    FolderZip zip((dir / "big").string());
    SparseFileSink sink(dir / "big.zip");
    const FolderZip::Result result = zip.send(std::ref(sink), {}, 1u << 20);
    ASSERT_EQ(result.end, FolderZip::End::Complete);
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(result.sourceBytes, size + 5);
    // A reader that took the 32-bit fields would find neither the size nor the entry after it.
    EXPECT_EQ(listing(dir / "big.zip"),
              "big/ 0\nbig/after.txt 5\nbig/disk.img " + std::to_string(size) + "\n");
}

} // namespace
