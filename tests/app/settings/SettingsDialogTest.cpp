/*
 * Runs the settings dialog against a settings file in a temporary folder and checks what it shows,
 * saves, refuses and asks. A test fills the edits, closes the dialog in one of several ways, and
 * then reads the file back through a store of its own, so the result does not rest on the dialog's
 * or the model's memory. The message box, the folder chooser and the question about creating a
 * folder are replaced by recorders with preset answers. A second fixture builds on the first with
 * an installed package tree and checks the box that puts a script into the file managers' menus.
 * Where a test must leave without saving, it hides the dialog instead of closing it.
 */
#include "app/settings/SettingsDialog.h"

#include "app/settings/FileManagerScripts.h"
#include "app/settings/ListeningAddresses.h"
#include "app/settings/SettingsMessage.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"

#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using Settings = std::array<std::string, 4>; // RemotoHost, RemotoPort, LocalPort, LocalDir

class SettingsDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the reload, so that the model looks beside this path and not beside the
        // test program.
        setExecutablePathOverride((dir_ / "vantrope").string());
        // The settings as a program started here reads them.
        settings_.reload();
        // Leads the settings' own messages to the message box, where the seam set next collects
        // them with the others.
        installSettingsMessageBox();
        setMessageBoxSeam([this](QMessageBox::Icon, const QString& caption, const QString& text) {
            messages_.push_back({caption, text});
        });
        // Records both windows it is handed and returns the preset answer; nullopt is a cancelled
        // chooser.
        dialog_.setFolderChooser([this](QWidget* owner, QWidget* reference) {
            chooserCalls_.push_back({owner, reference});
            return chooserAnswer_;
        });
        // The preset answer starts as false, so a test that expects a folder to be made after a
        // question has to say yes itself.
        dialog_.setCreateFolderQuestion([this](QWidget*, const QString& folder) {
            folderQuestions_.push_back(folder);
            return createAnswer_;
        });
    }

    // These three are set through free functions and outlive the fixture, while the seam's lambda
    // points into it, so they are cleared before the members are destroyed.
    void TearDown() override
    {
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    std::filesystem::path settingsFile() const { return dir_ / "vantrope.ini"; }
    // A save folder that exists, so closing asks nothing.
    std::string folder(const std::string& name) const
    {
        // Does nothing if the folder is there already, so a test may call this again just to get
        // the path.
        std::filesystem::create_directories(dir_ / name);
        return (dir_ / name).string();
    }
    // Where the settings go while there is no file beside the executable.
    std::filesystem::path userSettingsFile() const
    {
        // Lies under dir_/config because XDG_CONFIG_HOME points there for as long as the fixture
        // lives.
        return dir_ / "config" / "vantrope" / "vantrope.ini";
    }

    // Writes the file as another program would, and waits until the settings have it.
    void writeSettings(const Settings& values)
    {
        // Nothing here calls reload(): the model has to notice the changed file by itself, which
        // is why a wait follows.
        test::writeFile(settingsFile(),
                        "[TCPINF]\nRemotoHost=" + values[0] + "\nRemotoPort=" + values[1] +
                            "\nLocalPort=" + values[2] + "\nLocalDir=" + values[3] + "\n");
        waitForSettings(values);
    }
    void waitForSettings(const Settings& values)
    {
        // A failure ends only this helper; the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] {
            // The qualified name is needed, as plain Settings means the array of four strings in
            // this namespace.
            const vantrope::Settings& now = settings_.current().settings;
            return Settings{now.remoteHost, now.remotePort, now.localPort, now.localDir} == values;
        }));
    }

    // Loads through a new store, so it sees what was written and not what the model still holds.
    // The order is that of the array: host, remote port, local port, folder.
    static Settings stored()
    {
        const vantrope::Settings settings = SettingsStore().load();
        return {settings.remoteHost, settings.remotePort, settings.localPort, settings.localDir};
    }

    QLineEdit* edit(const char* name) { return dialog_.findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return dialog_.findChild<QPushButton*>(name); }

    Settings shown()
    {
        return {edit("remoteHostEdit")->text().toStdString(),
                edit("remotePortEdit")->text().toStdString(),
                edit("localPortEdit")->text().toStdString(),
                edit("saveFolderEdit")->text().toStdString()};
    }

    // Sets the texts directly without key events, so no Enter or Tab handling comes into play and
    // even a line break can be put in.
    void type(const Settings& values)
    {
        edit("remoteHostEdit")->setText(QString::fromStdString(values[0]));
        edit("remotePortEdit")->setText(QString::fromStdString(values[1]));
        edit("localPortEdit")->setText(QString::fromStdString(values[2]));
        edit("saveFolderEdit")->setText(QString::fromStdString(values[3]));
    }

    void open()
    {
        dialog_.show();
        // Without an active window no widget has the focus, and press() and focused() would have
        // nothing to work on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    }

    // Types a key where the user's keystroke would go: the focused control.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Taken at the time of the press, so successive presses follow the focus as it moves.
        // Having no focused control counts as a failure, not as a key that does nothing.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    static QString focused()
    {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QStringLiteral("<none>");
    }

    // Later members depend on earlier ones: the paths come from dir_, the variables must be set
    // before the model is built, and the dialog refers to the model.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", (dir_ / "data").string()};
    SettingsModel settings_;
    SettingsDialog dialog_{settings_};
    std::vector<std::pair<QString, QString>> messages_;
    std::vector<std::pair<QWidget*, QWidget*>> chooserCalls_;
    std::optional<QString> chooserAnswer_;
    std::vector<QString> folderQuestions_;
    bool createAnswer_ = false;
};

