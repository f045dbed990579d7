#include "app/ErrorDisplay.h"
#include "app/FirstStart.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"
#include "app/SettingsMessage.h"
#include "app/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "config/SettingsStore.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpServer.h"

#include "FunctionServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;

// The program's start-up after the windows exist, and the listener after the settings dialog.
class StartUpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setExecutablePathOverride((dir_ / "bin" / "vantrope").string());
        installSettingsMessageBox();
        setMessageBoxSeam([this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes_.push_back(text);
        });
    }

    void TearDown() override
    {
        window_.reset();
        transfers_.reset();
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    void writeLocalPort(const std::string& localPort)
    {
        fs::create_directories(userSettings_.parent_path());
        test::writeFile(userSettings_, "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=1\nLocalPort=" +
                                           localPort + "\nLocalDir=" + dir_.str() + "\n");
    }

    MainWindow& create()
    {
        window_.reset();
        // The file as the test wrote it, as a start of the program reads it.
        settings_.reload();
        transfers_ = std::make_unique<TransferService>(settings_);
        window_ = std::make_unique<MainWindow>(*transfers_, settings_);
        window_->setSettingsDialog(&settingsDialog_);
        return *window_;
    }

    // Answers the settings dialog, once it is open, as a user would: types the local port (or
    // nothing) and closes it.
    void answerDialogWith(std::optional<std::string> localPort)
    {
        QTimer::singleShot(0, &settingsDialog_, [this, localPort] {
            ASSERT_TRUE(settingsDialog_.isVisible());
            if (localPort) {
                settingsDialog_.findChild<QLineEdit*>("localPortEdit")
                    ->setText(QString::fromStdString(*localPort));
                settingsDialog_.findChild<QLineEdit*>("saveFolderEdit")
                    ->setText(QString::fromStdString(dir_.str()));
            }
            settingsDialog_.close();
        });
    }

    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    fs::path userSettings_ = dir_ / "config" / "vantrope" / "vantrope.ini";
    std::vector<QString> boxes_;
    SettingsModel settings_;
    SettingsDialog settingsDialog_{settings_};
    std::unique_ptr<TransferService> transfers_;
    std::unique_ptr<MainWindow> window_;

    const ReceiveService& receiving() const { return transfers_->receiving(); }
};

