/*
 * Drives the receive options dialog with clicks and keys against a settings file in a temporary
 * folder, then looks at what reached the disk. Message boxes are caught in boxes_, so a refusal
 * can be checked without a modal window stopping the test. The dialog reads settings_ when it
 * opens, so a test that edits the file by hand calls reload() before open(). Besides the file, OK
 * also keeps the login entry in the autostart folder in step.
 */
#include "app/settings/ReceiveOptionsDialog.h"

#include "app/settings/SettingsMessage.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "config/Autostart.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

class ReceiveOptionsDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Settles two things: the settings file is found beside this path, and the login entry
        // names it in its Exec line.
        setExecutablePathOverride((dir_ / "vantrope").string());
        installSettingsMessageBox();
        // Takes the place of showing the box. A real one would wait for a click that does not
        // come.
        setMessageBoxSeam([this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes_.push_back(text);
        });
        test::writeFile(settingsFile(), "[TCPINF]\nLocalPort=5000\n");
        settings_.reload();
    }

    void TearDown() override
    {
        // The seam holds a pointer to this fixture, so it has to be cleared before the fixture is
        // destroyed.
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    std::filesystem::path settingsFile() const { return dir_ / "vantrope.ini"; }
    std::string key(const char* name) const
    {
        return IniFile(settingsFile().string()).readString("Options", name, "<none>");
    }

    // Finds a widget by its object name, so renaming one in the dialog makes this return null.
    template <typename T> T* child(const char* name) { return dialog_.findChild<T*>(name); }
    QLineEdit* allowFrom() { return child<QLineEdit>("allowFromEdit"); }
    QComboBox* collision() { return child<QComboBox>("collisionBox"); }
    QLineEdit* reserve() { return child<QLineEdit>("reserveEdit"); }
    QCheckBox* openFolder() { return child<QCheckBox>("openFolderCheck"); }
    QCheckBox* autostart() { return child<QCheckBox>("autostartCheck"); }

    void open()
    {
        dialog_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    }
    void pressOk() { QTest::mouseClick(child<QPushButton>("okButton"), Qt::LeftButton); }

    test::TempDir dir_;
    // Set before the dialog is built and kept for the whole test, so login entries go to the
    // temporary folder and not to the user's own.
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    SettingsModel settings_;
    // Built with the fixture, before SetUp() has written the file, so what it shows has to be
    // fetched on opening.
    ReceiveOptionsDialog dialog_{settings_};
    std::vector<QString> boxes_;
};

// Goes twice through opening and saving: first from a file without an options section, then from
// one changed behind the dialog's back.
TEST_F(ReceiveOptionsDialogTest, EveryOpeningShowsTheFileAndOkWritesTheSection)
{
    QSignalSpy saved(&dialog_, &ReceiveOptionsDialog::saved);
    open();
    // No section yet: the defaults.
    EXPECT_EQ(allowFrom()->text(), "");
    EXPECT_EQ(collision()->currentData().toString(), "replace");
    EXPECT_EQ(reserve()->text(), "");
    EXPECT_TRUE(openFolder()->isChecked());
    EXPECT_FALSE(autostart()->isChecked());

    allowFrom()->setText(QStringLiteral("192.168.1.0/24, 10.0.0.5"));
    collision()->setCurrentIndex(collision()->findData(QStringLiteral("keep")));
    // The blanks around the number are dropped before it is written, as the check for "2048"
    // shows.
    reserve()->setText(QStringLiteral(" 2048 "));
    openFolder()->setChecked(false);
    pressOk();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(key("AllowFrom"), "192.168.1.0/24, 10.0.0.5");
    EXPECT_EQ(key("Collision"), "keep");
    EXPECT_EQ(key("ReserveMiB"), "2048");
    EXPECT_EQ(key("OpenFolder"), "0");
    EXPECT_EQ(key("Autostart"), "0");
    EXPECT_EQ(SettingsStore().load().localPort, "5000") << "section TCPINF is left alone";

    // Edited meanwhile by hand: the next opening shows the file, not what was typed before.
    test::writeFile(settingsFile(), "[Options]\nAllowFrom=10.0.0.9\nReserveMiB=\n");
    settings_.reload();
    open();
    EXPECT_EQ(allowFrom()->text(), "10.0.0.9");
    // The rewritten file has no Collision key, so the default is back in place of the "keep"
    // chosen earlier.
    EXPECT_EQ(collision()->currentData().toString(), "replace");
    EXPECT_EQ(reserve()->text(), "");
    EXPECT_TRUE(openFolder()->isChecked());
    // An empty reserve is written empty, which reads as the default.
    pressOk();
    EXPECT_EQ(key("ReserveMiB"), "");
    EXPECT_EQ(SettingsStore().loadOptions().options.reserveMiB, std::nullopt);
}

