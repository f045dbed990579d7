#include "app/settings/FileManagerScripts.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;

class FileManagerScriptsTest : public testing::Test
{
protected:
    test::TempDir dir_;
    FileManagerScripts scripts_{dir_ / "data", dir_ / "config"};
    fs::path packaged_ = fs::path(VANTROPE_PACKAGING_DIR) / "send-with-vantrope";
};

TEST_F(FileManagerScriptsTest, GoesIntoEachScriptsFolderAndComesOutAgain)
{
    const std::vector<fs::path> expected = {dir_ / "data/nautilus/scripts/Vantrope で送る",
                                            dir_ / "data/nemo/scripts/Vantrope で送る",
                                            dir_ / "config/caja/scripts/Vantrope で送る"};
    EXPECT_EQ(scripts_.targets(), expected);
    EXPECT_FALSE(scripts_.installed());
    // Another script of the user's stays where it is.
    fs::create_directories(dir_ / "data/nemo/scripts");
    test::writeFile(dir_ / "data/nemo/scripts/mine", "#!/bin/sh\n");

    scripts_.install(packaged_);
    scripts_.install(packaged_); // again, over its own copies
    EXPECT_TRUE(scripts_.installed());
    for (const fs::path& target : expected) {
        EXPECT_EQ(test::readFile(target), test::readFile(packaged_)) << target;
        EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
    }

    fs::remove(expected[1]);
    EXPECT_FALSE(scripts_.installed());
    scripts_.remove();
    scripts_.remove(); // nothing left to remove
    for (const fs::path& target : expected)
        EXPECT_FALSE(fs::exists(target)) << target;
    EXPECT_TRUE(fs::exists(dir_ / "data/nemo/scripts/mine"));

    // A file where a scripts folder would be holds no script to remove; a folder with files
    // under the script's name stays, and says so.
    fs::remove_all(dir_ / "config/caja");
    test::writeFile(dir_ / "config/caja", "x");
    EXPECT_NO_THROW(scripts_.remove());
    fs::create_directories(expected[0] / "inside");
    EXPECT_THROW(scripts_.remove(), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(expected[0] / "inside"));
}

// The menu entry is named in the user's language; a script installed under the name of the
// other language, by an older version or before the language changed, is the same script.
TEST_F(FileManagerScriptsTest, AScriptUnderItsOtherNameCountsIsReplacedAndIsRemoved)
{
    const FileManagerScripts english(dir_ / "data", dir_ / "config", "Send with Vantrope");
    const FileManagerScripts japanese(dir_ / "data", dir_ / "config", "Vantrope で送る");
    EXPECT_EQ(english.targets().front(), dir_ / "data/nautilus/scripts/Send with Vantrope");

    japanese.install(packaged_);
    EXPECT_TRUE(english.installed());
    english.install(packaged_);
    for (const fs::path& target : japanese.targets())
        EXPECT_FALSE(fs::exists(target)) << "a second entry stayed in the menu: " << target;
    for (const fs::path& target : english.targets())
        EXPECT_TRUE(fs::is_regular_file(target)) << target;

    // Installed in one language, removed in the other: nothing stays.
    english.install(packaged_);
    test::writeFile(japanese.targets()[2], "#!/bin/sh\n");
    japanese.remove();
    for (const auto* scripts : {&english, &japanese}) {
        EXPECT_FALSE(scripts->installed());
        for (const fs::path& target : scripts->targets())
            EXPECT_FALSE(fs::exists(target)) << target;
    }
}

TEST_F(FileManagerScriptsTest, TheFoldersFollowTheUsersBaseFolders)
{
    {
        test::ScopedEnv data("XDG_DATA_HOME", "/x/data");
        test::ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(FileManagerScripts::forUser().targets().front(),
                  "/x/data/nautilus/scripts/Vantrope で送る");
        EXPECT_EQ(FileManagerScripts::forUser().targets().back(),
                  "/x/config/caja/scripts/Vantrope で送る");
    }
    // Unset, or not absolute as the base directory rules require: the defaults in the home.
    test::ScopedEnv home("HOME", "/home/u");
    test::ScopedEnv data("XDG_DATA_HOME", "relative");
    test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(FileManagerScripts::forUser().targets(),
              (std::vector<fs::path>{"/home/u/.local/share/nautilus/scripts/Vantrope で送る",
                                     "/home/u/.local/share/nemo/scripts/Vantrope で送る",
                                     "/home/u/.config/caja/scripts/Vantrope で送る"}));
}

TEST_F(FileManagerScriptsTest, TheScriptHandsEverySelectedNameToTheProgramUnchanged)
{
    // A stand-in for the program that writes each argument on a line of its own.
    fs::create_directories(dir_ / "bin");
    test::writeFile(dir_ / "bin/vantrope",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                        (dir_ / "args").string() + "'\n");
    fs::permissions(dir_ / "bin/vantrope", fs::perms::owner_all);
    scripts_.install(packaged_);

    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QString::fromStdString((dir_ / "bin").string()) + ":/usr/bin:/bin");
    script.setProcessEnvironment(environment);
    script.start(QString::fromStdString(scripts_.targets().front().string()),
                 {"a b.txt", "-x", "$(touch pwned)", "写真.jpg"});
    ASSERT_TRUE(script.waitForFinished());
    EXPECT_EQ(script.exitCode(), 0);
    EXPECT_EQ(test::readFile(dir_ / "args"), "--send\n--\na b.txt\n-x\n$(touch pwned)\n写真.jpg\n");
}

} // namespace
} // namespace vantrope