TEST_F(SettingsDialogTest, EveryOpeningFillsTheEditsFromTheFile)
{
    open();
    EXPECT_EQ(shown(), (Settings{"??", "??", "??", "??"}));
    dialog_.hide(); // hidden without a close, so nothing is saved in between

    writeSettings({"peer.example", "5001", "5002", "/srv/in"});
    // Leaves other texts in the hidden dialog; the next opening has to replace them with the
    // file's values.
    type({"typed", "typed", "typed", "typed"});
    open();
    EXPECT_EQ(shown(), (Settings{"peer.example", "5001", "5002", "/srv/in"}));
    EXPECT_TRUE(messages_.empty());
}

// The fingerprint is a read-only line below every original control, which stay where they
// were; only the peers list below it moves down to make room.
TEST_F(SettingsDialogTest, TheFingerprintIsShownReadOnlyBelowTheControls)
{
    open();
    auto* edit = dialog_.findChild<QLineEdit*>("fingerprintEdit");
    ASSERT_NE(edit, nullptr);
    // Until a fingerprint has been given, the line is not shown.
    EXPECT_FALSE(edit->isVisible());
    std::vector<std::pair<QWidget*, QRect>> before;
    auto* peers = dialog_.findChild<QWidget*>("peersBox");
    ASSERT_NE(peers, nullptr);
    // Takes direct children only, as their geometry is in the dialog's own coordinates and can be
    // compared. The fingerprint and the peers box are left out because they are the ones that may
    // move.
    for (QWidget* child : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != edit && child != peers)
            before.emplace_back(child, child->geometry());

    // Sixty-four digits, the first four replaced, so the text should come out as sixteen groups of
    // four: "0123" and then fifteen times "aaaa".
    dialog_.setFingerprint(std::string(64, 'a').replace(0, 4, "0123"));
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->isReadOnly());
    std::string grouped = "0123";
    for (int i = 0; i < 15; ++i)
        grouped += " aaaa";
    EXPECT_EQ(edit->text().toStdString(), "この端末の指紋: " + grouped);
    for (const auto& [child, geometry] : before) {
        EXPECT_EQ(child->geometry(), geometry) << child->objectName().toStdString();
        // QRect's bottom is its top plus height less one, so a control that ends right where the
        // line begins still passes.
        EXPECT_LT(child->geometry().bottom(), edit->geometry().top())
            << child->objectName().toStdString();
    }
    EXPECT_LT(edit->geometry().bottom(), peers->geometry().top());
    EXPECT_LE(peers->geometry().bottom(), dialog_.height());
}