// A settings file that someone wrote without the keys is no first start: the error comes first.
TEST_F(StartUpTest, AFileWithoutTheKeysLeadsThroughTheSettingsDialog)
{
    const std::string port = std::to_string(test::freePort());
    struct Case
    {
        const char* name;
        std::optional<std::string> typed;
        bool runs;
        std::vector<QString> boxes;
    };
    const Case cases[] = {
        {"a usable port typed: it listens and has its icon",
         port,
         true,
         {"'?\?' は整数ではありません."}},
        {"closed unchanged: it ends after saying why",
         std::nullopt,
         false,
         {"'?\?' は整数ではありません.", "'?\?' は整数ではありません."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        fs::remove_all(dir_ / "config");
        fs::create_directories(userSettings_.parent_path());
        test::writeFile(userSettings_, "[TCPINF]\n");
        MainWindow& window = create();
        ASSERT_FALSE(window.startUpComplete());
        answerDialogWith(c.typed);

        EXPECT_EQ(completeStartUp(window, settingsDialog_), c.runs);

        EXPECT_FALSE(settingsDialog_.isVisible());
        EXPECT_EQ(boxes_, c.boxes);
        EXPECT_EQ(window.startUpComplete(), c.runs);
        EXPECT_EQ(receiving().isListening(), c.runs);
        if (c.runs) {
            EXPECT_EQ(std::to_string(receiving().port()), port);
        }
        // The dialog saved into the user's config folder.
        EXPECT_EQ(SettingsStore().load().localPort, c.typed.value_or("??"));
        EXPECT_TRUE(fs::exists(userSettings_));
    }
}

TEST_F(StartUpTest, AFirstStartOffersWorkingValuesAndListensAfterOnePress)
{
    test::ScopedEnv home("HOME", dir_.str());
    const std::string saveFolder = (dir_ / "Vantrope").string();
    MainWindow& window = create();
    EXPECT_TRUE(boxes_.empty());
    ASSERT_FALSE(window.startUpComplete());
    EXPECT_FALSE(receiving().isListening());

    // Port 50000 may be taken on this machine: the offered values are checked, and the local
    // port is swapped for a free one before the one press.
    const std::string port = std::to_string(test::freePort());
    QTimer::singleShot(0, &settingsDialog_, [&] {
        ASSERT_TRUE(settingsDialog_.isVisible());
        auto* host = settingsDialog_.findChild<QLineEdit*>("remoteHostEdit");
        EXPECT_EQ(host->text(), "");
        EXPECT_FALSE(host->placeholderText().isEmpty());
        EXPECT_EQ(settingsDialog_.findChild<QLineEdit*>("remotePortEdit")->text(), "50000");
        auto* localPort = settingsDialog_.findChild<QLineEdit*>("localPortEdit");
        EXPECT_EQ(localPort->text(), "50000");
        EXPECT_EQ(settingsDialog_.findChild<QLineEdit*>("saveFolderEdit")->text().toStdString(),
                  saveFolder);
        localPort->setText(QString::fromStdString(port));
        QTest::mouseClick(settingsDialog_.findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    });

    EXPECT_TRUE(completeStartUp(window, settingsDialog_));

    EXPECT_FALSE(settingsDialog_.isVisible());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(window.startUpComplete());
    EXPECT_TRUE(receiving().isListening());
    EXPECT_EQ(std::to_string(receiving().port()), port);
    EXPECT_TRUE(fs::is_directory(saveFolder));
    EXPECT_EQ(
        SettingsStore().load(),
        (Settings{
            .remoteHost = "", .remotePort = "50000", .localPort = port, .localDir = saveFolder}));
}

TEST_F(StartUpTest, ACompletedStartUpOpensNoDialog)
{
    writeLocalPort("");
    MainWindow& window = create();
    ASSERT_TRUE(window.startUpComplete());
    EXPECT_TRUE(completeStartUp(window, settingsDialog_));
    EXPECT_FALSE(settingsDialog_.isVisible());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUpTest, TheListenerFollowsLocalPortAfterTheDialogAndAnEditOfTheFile)
{
    const std::uint16_t first = test::freePort();
    writeLocalPort(std::to_string(first));
    MainWindow& window = create();
    ASSERT_TRUE(receiving().isListening());
    // What the settings dialog's close saves, and what an edit of the file by hand comes to.
    const auto closeDialogUnchanged = [this] {
        ASSERT_TRUE(settings_.save(settings_.current(), kConnectionKeys));
    };
    const auto editFile = [this](const std::string& localPort) {
        writeLocalPort(localPort);
        settings_.reload();
    };

    // Unchanged: the listener stays as it is.
    closeDialogUnchanged();
    EXPECT_EQ(receiving().port(), first);

    // Changed: it moves, without a restart of the program.
    const std::uint16_t second = test::freePort();
    editFile(std::to_string(second));
    EXPECT_EQ(receiving().port(), second);
    test::FunctionServer released([](AcceptedConnection&) {});
    released.setLocalPort(std::to_string(first));
    released.start();
    EXPECT_TRUE(released.isListening()) << "the old port is still held";
    released.stop();
    EXPECT_TRUE(boxes_.empty());

    // The same port spelt another way is the listener that runs: nothing to bind anew.
    editFile("0" + std::to_string(second));
    EXPECT_EQ(receiving().port(), second);
    EXPECT_TRUE(boxes_.empty());

    // A port that another program holds: the error display says so, and receiving goes on where
    // it was, each save of the settings trying the new port again.
    test::FunctionServer holder([](AcceptedConnection&) {});
    holder.start();
    const std::string held = std::to_string(holder.serverPort());
    const QString refused = QString::fromStdString(
        "ポート '" + held + "' で受信を開始できません: Address already in use\nポート " +
        std::to_string(second) + " で受信を続けます");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        boxes_.clear();
        if (attempt == 1)
            editFile(held);
        else
            closeDialogUnchanged();
        EXPECT_TRUE(receiving().isListening());
        EXPECT_EQ(receiving().port(), second);
        EXPECT_EQ(boxes_, std::vector<QString>{refused});
    }

    // Once it is free, closing the dialog unchanged moves the listener there.
    holder.stop();
    boxes_.clear();
    closeDialogUnchanged();
    EXPECT_TRUE(receiving().isListening());
    EXPECT_EQ(std::to_string(receiving().port()), held);
    EXPECT_TRUE(boxes_.empty());

    // The menu's settings command does the same when its dialog closes.
    const std::string third = std::to_string(test::freePort());
    answerDialogWith(third);
    window.findChild<QAction*>("settingsAction")->trigger();
    EXPECT_EQ(std::to_string(receiving().port()), third);

    // A port text that is no number: the error display shows the conversion error, and the
    // listener goes on.
    editFile("50a");
    EXPECT_EQ(boxes_, std::vector<QString>{"'50a' は整数ではありません."});
    EXPECT_TRUE(receiving().isListening());
    EXPECT_EQ(std::to_string(receiving().port()), third);
}

} // namespace
} // namespace vantrope
