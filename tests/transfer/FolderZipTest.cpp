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