TEST_F(SettingsDialogTest, EveryWayOfClosingSavesAllFour)
{
    struct Way
    {
        const char* name;
        std::function<void()> close;
    };
    const std::vector<Way> ways = {
        {"click on 設定", [this] { QTest::mouseClick(button("doneButton"), Qt::LeftButton); }},
        {"close request", [this] { dialog_.close(); }},
        {"Enter on 設定",
         [this] {
             button("doneButton")->setFocus();
             press(Qt::Key_Return);
         }},
        {"Space on 設定",
         [this] {
             button("doneButton")->setFocus();
             press(Qt::Key_Space);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The host carries the name of the way, so a round that saved nothing would be caught by
        // the value left from the round before. The folder exists, so no question is asked.
        const Settings values{std::string("host-") + way.name, "6001", "6002", folder("in")};
        open();
        type(values);
        way.close();
        EXPECT_FALSE(dialog_.isVisible());
        EXPECT_EQ(stored(), values);
    }
    EXPECT_TRUE(messages_.empty());
}

// A port number outside the range would once have wrapped around to another port, and a save
// folder that the settings file cannot hold would be cut or break the file: every way of closing
// refuses them, says why, and leaves the dialog open with nothing saved.
TEST_F(SettingsDialogTest, EveryWayOfClosingRefusesAValueThatCannotWorkAndStaysOpen)
{
    const Settings old{"peer", "5001", "5002", "/srv/in"};
    writeSettings(old);
    // 2048 bytes in 1024 characters: the limit counts bytes, and "é" takes two.
    // Relative, so that the longest one saved is not offered for creation.
    std::string tooLong;
    for (int i = 0; i < 1024; ++i)
        tooLong += "\xc3\xa9";
    // Guards the setup: the case only tests the limit if the text is exactly one byte over the
    // 2047 that fit.
    ASSERT_EQ(tooLong.size(), 2048u);
    const struct
    {
        Settings typed;
        QString message;
    } cases[] = {
        {{"peer", "99999", "5002", "/srv/in"},
         "ポート番号 '99999' は 0 から 65535 の範囲にありません."},
        {{"peer", "5001", "-1", "/srv/in"}, "ポート番号 '-1' は 0 から 65535 の範囲にありません."},
        {{"peer", "5001", "70000", "/srv/in"},
         "ポート番号 '70000' は 0 から 65535 の範囲にありません."},
        {{"peer", "5001", "5002", tooLong},
         "保存先フォルダのパスが 2048 バイトあり、設定ファイルに保存できる 2047 "
         "バイトを超えています."},
        {{"peer", "5001", "5002", "/srv/in\nbox"},
         "保存先フォルダのパスに改行が含まれているため、設定ファイルに保存できません."},
        {{"peer", "5001", "5002", "/srv/in\r"},
         "保存先フォルダのパスに改行が含まれているため、設定ファイルに保存できません."},
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"click on 設定", [this] { QTest::mouseClick(button("doneButton"), Qt::LeftButton); }},
        {"close box", [this] { dialog_.close(); }},
    };
    // Each value is tried with both ways of closing. The dialog is opened anew for each round,
    // which also puts the file's values back in the edits that the last round changed.
    for (const auto& [way, closeIt] : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way) + ": " + c.message.toStdString());
            messages_.clear();
            open();
            type(c.typed);
            // Makes sure the edits kept the text as given, line breaks included; otherwise the
            // refusal would not be tested at all.
            ASSERT_EQ(shown(), c.typed);
            closeIt();
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0].second, c.message);
            EXPECT_TRUE(dialog_.isVisible());
            EXPECT_EQ(stored(), old);
            // A close would be refused again with one more message, so the dialog is only hidden.
            dialog_.hide();
        }
    }
    // What the file can hold is saved; texts that are no number keep their old treatment,
    // refused only where they are used.
    const std::string longest = tooLong.substr(0, tooLong.size() - 2) + "x";
    // Dropping the last "é" and adding "x" makes 2048 - 2 + 1 = 2047 bytes, the longest path that
    // is accepted. Cutting two bytes keeps the text valid UTF-8.
    open();
    type({"peer", "http", "??", longest});
    dialog_.close();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(stored(), (Settings{"peer", "http", "??", longest}));
}

TEST_F(SettingsDialogTest, ClosingUnchangedWithoutAFileWritesQuestionMarks)
{
    open();
    dialog_.close();
    EXPECT_EQ(stored(), (Settings{"??", "??", "??", "??"}));
    EXPECT_NE(test::readFile(userSettingsFile()).find("RemotoHost=??"), std::string::npos);
}

TEST_F(SettingsDialogTest, EmptiedFieldsAreSavedEmptyAndReopenEmpty)
{
    writeSettings({"peer", "1", "2", "/in"});
    open();
    type({"", "", "", ""});
    dialog_.close();
    EXPECT_EQ(stored(), (Settings{"", "", "", ""}));
    open();
    EXPECT_EQ(shown(), (Settings{"", "", "", ""}));
}

TEST_F(SettingsDialogTest, TabFollowsTheListedOrderAndWraps)
{
    open();
    // The first name is noted before the first key. Ten Tabs then give eleven names, and the last
    // equals the first only if the order wraps round after ten controls.
    std::vector<QString> visited{focused()};
    for (int i = 0; i < 10; ++i) {
        press(Qt::Key_Tab);
        visited.push_back(focused());
    }
    // Without a row selected, only アドレスで追加... of the peers list's buttons can be used.
    EXPECT_EQ(visited,
              (std::vector<QString>{"remoteHostEdit", "remotePortEdit", "localPortEdit",
                                    "doneButton", "saveFolderEdit", "browseButton",
                                    "receiveOptionsButton", "fileManagerScriptsBox", "peersList",
                                    "addPeerByAddressButton", "remoteHostEdit"}));
}

