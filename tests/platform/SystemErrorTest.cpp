#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrope {
namespace {

// The texts come in the locale asked for, whatever the process's own, and a locale the system
// lacks changes nothing.
TEST(SystemErrorTest, TextsFollowTheLocaleSet)
{
    ASSERT_TRUE(setSystemErrorLocale("C"));
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
    ASSERT_TRUE(setSystemErrorLocale("ja_JP.UTF-8"))
        << "the locale ja_JP.UTF-8 is missing: scripts/deps generates it";
    EXPECT_EQ(systemErrorText(ENOENT), "そのようなファイルやディレクトリはありません");
    EXPECT_EQ(systemErrorText(ECONNREFUSED), "接続を拒否されました");
    EXPECT_FALSE(setSystemErrorLocale("xx_NOWHERE.UTF-8"));
    EXPECT_EQ(systemErrorText(ENOENT), "そのようなファイルやディレクトリはありません");
    ASSERT_TRUE(setSystemErrorLocale("C"));
    EXPECT_EQ(systemErrorText(ECONNREFUSED), "Connection refused");
    // Unknown numbers have a text too, and the trailing period rule still holds.
    EXPECT_EQ(systemErrorText(12345), "Unknown error 12345");
}

} // namespace
} // namespace vantrope
