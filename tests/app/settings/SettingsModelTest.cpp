/*
 * Runs a SettingsModel on a real ini file in a temporary folder, in both directions: an edit made
 * by another program must come out as one changed signal that names the differing keys, and a save
 * must write once and leave foreign lines alone. The fixture sets up the path, the message hook
 * and the file before the model, and the tests then compare signals, model content and file text.
 */
#include "app/settings/SettingsModel.h"

#include "app/settings/SettingsMessage.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;

class SettingsModelTest : public testing::Test
{
protected:
    SettingsModelTest()
    {
        // The model is given no path, so this override is what leads it to file(), beside the
        // pretended executable. The file must be there before the model is built: the tests expect
        // its values at once, without a wait.
        setExecutablePathOverride((dir_ / "vantrope").string());
        setSettingsMessageHook(
            [this](const std::string& text, const std::string&) { messages_.push_back(text); });
        test::writeFile(file(), kFile);
        model_ = std::make_unique<SettingsModel>();
    }
    ~SettingsModelTest() override
    {
        // The model goes while the hook and the override still stand. The hook captures this, so
        // it must not outlive the fixture and be called in a later test.
        model_.reset();
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    fs::path file() const { return dir_ / "vantrope.ini"; }
    // Another program's edit that replaces the file by a rename, as many editors save.
    void replaceByRename(const std::string& content) const
    {
        test::writeFile(dir_ / "vantrope.ini.new", content);
        // Both names lie in one folder, so the rename replaces the file in one step and the path
        // then leads to a new file. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_EQ(std::rename((dir_ / "vantrope.ini.new").c_str(), file().c_str()), 0);
    }

    // Has no [Options], so a save of options must add that section. 5002 occurs once, which the
    // replace calls below rely on.
    static constexpr const char* kFile = "; written by hand\n"
                                         "[TCPINF]\n"
                                         "RemotoHost=peer\n"
                                         "RemotoPort=5001\n"
                                         "LocalPort=5002\n"
                                         "LocalDir=/in\n"
                                         "[Other]\n"
                                         "Mine=kept\n";

    // Declared before configHome_, which is built from it.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    std::vector<std::string> messages_;
    std::unique_ptr<SettingsModel> model_;
};

TEST_F(SettingsModelTest, AnEditByAnotherProgramIsPickedUpAndNamed)
{
    ASSERT_EQ(model_->current().settings.remoteHost, "peer");
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        SettingKeys changed;
    };
    // Each case starts from the file that the one before it left, so their order matters and
    // changed names only the step between two texts: the second still has Collision=keep and adds
    // History=0, so History alone is expected.
    const Case cases[] = {
        {"written in place",
         [&] { test::writeFile(file(), std::string(kFile) + "[Options]\nCollision=keep\n"); },
         SettingKey::Collision},
        {"replaced by a rename",
         [&] { replaceByRename(std::string(kFile) + "[Options]\nCollision=keep\nHistory=0\n"); },
         SettingKey::History},
        {"replaced again: the new file is watched",
         [&] {
             std::string text = kFile;
             text.replace(text.find("5002"), 4, "6002");
             replaceByRename(text + "[Options]\nCollision=keep\nHistory=0\n");
         },
         SettingKey::LocalPort},
        {"a value that cannot be read is a change of what the user is told",
         [&] {
             std::string text = kFile;
             text.replace(text.find("5002"), 4, "6002");
             test::writeFile(file(), text + "[Options]\nCollision=both\nHistory=0\n");
         },
         SettingKey::Collision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must listen before the edit; a new spy for each case starts again at 0.
        QSignalSpy changed(model_.get(), &SettingsModel::changed);
        c.edit();
        ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 1; }));
        EXPECT_EQ(changed.at(0).at(0).value<SettingKeys>(), c.changed);
    }
    EXPECT_EQ(model_->current().settings.localPort, "6002");
    EXPECT_EQ(model_->snapshot()->options.history, false);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsModelTest, ASaveWritesTheFileOnceAndEarlierSnapshotsStayAsTheyWere)
{
    const std::shared_ptr<const SettingsContent> before = model_->snapshot();
    QSignalSpy changed(model_.get(), &SettingsModel::changed);
    SettingsContent content = model_->current();
    content.settings.remoteHost = "other";
    content.options.reserveMiB = 64;
    const IniFileUse use = iniFileUse();

    ASSERT_TRUE(model_->save(content, kConnectionKeys | kReceiveOptionKeys));

    EXPECT_EQ(iniFileUse().writes, use.writes + 1);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the whole mask given to save, though only remoteHost and reserveMiB
    // differ.
    EXPECT_EQ(changed.at(0).at(0).value<SettingKeys>(), kConnectionKeys | kReceiveOptionKeys);
    EXPECT_EQ(before->settings.remoteHost, "peer");
    EXPECT_EQ(model_->snapshot()->settings.remoteHost, "other");
    // The lines it did not set stay as the user wrote them.
    EXPECT_EQ(test::readFile(file()), "; written by hand\n"
                                      "[TCPINF]\n"
                                      "RemotoHost=other\n"
                                      "RemotoPort=5001\n"
                                      "LocalPort=5002\n"
                                      "LocalDir=/in\n"
                                      "[Other]\n"
                                      "Mine=kept\n"
                                      "\n"
                                      "[Options]\n"
                                      "AllowFrom=\n"
                                      "Collision=replace\n"
                                      "ReserveMiB=64\n"
                                      "OpenFolder=1\n"
                                      "Autostart=0\n");

    // Its own write is nothing new to the watch: the next change it names is the next edit.
    test::writeFile(file(), test::readFile(file()) + "History=0\n");
    // [Options] is the last section, so the appended line falls under it.
    ASSERT_TRUE(test::waitUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(changed.at(1).at(0).value<SettingKeys>(), SettingKeys(SettingKey::History));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsModelTest, AFailedSaveIsToldAndChangesNothing)
{
    QSignalSpy changed(model_.get(), &SettingsModel::changed);
    SettingsContent content = model_->current();
    // Written as it stands, this value would end its line and start another, Injected=1, so the
    // save has to refuse it.
    content.settings.localDir = "/in\nInjected=1";

    EXPECT_FALSE(model_->save(content, kConnectionKeys));

    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].substr(0, messages_[0].find('\n')), "パラメタファイルエラーです");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model_->current().settings.localDir, "/in");
    EXPECT_EQ(test::readFile(file()), kFile);
}

} // namespace
} // namespace vantrope