TEST_F(SettingsDialogTest, EnterInAnEditStepsToTheNextControlAndNeverCloses)
{
    writeSettings({"peer", "1", "2", "/in"});
    open();
    std::vector<QString> visited{focused()};
    // Stops at three, since the focus is then on 設定 and another Enter would press it and close the
    // dialog.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Return);
        visited.push_back(focused());
    }
    EXPECT_EQ(visited, (std::vector<QString>{"remoteHostEdit", "remotePortEdit", "localPortEdit",
                                             "doneButton"}));

    edit("saveFolderEdit")->setFocus();
    // The keypad's Enter is a key of its own in Qt, so it is tried separately from Return.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focused(), "browseButton");

    // The scripts box steps on as an edit does, and is not toggled.
    auto* scriptsBox = dialog_.findChild<QCheckBox*>("fileManagerScriptsBox");
    scriptsBox->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), "peersList");
    EXPECT_FALSE(scriptsBox->isChecked());

    EXPECT_TRUE(dialog_.isVisible());
    // Enter moved the focus onto the browse button but did not press it.
    EXPECT_TRUE(chooserCalls_.empty());
    EXPECT_EQ(shown(), (Settings{"peer", "1", "2", "/in"}));
}

TEST_F(SettingsDialogTest, EnterTwiceFromTheLocalPortClosesTheModalShowAndSaves)
{
    bool keysClosedIt = false;
    // exec() does not return until the dialog closes, so the keys have to come from a timer that
    // fires inside its event loop.
    QTimer::singleShot(0, &dialog_, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
        edit("localPortEdit")->setFocus();
        edit("localPortEdit")->setText("7002");
        press(Qt::Key_Return);
        EXPECT_EQ(focused(), "doneButton");
        press(Qt::Key_Return);
        // Noted right after the second Enter, which tells a close by the keys from one by the
        // later timer that ends the run.
        keysClosedIt = !dialog_.isVisible();
    });
    // Only keeps a fault from hanging the run.
    QTimer::singleShot(20000, &dialog_, [&] { dialog_.close(); });

    // Returns once the dialog is closed. Both timers have the dialog as their context, so one
    // still pending is dropped when the dialog is destroyed.
    dialog_.exec();

    EXPECT_TRUE(keysClosedIt);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(stored()[2], "7002");
}

TEST_F(SettingsDialogTest, EnterOnTheFocusedBrowseButtonOpensTheChooser)
{
    open();
    edit("saveFolderEdit")->setFocus();
    // The first Enter only steps from the edit to the browse button; the second presses it, so the
    // chooser is called once and not twice.
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_EQ(chooserCalls_.size(), 1u);
    EXPECT_TRUE(dialog_.isVisible());
}

TEST_F(SettingsDialogTest, EscChangesNothing)
{
    open();
    edit("remoteHostEdit")->setText("typed");
    // Covers an edit and two buttons. A QDialog left to itself is rejected by Esc, so the key has
    // to be handled whichever of them has the focus.
    for (const char* name : {"remoteHostEdit", "doneButton", "browseButton"}) {
        SCOPED_TRACE(name);
        dialog_.findChild<QWidget*>(name)->setFocus();
        press(Qt::Key_Escape);
        EXPECT_TRUE(dialog_.isVisible());
        EXPECT_EQ(focused(), name);
    }
    EXPECT_EQ(edit("remoteHostEdit")->text(), "typed");
    // Neither place for the settings has a file, so Esc has not saved anything on the way either.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_FALSE(std::filesystem::exists(userSettingsFile()));
    EXPECT_TRUE(chooserCalls_.empty());
}

TEST_F(SettingsDialogTest, FocusReturnsToWhereItWasAtTheLastClose)
{
    open();
    EXPECT_EQ(focused(), "remoteHostEdit");

    edit("localPortEdit")->setFocus();
    dialog_.close();
    open();
    EXPECT_EQ(focused(), "localPortEdit");

    // The click itself moves the focus to 設定, so that is where the next opening has to start.
    QTest::mouseClick(button("doneButton"), Qt::LeftButton);
    ASSERT_FALSE(dialog_.isVisible());
    open();
    EXPECT_EQ(focused(), "doneButton");
}

TEST_F(SettingsDialogTest, FailedSaveShowsTheMessageOnceAndLosesTheTypedValues)
{
    const std::string old = folder("old");
    writeSettings({"old-host", "1", "2", old});
    // Reading still works but writing does not. This needs a user whom file permissions bind,
    // which root is not.
    std::filesystem::permissions(settingsFile(), std::filesystem::perms(0444));
    open();
    edit("remoteHostEdit")->setText("new-host");
    // A failed write, unlike a refused value, does not hold the dialog open, so the typed host is
    // lost and the next opening shows the old one.
    dialog_.close();

    EXPECT_FALSE(dialog_.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, QString::fromStdString(applicationTitle()));
    // The message is made of the general text, the path of the file and the system's reason, in
    // this order.
    EXPECT_EQ(messages_[0].second, "パラメタファイルエラーです\n" +
                                       QString::fromStdString(settingsFile().string()) +
                                       ": Permission denied");

    open();
    EXPECT_EQ(shown(), (Settings{"old-host", "1", "2", old}));
}

