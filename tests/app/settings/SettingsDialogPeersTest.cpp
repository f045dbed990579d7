/*
 * Drives the peers list of a real settings dialog with clicks and keys, then checks its rows,
 * buttons, edits, signals and the settings file. Each test starts from two saved peers, desk and
 * nas, and one found on the network, laptop, shown in that order as rows 0 to 2. Questions are
 * answered from a queue and recorded, and messages are collected instead of shown. Edits to the
 * list stay in the dialog until it closes, so the tests compare the file before and after closing.
 */
#include "app/settings/PeersBox.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "config/SavedPeers.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "transfer/PairedPeer.h"

#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

// The dialog's peers list on a settings file beside an executable of the test's own, with the
// questions and the error display answered here.
class SettingsDialogPeersTest : public testing::Test
{
protected:
    // The dialog and the settings model are members, so both exist before the file is written; the
    // reload here is what brings the file's values in.
    void SetUp() override
    {
        // Has to come before the reload, since the settings file is looked for beside the
        // executable named here.
        setExecutablePathOverride((dir_ / "vantrope").string());
        // The client side's host and port are those of desk, so row 0 starts out as the ticked
        // one.
        test::writeFile(file(), "[TCPINF]\nRemotoHost=10.0.0.2\nRemotoPort=50000\nLocalPort=50000\n"
                                "LocalDir=" +
                                    dir_.path().string() +
                                    "\n[Peers]\nCount=2\nName1=desk\nHost1=10.0.0.2\nPort1=50000\n"
                                    "Name2=nas\nHost2=nas.lan\nPort2=50001\n");
        settings_.reload();
        setMessageBoxSeam([this](QMessageBox::Icon, const QString&, const QString& text) {
            messages_.push_back(text.toStdString());
        });
        // Gives the answers in the order a test queued them. With none queued it returns nullopt,
        // that is, no peer was given.
        dialog_.setPeerQuestion(
            [this](QWidget*, const QString&, const SavedPeer& initial, bool nameOnly) {
                questions_.push_back({initial, nameOnly});
                std::optional<SavedPeer> answer;
                if (!answers_.empty()) {
                    answer = answers_.front();
                    answers_.erase(answers_.begin());
                }
                return answer;
            });
        // The host name and the address differ on purpose, so a test can tell which of them the
        // dialog puts into the host field.
        dialog_.setFoundPeers({{"laptop", "laptop.local", {"10.0.0.7"}, 50002, {}, false}});
        dialog_.show();
        // Key presses and focus need an active window. A fatal failure in SetUp also keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    }

    // The seam's lambda holds this fixture and the path override outlasts it, so both are taken
    // back before the members go.
    void TearDown() override
    {
        setMessageBoxSeam({});
        setExecutablePathOverride(std::nullopt);
    }

    std::filesystem::path file() const { return dir_ / "vantrope.ini"; }
    // Opens the file anew at each call, so it tells what is on disk and not what the model or the
    // dialog holds.
    std::vector<SavedPeer> inFile() const { return readSavedPeers(IniFile(file().string())); }

    QListWidget* list() { return dialog_.findChild<QListWidget*>("peersList"); }
    QPushButton* button(const char* name) { return dialog_.findChild<QPushButton*>(name); }
    QString field(const char* name) { return dialog_.findChild<QLineEdit*>(name)->text(); }

    // A click on the row whose text starts with name, as the user gives it.
    void click(const std::string& name)
    {
        // The blank added to the name keeps "win" from matching a longer name that begins with it.
        // A row with a padlock in front is not found, as its text no longer starts with the name.
        for (int row = 0; row < list()->count(); ++row)
            if (list()->item(row)->text().startsWith(QString::fromStdString(name + " "))) {
                // The rectangle is in the viewport's coordinates, so the click goes to the
                // viewport and not to the list itself.
                const QRect where = list()->visualItemRect(list()->item(row));
                QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, where.center());
                return;
            }
        // Ends this helper only; the calling test runs on with the failure noted.
        FAIL() << "no row " << name;
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list()->count(); ++row)
            texts.push_back(list()->item(row)->text().toStdString());
        return texts;
    }

    // What the dialog passed when it asked for a peer: the values to start from, and whether only
    // the name may be changed. Renaming sets nameOnly, adding by address does not.
    struct Question
    {
        SavedPeer initial;
        bool nameOnly;
    };

    // The order of these members matters: the two variables take their paths from dir_, they are
    // set before the model is built, and the dialog takes the model by reference.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", (dir_ / "data").string()};
    SettingsModel settings_;
    SettingsDialog dialog_{settings_};
    std::vector<std::string> messages_;
    std::vector<Question> questions_;
    std::vector<SavedPeer> answers_;
};

