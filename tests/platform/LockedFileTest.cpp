/*
 * Opens files in temporary directories through LockedFile and checks which paths are refused and
 * with what message, that bytes come back unchanged, and that a second open fails while the first
 * object lives. failureOf turns an attempt into an optional message, so tests can compare success
 * and failure alike.
 */
#include "platform/LockedFile.h"

#include "platform/Exceptions.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>

namespace vantrope {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// The message of the exception that opening path raises, if any.
std::optional<std::string> failureOf(const std::string& path)
{
    try {
        // Destroyed at the end of the try block, so a successful attempt does not keep the file
        // held.
        LockedFile file(path);
    } catch (const FileOpenError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST(LockedFileTest, RefusesWhatIsNotAnExistingFile)
{
    TempDir dir;
    const std::string folder = dir.str();
    const std::string missing = (dir / "missing.txt").string();

    EXPECT_EQ(failureOf(folder), "cannot open " + folder + ": Is a directory");
    EXPECT_EQ(failureOf(missing), "cannot open " + missing + ": No such file or directory");
}

TEST(LockedFileTest, ReadsTheBytesAndTheSize)
{
    TempDir dir;
    // The length keeps the embedded NUL: 4 + 2 + 1 + 6 + 1 = 14 bytes.
    const std::string content("line\r\n\0binary\xff", 14);
    writeFile(dir / "a.bin", content);

    LockedFile stream((dir / "a.bin").string());
    EXPECT_EQ(stream.size(), static_cast<off_t>(content.size()));
    // Larger than the content, so the first read must come back short with 14.
    std::string read(64, '\0');
    ASSERT_EQ(stream.read(read.data(), read.size()), static_cast<ssize_t>(content.size()));
    read.resize(content.size());
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream.read(read.data(), read.size()), 0);
}

TEST(LockedFileTest, AHeldFileCannotBeOpenedAgain)
{
    TempDir dir;
    const std::string path = (dir / "held.txt").string();
    // The system's text for EAGAIN: a held file is refused, not waited for.
    const std::string busy = "Resource temporarily unavailable";

    writeFile(path, "keep me");
    {
        LockedFile held(path);
        EXPECT_EQ(failureOf(path), "cannot open " + path + ": " + busy);
        EXPECT_EQ(readFile(path), "keep me");
    }
    EXPECT_EQ(failureOf(path), std::nullopt);
}

} // namespace
} // namespace vantrope