// The refused values are a prefix longer than the 32 bits of an IPv4 address, an octet above 255
// behind a valid first entry, a word, a negative number, and 1073741825, which is 2^30 + 1.
TEST_F(ReceiveOptionsDialogTest, AValueThatCannotWorkIsRefusedWithTheReasonAndTheDialogStays)
{
    struct Case
    {
        const char* allowFrom;
        const char* reserve;
        const char* named; // the value the box must name
    };
    const std::vector<Case> cases = {
        {"10.0.0.0/40", "", "10.0.0.0/40"},
        {"10.0.0.5, 300.1.2.3/8", "", "300.1.2.3/8"},
        {"", "lots", "lots"},
        {"", "-1", "-1"},
        {"", "1073741825", "1073741825"},
    };
    // Known values to start from. They have to be unchanged after each refusal, which shows that
    // OK writes nothing when one field fails.
    test::writeFile(settingsFile(), "[Options]\nAllowFrom=10.0.0.1\nReserveMiB=64\n");
    settings_.reload();
    QSignalSpy saved(&dialog_, &ReceiveOptionsDialog::saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Emptied for each case so that the count of one below belongs to this refusal.
        boxes_.clear();
        open();
        allowFrom()->setText(QString::fromUtf8(c.allowFrom));
        reserve()->setText(QString::fromUtf8(c.reserve));
        pressOk();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(boxes_[0].contains(QString::fromUtf8(c.named))) << boxes_[0].toStdString();
        EXPECT_TRUE(dialog_.isVisible());
        EXPECT_EQ(key("AllowFrom"), "10.0.0.1");
        EXPECT_EQ(key("ReserveMiB"), "64");
        // The refused dialog is still up. Hiding it makes the next open() a real opening that
        // loads the file again.
        dialog_.hide();
    }
    EXPECT_EQ(saved.count(), 0);
}

// Tries both ways out, the Cancel button and Escape. The login option is ticked as well, since
// that one would leave a file outside the settings.
TEST_F(ReceiveOptionsDialogTest, CancelChangesNothing)
{
    QSignalSpy saved(&dialog_, &ReceiveOptionsDialog::saved);
    open();
    allowFrom()->setText(QStringLiteral("10.0.0.5"));
    autostart()->setChecked(true);
    QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
    open();
    QTest::keyClick(allowFrom(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_.isVisible());
    // The file began without this section, so the missing key shows that nothing was written, not
    // even the defaults.
    EXPECT_EQ(key("AllowFrom"), "<none>");
    EXPECT_FALSE(autostartEnabled());
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(ReceiveOptionsDialogTest, TheLoginEntryComesAndGoesWithTheOption)
{
    const std::filesystem::path entry = dir_ / "config" / "autostart" / "vantrope.desktop";
    open();
    autostart()->setChecked(true);
    pressOk();
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_NE(test::readFile(entry).find("Exec=" + (dir_ / "vantrope").string()),
              std::string::npos);
    EXPECT_EQ(key("Autostart"), "1");

    // Opening again shows the option ticked from the saved file; clearing it then removes the
    // entry that the first OK made.
    open();
    EXPECT_TRUE(autostart()->isChecked());
    autostart()->setChecked(false);
    pressOk();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(key("Autostart"), "0");
    EXPECT_TRUE(boxes_.empty());
}

// An entry of the user's own at the entry's path is never touched: turning the option off
// leaves it and says so, once, with its path.
TEST_F(ReceiveOptionsDialogTest, TurningTheOptionOffLeavesAnEntryNotOursAndSaysSo)
{
    const std::filesystem::path entry = dir_ / "config" / "autostart" / "vantrope.desktop";
    // Its Exec line names another program, so it is not an entry that this dialog wrote.
    const std::string own = "[Desktop Entry]\nType=Application\nExec=/usr/local/bin/mine\n";
    std::filesystem::create_directories(entry.parent_path());
    test::writeFile(entry, own);
    // The option starts out on, so that clearing it is a real change from on to off and the
    // entry's removal is attempted.
    test::writeFile(settingsFile(), "[TCPINF]\nLocalPort=5000\n[Options]\nAutostart=1\n");
    settings_.reload();
    open();
    EXPECT_TRUE(autostart()->isChecked());
    autostart()->setChecked(false);
    pressOk();
    // Unlike a refused value, this does not hold the dialog open: the option is saved as off and
    // the box only informs.
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(test::readFile(entry), own);
    EXPECT_EQ(key("Autostart"), "0");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].contains(QString::fromStdString(entry.string())))
        << boxes_[0].toStdString();
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("Vantrope が書いたものではない")))
        << boxes_[0].toStdString();

    // Saved again with the option still off: nothing changed, nothing said.
    open();
    // The option was off before and after, so the foreign entry is not reported again and the
    // count stays at one.
    pressOk();
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ReceiveOptionsDialogTest, ALoginEntryThatCannotBeWrittenIsSaidAndNothingIsSaved)
{
    // A file where the autostart folder should be.
    std::filesystem::create_directories(dir_ / "config");
    // A plain file under the folder's name keeps the folder from being made, so writing the entry
    // has to fail.
    test::writeFile(dir_ / "config" / "autostart", "");
    open();
    autostart()->setChecked(true);
    pressOk();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("ログイン時の起動を設定できません")))
        << boxes_[0].toStdString();
    EXPECT_TRUE(dialog_.isVisible());
    // The failure stops the save as a whole. Otherwise the file would say the program starts at
    // login while no entry exists.
    EXPECT_EQ(key("Autostart"), "<none>");
}

} // namespace
} // namespace vantrope