TEST_F(SettingsDialogPeersTest, ChoosingARowFillsTheClientSideFieldsAndClosingSavesThem)
{
    ASSERT_TRUE(list()->item(0)->checkState() == Qt::Checked);
    click("laptop");
    // The address found for laptop is filled in, not its host name laptop.local.
    EXPECT_EQ(field("remoteHostEdit"), "10.0.0.7");
    EXPECT_EQ(field("remotePortEdit"), "50002");
    EXPECT_EQ(list()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list()->item(2)->checkState(), Qt::Checked);

    // By keyboard: the row under the cursor is chosen with Enter, and the dialog stays open.
    list()->setFocus();
    // Moving the current row is only half of it; the Enter after it makes the choice that fills
    // the edits.
    list()->setCurrentRow(1);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(field("remoteHostEdit"), "nas.lan");
    EXPECT_EQ(field("remotePortEdit"), "50001");
    EXPECT_TRUE(dialog_.isVisible());

    dialog_.close();
    // Checks both ends of the save: the model holds the new host, and the file holds the new port
    // as text.
    EXPECT_EQ(settings_.current().settings.remoteHost, "nas.lan");
    EXPECT_EQ(IniFile(file().string()).readString("TCPINF", "RemotoPort", ""), "50001");
    // Only shown, the list is not written: the file's peers are as they were.
    EXPECT_EQ(inFile(),
              (std::vector<SavedPeer>{{"desk", "10.0.0.2", "50000"}, {"nas", "nas.lan", "50001"}}));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogPeersTest, EditsAreWrittenAtClosingAndRefusedOnesAreToldAndLeaveNothing)
{
    // Counts the model's signals over the whole test: none may come while the edits are made, and
    // one for all of them at closing.
    QSignalSpy changes(&settings_, &SettingsModel::changed);
    const std::vector<SavedPeer> before = inFile();
    click("laptop");
    button("addFoundPeerButton")->click();
    // Enter on the focused button presses it, as on the dialog's other buttons.
    answers_ = {{"win", " 192.168.1.30 ", "50000"}};
    button("addPeerByAddressButton")->setFocus();
    QTest::keyClick(button("addPeerByAddressButton"), Qt::Key_Return);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_FALSE(questions_[0].nameOnly);
    // Renaming and removing act on the chosen row, so each is led in by a click on its row.
    click("desk");
    answers_ = {{"机", "10.0.0.2", "50000"}};
    button("renamePeerButton")->click();
    EXPECT_EQ(questions_.at(1).initial, (SavedPeer{"desk", "10.0.0.2", "50000"}));
    EXPECT_TRUE(questions_.at(1).nameOnly);
    click("nas");
    button("removePeerButton")->click();
    // Two saved peers, plus laptop and win, less nas, make three rows. The renamed desk keeps its
    // place, laptop is not listed a second time as found, and the blanks around win's host are
    // gone.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"机 (保存) 10.0.0.2:50000", "laptop (保存) 10.0.0.7:50002",
                                        "win (保存) 192.168.1.30:50000"}));
    EXPECT_TRUE(messages_.empty());

    // Each refused edit is told and changes nothing.
    const std::vector<std::pair<SavedPeer, std::string>> refused = {
        {{"机", "10.9.9.9", "50000"}, "「机」という名前の送信先はすでに保存されています"},
        {{"", "10.9.9.9", "50000"}, "送信先には名前とホストが必要です"},
        {{"x", "10.9.9.9", "0"},
         "ポート番号は 1 から 65535 までの数かサービス名で指定してください"},
        {{"x", "\"10.9.9.9\"", "50000"}, "ホストに制御文字か前後の引用符が含まれているか長すぎる"},
    };
    // The four answers fail for a name already in the list, an empty name, a port of 0 and a host
    // in quotes. The messages are cleared each round so that exactly one can be asked for.
    for (const auto& [peer, text] : refused) {
        messages_.clear();
        answers_ = {peer};
        button("addPeerByAddressButton")->click();
        ASSERT_EQ(messages_.size(), 1u) << peer.name;
        // rfind with position 0 looks only at the start, so this holds when the message begins
        // with the text, whatever follows it.
        EXPECT_EQ(messages_[0].rfind(text, 0), 0u) << messages_[0];
    }
    messages_.clear();
    // A rename is held to the same rule on names as an addition. The answer's empty host and port
    // do no harm, and win keeps its address.
    click("win");
    answers_ = {{"laptop", "", ""}};
    button("renamePeerButton")->click();
    EXPECT_EQ(messages_,
              (std::vector<std::string>{"「laptop」という名前の送信先はすでに保存されています."}));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows().back(), "win (保存) 192.168.1.30:50000");
    // Nothing is written before the dialog closes.
    EXPECT_EQ(inFile(), before);
    EXPECT_EQ(changes.count(), 0);

    dialog_.close();
    const std::vector<SavedPeer> after{{"机", "10.0.0.2", "50000"},
                                       {"laptop", "10.0.0.7", "50002"},
                                       {"win", "192.168.1.30", "50000"}};
    EXPECT_EQ(inFile(), after);
    EXPECT_EQ(settings_.current().peers, after);
    // Fatal if it fails, because the next line reads the first signal, whose argument names the
    // settings that changed.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes[0][0].value<SettingKeys>().has(SettingKey::Peers));
}