TEST_F(SettingsDialogTest, BrowseConfirmReplacesTheSaveFolderAndCancelKeepsIt)
{
    QWidget mainWindow;
    dialog_.setMainWindow(&mainWindow);
    writeSettings({"peer", "1", "2", "/in"});
    open();

    // A cancelled chooser first, so that the edit can be seen to keep the file's folder before a
    // chosen one replaces it.
    chooserAnswer_ = std::nullopt;
    QTest::mouseClick(button("browseButton"), Qt::LeftButton);
    EXPECT_EQ(edit("saveFolderEdit")->text(), "/in");

    const QString chosen = QString::fromStdString(folder("受信"));
    chooserAnswer_ = chosen;
    QTest::mouseClick(button("browseButton"), Qt::LeftButton);
    EXPECT_EQ(edit("saveFolderEdit")->text(), chosen);

    ASSERT_EQ(chooserCalls_.size(), 2u);
    // The chooser belongs to the dialog but is handed the main window as its reference.
    EXPECT_EQ(chooserCalls_[0].first, &dialog_);
    EXPECT_EQ(chooserCalls_[0].second, &mainWindow);
    EXPECT_EQ(stored()[3], "/in") << "nothing is written before the dialog closes";

    dialog_.close();
    EXPECT_EQ(QString::fromStdString(stored()[3]), chosen);
}

TEST_F(SettingsDialogTest, LayoutMatchesTheTable)
{
    struct Control
    {
        const char* name;
        QRect rect;
        QString text;
    };
    const std::vector<Control> table = {
        {"clientFrame", {8, 8, 321, 113}, ""},
        {"clientHeading", {24, 16, 87, 13}, "クライアント側設定"},
        {"remoteHostLabel", {32, 40, 75, 13}, "送信先ホスト名"},
        {"remoteHostEdit", {120, 37, 145, 21}, "??"},
        {"remotePortLabel", {32, 72, 76, 13}, "接続ポート番号"},
        {"remotePortEdit", {120, 64, 145, 21}, "??"},
        {"serverFrame", {8, 127, 321, 109}, ""},
        {"serverHeading", {24, 136, 76, 13}, "サーバー側設定"},
        {"localPortLabel", {32, 168, 76, 13}, "接続ポート番号"},
        {"localPortEdit", {120, 165, 145, 21}, "??"},
        {"saveFolderLabel", {32, 200, 71, 13}, "保存先フォルダ"},
        {"saveFolderEdit", {120, 197, 145, 21}, "??"},
        {"browseButton", {271, 195, 49, 25}, "参照"},
        {"doneButton", {256, 242, 75, 25}, "設定"},
    };
    open();
    EXPECT_EQ(dialog_.windowTitle(), "パラメタ設定");
    // The original size, grown downward for the addresses and the port below the controls.
    EXPECT_EQ(dialog_.width(), 336);
    EXPECT_GT(dialog_.height(), 268);
    EXPECT_EQ(dialog_.font().pixelSize(), 11);
    EXPECT_TRUE(dialog_.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog_.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    for (const Control& control : table) {
        SCOPED_TRACE(control.name);
        auto* widget = dialog_.findChild<QWidget*>(control.name);
        ASSERT_NE(widget, nullptr);
        // Asks by property so that one line serves labels, edits and buttons. A widget without
        // such a property gives an empty string, which is what the two frames expect.
        EXPECT_EQ(widget->property("text").toString(), control.text);
        // Labels are measured against their own font, so a wider fallback font does not fail the
        // test; the other controls must match the table exactly.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label may grow to the right where the fallback font needs it, never cut text.
            EXPECT_EQ(widget->pos(), control.rect.topLeft());
            EXPECT_EQ(widget->height(), control.rect.height());
            EXPECT_GE(widget->width(), control.rect.width());
            EXPECT_GE(widget->width(), label->fontMetrics().horizontalAdvance(control.text));
        } else {
            EXPECT_EQ(widget->geometry(), control.rect);
        }
    }
}

TEST_F(SettingsDialogTest, TheReceiveOptionsButtonOpensThatDialogOverThisOne)
{
    writeSettings({"peer", "1", "2", "/in"});
    open();
    QPushButton* optionsButton = button("receiveOptionsButton");
    ASSERT_NE(optionsButton, nullptr);
    // It fits the dialog's client area and covers no other control.
    EXPECT_TRUE(dialog_.rect().contains(optionsButton->geometry()));
    for (QWidget* other : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden controls are passed over, such as the fingerprint line, whose place does not
        // count while it is not shown.
        if (other != optionsButton && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(optionsButton->geometry()))
                << other->objectName().toStdString();
        }
    }

    QString opened;
    // Set before the key is pressed, because the press opens a modal dialog and comes back only
    // when that is closed. The timer fires within it, notes its name and closes it; with no modal
    // dialog the name stays empty and the check fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        opened = modal ? modal->objectName() : QString();
        if (modal)
            modal->close();
    });
    // Enter on the focused button presses it, as on the other buttons.
    optionsButton->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(opened, "receiveOptionsDialog");
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(stored()[3], "/in") << "the settings dialog has not closed";
}

} // namespace
} // namespace vantrope

