#include "history/HistoryStore.h"

#include "HistoryTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace vantrope;
using namespace vantrope::test;

namespace {

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// A umask as most desktops have it, which left the store readable by everyone.
class PrivateStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { oldMask_ = ::umask(022); }
    void TearDown() override { ::umask(oldMask_); }

    // Writes a row and checks the modes while the store is open, with its WAL and shared-memory
    // files beside it.
    void expectPrivate(const std::filesystem::path& store)
    {
        HistoryStore history(store.string());
        history.record(historyRow(1));
        history.flush();
        EXPECT_EQ(modeOf(store.parent_path()), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::filesystem::path file = store.string() + suffix;
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            EXPECT_EQ(modeOf(file), 0600u) << file;
        }
    }

    mode_t oldMask_ = 0;
    TempDir dir_;
};

TEST_F(PrivateStoreTest, NewStoreAndItsFoldersAreTheUsersOnly)
{
    const auto store = dir_ / "state/vantrope/history.sqlite";
    expectPrivate(store);
    // A state folder that did not exist is made as the XDG base directories want it.
    EXPECT_EQ(modeOf(dir_ / "state"), 0700u);
}

// A store an older version made with the umask's modes, its WAL files left by a crash: all are
// tightened at the next opening; the folders above the store's own are left as they are.
TEST_F(PrivateStoreTest, ExistingReadableStoreIsTightenedAtOpen)
{
    const auto folder = dir_ / "state/vantrope";
    const auto store = folder / "history.sqlite";
    {
        HistoryStore history(store.string());
        history.record(historyRow(1));
    }
    std::filesystem::create_directories(folder);
    ::chmod((dir_ / "state").c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod(store.c_str(), 0644);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::ofstream(store.string() + suffix).close();
        ::chmod((store.string() + suffix).c_str(), 0644);
    }
    expectPrivate(store);
    EXPECT_EQ(modeOf(dir_ / "state"), 0755u);
}

} // namespace