TEST_F(SettingsDialogPeersTest, PairingAsksForTheChosenPeerAndTheButtonsFollowTheRow)
{
    QSignalSpy asked(&dialog_, &SettingsDialog::pairingAsked);
    // One row with the buttons it should enable and the peer that pairing should ask for. A found
    // row can be added but not renamed or removed; a saved row is the other way round.
    struct Expected
    {
        const char* row;
        bool addFound, rename, remove;
        SavedPeer peer;
    };
    for (const Expected& e : std::vector<Expected>{
             {"laptop", true, false, false, {"laptop", "10.0.0.7", "50002"}},
             {"nas", false, true, true, {"nas", "nas.lan", "50001"}},
         }) {
        click(e.row);
        EXPECT_EQ(button("addFoundPeerButton")->isEnabled(), e.addFound) << e.row;
        EXPECT_EQ(button("renamePeerButton")->isEnabled(), e.rename) << e.row;
        EXPECT_EQ(button("removePeerButton")->isEnabled(), e.remove) << e.row;
        // The spy keeps its signals from round to round, so without this the count of one would
        // fail for the second row.
        asked.clear();
        button("pairPeerButton")->click();
        ASSERT_EQ(asked.count(), 1) << e.row;
        EXPECT_EQ(asked[0][0].value<SavedPeer>(), e.peer) << e.row;
    }
    // Without a row there is no one to pair with.
    list()->clearSelection();
    EXPECT_FALSE(button("pairPeerButton")->isEnabled());
    // The keyboard reaching the list selects its framed row, which no arrow key could select
    // where it is the only one.
    button("addPeerByAddressButton")->setFocus(Qt::TabFocusReason);
    list()->setFocus(Qt::TabFocusReason);
    // The checks below mean something only once the list really has the focus, so that is waited
    // for first.
    ASSERT_TRUE(test::waitUntil([&] { return list()->hasFocus(); }));
    EXPECT_EQ(list()->selectedItems().size(), 1);
    EXPECT_TRUE(button("pairPeerButton")->isEnabled());
}

// ペアリング解除 is offered on a paired row only and asks for that row's pin; once the pins no
// longer hold it, the padlock goes.
TEST_F(SettingsDialogPeersTest, UnpairingAsksForThePairedRowsPinAndThePadlockFollowsThePins)
{
    // The pin's own name is not the row's, but its last value is desk's host. The padlock
    // therefore has to be found by something other than an equal name.
    std::vector<PairedPeer> pins{{"desk's own name", std::string(64, 'a'), {}, "10.0.0.2"}};
    // The source refers to the local vector, so changing the vector and calling refreshPins() is
    // enough to show the dialog new pins.
    dialog_.setPinSource([&] { return pins; });
    dialog_.refreshPins();
    QSignalSpy asked(&dialog_, &SettingsDialog::unpairingAsked);
    // Matches anywhere in the text, because a padlock may stand before the name, which click()
    // could not handle. Returns null unless exactly one row matches, and looks the row up anew so
    // no item is kept across a refresh.
    auto rowOf = [&](const char* name) {
        const QList<QListWidgetItem*> found =
            list()->findItems(QString::fromUtf8(name), Qt::MatchContains);
        return found.size() == 1 ? found[0] : nullptr;
    };
    ASSERT_TRUE(rowOf("desk"));
    EXPECT_TRUE(rowOf("desk")->text().startsWith("🔒 ")) << rowOf("desk")->text().toStdString();
    list()->setCurrentItem(rowOf("nas"));
    EXPECT_FALSE(button("unpairPeerButton")->isEnabled());
    list()->setCurrentItem(rowOf("desk"));
    ASSERT_TRUE(button("unpairPeerButton")->isEnabled());
    button("unpairPeerButton")->click();
    ASSERT_EQ(asked.count(), 1);
    // The signal carries the pin's fingerprint first and then the row's name, "desk", not the name
    // stored with the pin.
    EXPECT_EQ(asked[0][0].value<std::string>(), std::string(64, 'a'));
    EXPECT_EQ(asked[0][1].value<std::string>(), "desk");

    pins.clear();
    dialog_.refreshPins();
    ASSERT_TRUE(rowOf("desk"));
    EXPECT_FALSE(rowOf("desk")->text().startsWith("🔒 "));
    EXPECT_FALSE(button("unpairPeerButton")->isEnabled());
}

} // namespace
} // namespace vantrope