namespace vantrope {
namespace {

TEST_F(SettingsDialogTest, AMissingSaveFolderIsOfferedForCreationOnClosing)
{
    // Neither "new" nor the folder inside it exists, so creating it has to make the parent too.
    const std::string missing = (dir_ / "new" / "受信").string();
    writeSettings({"peer", "1", "2", folder("in")});

    // No: nothing made, nothing saved, the dialog stays for another folder.
    open();
    edit("saveFolderEdit")->setText(QString::fromStdString(missing));
    QTest::mouseClick(button("doneButton"), Qt::LeftButton);
    EXPECT_EQ(folderQuestions_, std::vector<QString>{QString::fromStdString(missing)});
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(stored()[3], folder("in"));

    // Yes: made with its parents, saved, closed.
    createAnswer_ = true;
    // The dialog is still open with the typed folder, so pressing 設定 again is enough to be asked
    // once more.
    QTest::mouseClick(button("doneButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(stored()[3], missing);
    EXPECT_TRUE(messages_.empty());

    // A folder that cannot be made: the reason is shown and the dialog stays.
    test::writeFile(dir_ / "file", "x");
    // The parent is a regular file, so no folder can be made below it even though the answer is
    // still yes.
    const std::string underFile = (dir_ / "file" / "in").string();
    open();
    edit("saveFolderEdit")->setText(QString::fromStdString(underFile));
    dialog_.close();
    EXPECT_TRUE(dialog_.isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].second.startsWith(
        QString::fromStdString("フォルダ " + underFile + " を作成できません: ")))
        << messages_[0].second.toStdString();
    EXPECT_EQ(stored()[3], missing);
    // Closing would run into the same failure again, so the dialog is hidden.
    dialog_.hide();
}

TEST_F(SettingsDialogTest, APresetOpeningShowsItsValuesAndMakesItsFolderUnasked)
{
    const std::string preset = (dir_ / "Vantrope").string();
    // The values apply to the next opening without being written anywhere; the file gets them only
    // when the dialog closes.
    dialog_.presetNextOpening(
        {.remoteHost = "", .remotePort = "50000", .localPort = "50000", .localDir = preset});
    open();
    EXPECT_EQ(shown(), (Settings{"", "50000", "50000", preset}));
    EXPECT_FALSE(edit("remoteHostEdit")->placeholderText().isEmpty());
    QTest::mouseClick(button("doneButton"), Qt::LeftButton);

    EXPECT_FALSE(dialog_.isVisible());
    // createAnswer_ is still false, so the folder could not have been made by way of the question.
    EXPECT_TRUE(folderQuestions_.empty());
    EXPECT_TRUE(std::filesystem::is_directory(preset));
    EXPECT_EQ(stored(), (Settings{"", "50000", "50000", preset}));

    // Only once: the next opening shows the file again.
    test::writeFile(userSettingsFile(), "[TCPINF]\nRemotoHost=peer\n");
    waitForSettings({"peer", "??", "??", "??"});
    open();
    EXPECT_EQ(shown(), (Settings{"peer", "??", "??", "??"}));
    dialog_.hide();
}

TEST_F(SettingsDialogTest, BelowTheControlsTheMachinesAddressesAndThePortListenedOn)
{
    std::uint16_t port = 0;
    // Hands over a function and not a number, so the change to port further down reaches the
    // dialog.
    dialog_.setListeningPort([&] { return port; });
    auto* label = dialog_.findChild<QLabel*>("listeningAddressesLabel");
    ASSERT_NE(label, nullptr);

    open();
    EXPECT_GE(label->y(), 268);
    EXPECT_LE(label->geometry().bottom(), dialog_.height());
    // A port of 0 means that nothing is listening, and the label says so instead of showing a
    // number.
    EXPECT_TRUE(label->text().contains("(受信していません)")) << label->text().toStdString();
    // The addresses depend on the machine, so they are checked by kind and not by value. Loopback
    // addresses and link-local ones of IPv6 must not be listed; on a machine without a network the
    // loop may have nothing to check.
    for (const QString& address : machineAddresses()) {
        EXPECT_TRUE(label->text().contains(address)) << address.toStdString();
        const QHostAddress host(address);
        EXPECT_FALSE(host.isLoopback()) << address.toStdString();
        EXPECT_FALSE(host.protocol() == QAbstractSocket::IPv6Protocol && host.isLinkLocal())
            << address.toStdString();
    }
    EXPECT_FALSE(label->text().contains("127.0.0.1"));
    dialog_.hide();

    // Each opening reads the port anew.
    port = 50123;
    open();
    EXPECT_TRUE(label->text().contains("受信中のポート: 50123")) << label->text().toStdString();
    dialog_.hide();
}

} // namespace
} // namespace vantrope

namespace vantrope {
namespace {

namespace fs = std::filesystem;

// The program as the package installs it, under dir_/usr, with the user's scripts folders under
// dir_/data and dir_/config.
class SettingsDialogScriptsTest : public SettingsDialogTest
{
protected:
    // Runs the base first, since that sets its own executable path, and then moves the program to
    // usr/bin. The packaged script is looked for under the usr/share beside it.
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        setExecutablePathOverride((dir_ / "usr/bin/vantrope").string());
    }

