/*
 * Exercises TFileStream on real files in temporary directories: which paths each mode refuses,
 * what reads and writes deliver, and how an open stream keeps others out. Refusals are compared as
 * whole messages, so the wording, the path and the system's error text with its trailing space all
 * count. The failureOf helper opens a stream and closes it at once, so a probe that succeeds
 * leaves nothing held.
 */
#include "TFileStream.h"

#include "Exceptions.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace vantrope {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using Mode = TFileStream::Mode;

// The message of the exception that opening path in mode raises, if any.
template <typename Error> std::optional<std::string> failureOf(const std::string& path, Mode mode)
{
    // Only Error is caught, so the template argument also checks the exception's type: another
    // type escapes and fails the test.
    try {
        TFileStream stream(path, mode);
    } catch (const Error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST(TFileStreamTest, OpenReadRefusesWhatIsNotAnExistingFile)
{
    TempDir dir;
    const std::string folder = dir.str();
    const std::string missing = (dir / "missing.txt").string();

    EXPECT_EQ(failureOf<EFOpenError>(folder, Mode::OpenRead),
              "ファイル " + folder + " は開けません。 Is a directory ");
    EXPECT_EQ(failureOf<EFOpenError>(missing, Mode::OpenRead),
              "ファイル " + missing + " は開けません。 No such file or directory ");
}

TEST(TFileStreamTest, OpenReadReadsTheBytesAndTheSize)
{
    TempDir dir;
    // The explicit length keeps the embedded null: 4 letters, CR LF, the null, 6 letters and 0xff
    // make 14 bytes.
    const std::string content("line\r\n\0binary\xff", 14);
    writeFile(dir / "a.bin", content);

    TFileStream stream((dir / "a.bin").string(), Mode::OpenRead);
    EXPECT_EQ(stream.Size(), static_cast<off_t>(content.size()));
    // The buffer is larger than the file, so the read has to report the 14 bytes it got and not
    // the 64 it was asked for.
    std::string read(64, '\0');
    ASSERT_EQ(stream.Read(read.data(), read.size()), static_cast<ssize_t>(content.size()));
    read.resize(content.size());
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream.Read(read.data(), read.size()), 0);
}

TEST(TFileStreamTest, AHeldFileCannotBeOpenedAgainNorEmptied)
{
    TempDir dir;
    const std::string path = (dir / "held.txt").string();
    const std::string busy = "Resource temporarily unavailable ";

    for (Mode holder : {Mode::OpenRead, Mode::Create}) {
        SCOPED_TRACE(holder == Mode::OpenRead ? "held for reading" : "held by a create");
        writeFile(path, "keep me");
        {
            TFileStream held(path, holder);
            if (holder == Mode::Create)
                held.Write("mine", 4);
            // A plain read gets through despite the hold. It yields "keep me" under a reader and
            // "mine" under a create, which emptied the file first.
            const std::string content = readFile(path);

            EXPECT_EQ(failureOf<EFOpenError>(path, Mode::OpenRead),
                      "ファイル " + path + " は開けません。 " + busy);
            EXPECT_EQ(failureOf<EFCreateError>(path, Mode::Create),
                      "ファイル " + path + " を作成できません。 " + busy);
            // The refused Create must leave the content alone, so emptying may come only after the
            // hold is gained.
            EXPECT_EQ(readFile(path), content);
        }
        // Leaving the scope destroyed the holder, and the same path opens again.
        EXPECT_EQ(failureOf<EFOpenError>(path, Mode::OpenRead), std::nullopt);
    }
}

TEST(TFileStreamTest, CreateReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = (dir / "out.txt").string();
    writeFile(path, "old and longer content");
    {
        TFileStream stream(path, Mode::Create);
        // The old content is gone as soon as the stream opens, before anything is written.
        EXPECT_EQ(readFile(path), "");
        const std::string content(100000, 'n');
        EXPECT_EQ(stream.Write(content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        EXPECT_EQ(stream.Size(), 100000);
    }
    EXPECT_EQ(readFile(path), std::string(100000, 'n'));
}

TEST(TFileStreamTest, CreateRefusesWhatCannotBecomeTheFile)
{
    TempDir dir;
    TempDir elsewhere;
    const std::string target = (elsewhere / "target.txt").string();
    writeFile(target, "outside");
    const std::string link = (dir / "link.txt").string();
    // The link leads to an existing, writable file in another directory. Create has to refuse the
    // link itself and leave its target untouched.
    std::filesystem::create_symlink(target, link);
    const std::string inMissingFolder = (dir / "no" / "file.txt").string();
    const std::string folder = dir.str();

    EXPECT_EQ(failureOf<EFCreateError>(link, Mode::Create),
              "ファイル " + link + " を作成できません。 Too many levels of symbolic links ");
    EXPECT_EQ(readFile(target), "outside");
    EXPECT_EQ(failureOf<EFCreateError>(inMissingFolder, Mode::Create),
              "ファイル " + inMissingFolder + " を作成できません。 No such file or directory ");
    EXPECT_EQ(failureOf<EFCreateError>(folder, Mode::Create),
              "ファイル " + folder + " を作成できません。 Is a directory ");
}

} // namespace
} // namespace vantrope
