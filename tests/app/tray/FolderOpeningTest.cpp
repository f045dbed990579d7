#include "app/tray/FolderOpening.h"

#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrope {
namespace {

// A stand-in xdg-open first on PATH that ends with the status in the file next to it, read
// before it logs what it was asked to open.
class FolderOpeningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir_ / "bin");
        test::writeFile(dir_ / "bin" / "xdg-open",
                        "#!/bin/sh\nstatus=$(cat '" + (dir_ / "status").string() +
                            "')\nprintf '%s\\n' \"$1\" >> '" + (dir_ / "log").string() +
                            "'\nexit $status\n");
        std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // Opens path with xdg-open ending with status; waits until it has run.
    void openEnding(FolderOpening& opening, int status, const std::string& path)
    {
        test::writeFile(dir_ / "status", std::to_string(status));
        const std::size_t before = lines();
        opening.open(path);
        ASSERT_TRUE(test::waitUntil([&] { return lines() > before; }));
    }

    std::size_t lines() const
    {
        if (!std::filesystem::exists(dir_ / "log"))
            return 0;
        const std::string log = test::readFile(dir_ / "log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    test::TempDir dir_;
    std::string oldPath_;
};

// Each kind of failure is told once until an open works; what opened says nothing.
TEST_F(FolderOpeningTest, AFailureIsToldOnceUntilAnOpenWorks)
{
    FolderOpening opening;
    QSignalSpy failed(&opening, &FolderOpening::failed);
    openEnding(opening, 0, "/save");
    openEnding(opening, 3, "/save");
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), FolderOpening::failureText("/save", 3));

    openEnding(opening, 3, "/save");
    openEnding(opening, 4, "/save/a.pdf");
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 2; }));
    EXPECT_EQ(failed.at(1).at(0).toString(), FolderOpening::failureText("/save/a.pdf", 4));

    openEnding(opening, 0, "/save");
    openEnding(opening, 3, "/save");
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 3; }));
    // Opens that went well before and after never made a message.
    QTest::qWait(100);
    EXPECT_EQ(failed.count(), 3);
}

TEST_F(FolderOpeningTest, NoXdgOpenIsTold)
{
    ::setenv("PATH", (dir_ / "nothing").c_str(), 1);
    FolderOpening opening;
    QSignalSpy failed(&opening, &FolderOpening::failed);
    opening.open("/save");
    ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), FolderOpening::failureText("/save", 127));
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("xdg-open"));
}

} // namespace
} // namespace vantrope