    fs::path packagedScript() const { return dir_ / "usr/share/vantrope/send-with-vantrope"; }
    // Called once for each fresh tree: copy_file throws if the script is there already.
    void installPackage() const
    {
        fs::create_directories(packagedScript().parent_path());
        fs::copy_file(fs::path(VANTROPE_PACKAGING_DIR) / "send-with-vantrope", packagedScript());
    }
    // The order counts, as tests pick entries by index: 0 and 1 lie under the data folder and 2
    // under the config folder. The copy for index 0 is made before the one for 1.
    std::vector<fs::path> targets() const
    {
        return {dir_ / "data/nautilus/scripts/Vantrope で送る",
                dir_ / "data/nemo/scripts/Vantrope で送る",
                dir_ / "config/caja/scripts/Vantrope で送る"};
    }
    QCheckBox* scriptsBox() { return dialog_.findChild<QCheckBox*>("fileManagerScriptsBox"); }
    void closeWithDone() { QTest::mouseClick(button("doneButton"), Qt::LeftButton); }
};

TEST_F(SettingsDialogScriptsTest, TickedTheScriptGoesIntoEveryScriptsMenuUntickedItComesOut)
{
    installPackage();
    open();
    QCheckBox* box = scriptsBox();
    ASSERT_NE(box, nullptr);
    // Last below the controls, inside the dialog, its text not cut off, covering nothing.
    const QWidget* addresses = dialog_.findChild<QWidget*>("listeningAddressesLabel");
    EXPECT_GT(box->y(), addresses->geometry().bottom());
    EXPECT_TRUE(dialog_.rect().contains(box->geometry()));
    // The size hint is the width the box needs for its whole text.
    EXPECT_LE(box->sizeHint().width(), box->width());
    for (QWidget* other : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != box && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(box->geometry()))
                << other->objectName().toStdString();
        }
    }

    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->isChecked());
    EXPECT_FALSE(fs::exists(targets()[0])) << "nothing happens before the dialog closes";
    closeWithDone();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_TRUE(messages_.empty());
    // Every menu gets an exact copy of the packaged script, which its owner can also run.
    for (const fs::path& target : targets()) {
        EXPECT_EQ(test::readFile(target), test::readFile(packagedScript())) << target;
        EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    EXPECT_TRUE(fs::exists(userSettingsFile())) << "the settings are saved as ever";

    open();
    // The tick comes back from the copies found in the menus when the dialog opens.
    EXPECT_TRUE(box->isChecked());
    box->setFocus();
    press(Qt::Key_Space);
    ASSERT_FALSE(box->isChecked());
    // Unticks with a key and leaves by a close request, so both the other way of changing the box
    // and the other way of closing are covered.
    dialog_.close();
    EXPECT_FALSE(dialog_.isVisible());
    for (const fs::path& target : targets())
        EXPECT_FALSE(fs::exists(target)) << target;
    open();
    EXPECT_FALSE(box->isChecked());
    dialog_.hide();
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogScriptsTest, AnUntouchedBoxChangesNothing)
{
    installPackage();
    // Nothing there: closing makes no folder.
    open();
    closeWithDone();
    EXPECT_FALSE(fs::exists(dir_ / "data"));
    // Looks at config/caja and not at config, which the saved settings have created by now.
    EXPECT_FALSE(fs::exists(dir_ / "config/caja"));

    // Ticked and unticked again: unchanged.
    open();
    // Two clicks bring the box back to the state it had at opening, which counts as untouched.
    scriptsBox()->click();
    scriptsBox()->click();
    closeWithDone();
    EXPECT_FALSE(fs::exists(dir_ / "data"));

    // In one menu only (put there by hand): the box is clear, and the copy stays.
    fs::create_directories(targets()[1].parent_path());
    test::writeFile(targets()[1], "#!/bin/sh\n# mine\n");
    open();
    // The box is ticked only when all three menus have the script, so one copy of three leaves it
    // clear. Closing with it clear must not be taken as a wish to remove that copy.
    EXPECT_FALSE(scriptsBox()->isChecked());
    closeWithDone();
    EXPECT_EQ(test::readFile(targets()[1]), "#!/bin/sh\n# mine\n");
    EXPECT_FALSE(fs::exists(targets()[0]));

    // In every menu, one copy edited by the user: ticked, and no copy is written over.
    for (const fs::path& target : targets()) {
        // The text differs from the packaged script, so a copy written over by closing would show.
        fs::create_directories(target.parent_path());
        test::writeFile(target, "#!/bin/sh\n# mine\n");
    }
    open();
    EXPECT_TRUE(scriptsBox()->isChecked());
    closeWithDone();
    for (const fs::path& target : targets())
        EXPECT_EQ(test::readFile(target), "#!/bin/sh\n# mine\n") << target;
    EXPECT_TRUE(messages_.empty());
}

// A box that cannot be applied says why, the dialog stays open with nothing saved, and once the
// cause is mended the same closing goes through.
TEST_F(SettingsDialogScriptsTest, AFailureSaysWhyAndKeepsTheDialogOpen)
{
    // A regular file in this place keeps the scripts folder below it from being made, while the
    // menu before it can still be served.
    const fs::path blocker = dir_ / "data/nemo";
    const fs::path cajaTarget = targets()[2];
    // Each case is one cause of failure with its own repair. The script missing from the package
    // and a blocked folder fail on ticking, and a script that cannot be removed fails on
    // unticking.
    const struct
    {
        const char* name;
        bool packaged;               // the package holds the script
        bool tick;                   // tick the box, or else untick it
        std::function<void()> spoil; // after the dialog has opened
        QString message;             // the start of the message
        std::function<void()> mend;
    } cases[] = {
        {"no packaged script", false, true, [] {},
         "ファイルマネージャー用のスクリプト " + QString::fromStdString(packagedScript().string()) +
             " が見つかりません.",
         [this] { installPackage(); }},
        {"a file where a folder goes", true, true,
         [&] {
             fs::create_directories(blocker.parent_path());
             test::writeFile(blocker, "x");
         },
         "「Vantrope で送る」を " + QString::fromStdString((blocker / "scripts").string()) +
             " に置けません: ",
         [&] { fs::remove(blocker); }},
        {"a folder where the script goes", true, false,
         [&] {
             // The folder is given something inside, because an empty one could be removed as
             // easily as a file.
             fs::remove(cajaTarget);
             fs::create_directories(cajaTarget / "inside");
         },
         "「Vantrope で送る」を " + QString::fromStdString(cajaTarget.string()) +
             " から取り除けません: ",
         [&] { fs::remove_all(cajaTarget); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case left, including the saved settings under config, so that the
        // check for no settings file starts from nothing.
        fs::remove_all(dir_ / "usr");
        fs::remove_all(dir_ / "data");
        fs::remove_all(dir_ / "config");
        if (c.packaged)
            installPackage();
        // For unticking, the script has to be in the menus before the dialog opens, so it is put
        // there directly and not through the dialog.
        if (!c.tick)
            FileManagerScripts(dir_ / "data", dir_ / "config").install(packagedScript());
        messages_.clear();
        open();
        ASSERT_EQ(scriptsBox()->isChecked(), !c.tick);
        // Only after the opening, as the box takes its state from the menus then; spoiled sooner,
        // the box might not show the tick the case starts from.
        c.spoil();
        scriptsBox()->setChecked(c.tick);
        closeWithDone();
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].first, QString::fromStdString(applicationTitle()));
        EXPECT_TRUE(messages_[0].second.startsWith(c.message)) << messages_[0].second.toStdString();
        EXPECT_TRUE(dialog_.isVisible());
        // The settings themselves could have been saved, but the failure of the box holds them
        // back as well.
        EXPECT_FALSE(fs::exists(userSettingsFile()));

        c.mend();
        // The dialog was not reopened, so it still has the wish from before and carries it out now
        // that nothing is in the way.
        closeWithDone();
        EXPECT_FALSE(dialog_.isVisible());
        // Still the one message from the failure; the second closing adds none.
        EXPECT_EQ(messages_.size(), 1u);
        EXPECT_EQ(FileManagerScripts::forUser().installed(), c.tick);
        EXPECT_TRUE(fs::exists(userSettingsFile()));
        fs::remove(userSettingsFile());
    }

    // Cleared after a failure that got partway: the copy already made comes out again.
    fs::remove_all(dir_ / "data");
    // The package is still installed from the last case, so ticking gets as far as the first menu
    // and fails at the second.
    fs::create_directories(blocker.parent_path());
    test::writeFile(blocker, "x");
    messages_.clear();
    open();
    scriptsBox()->setChecked(true);
    closeWithDone();
    ASSERT_EQ(messages_.size(), 1u);
    // Confirms the half-done state that the rest relies on: the first copy was made and has stayed
    // after the failure.
    ASSERT_TRUE(fs::exists(targets()[0]));
    // The box is back to its state at opening, yet this must not pass as untouched, or the copy
    // from the failed try would be left behind.
    scriptsBox()->setChecked(false);
    closeWithDone();
    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_FALSE(fs::exists(targets()[0]));
    EXPECT_EQ(messages_.size(), 1u);
}

} // namespace
} // namespace vantrope
