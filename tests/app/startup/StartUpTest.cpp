#include "app/engine/TransferService.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/SettingsMessage.h"
#include "app/settings/SettingsModel.h"
#include "app/startup/Application.h"
#include "app/startup/FirstStart.h"
#include "app/window/ErrorDisplay.h"
#include "app/window/MainWindow.h"
#include "config/SettingsStore.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpServer.h"

#include "FunctionServer.h"
#include "QtPrinters.h"
#include "RawPeer.h"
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
#include <poll.h>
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
        app_.reset();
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

    Application& create()
    {
        app_.reset();
        app_ = std::make_unique<Application>();
        return *app_;
    }

    SettingsDialog& settingsDialog() const { return app_->settingsDialog(); }

    // Answers the settings dialog, once it is open, as a user would: types the local port (or
    // nothing) and closes it.
    void answerDialogWith(std::optional<std::string> localPort)
    {
        QTimer::singleShot(0, &settingsDialog(), [this, localPort] {
            ASSERT_TRUE(settingsDialog().isVisible());
            if (localPort) {
                settingsDialog()
                    .findChild<QLineEdit*>("localPortEdit")
                    ->setText(QString::fromStdString(*localPort));
                settingsDialog()
                    .findChild<QLineEdit*>("saveFolderEdit")
                    ->setText(QString::fromStdString(dir_.str()));
            }
            settingsDialog().close();
        });
    }

    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    fs::path userSettings_ = dir_ / "config" / "vantrope" / "vantrope.ini";
    std::vector<QString> boxes_;
    std::unique_ptr<Application> app_;

    const ReceiveService& receiving() const { return app_->transfers().receiving(); }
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
        Application& app = create();
        app.startReceiving();
        ASSERT_FALSE(app.startUpComplete());
        answerDialogWith(c.typed);

        EXPECT_EQ(app.start(), c.runs);

        EXPECT_FALSE(settingsDialog().isVisible());
        EXPECT_EQ(boxes_, c.boxes);
        EXPECT_EQ(app.startUpComplete(), c.runs);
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
    Application& app = create();
    app.startReceiving();
    EXPECT_TRUE(boxes_.empty());
    ASSERT_FALSE(app.startUpComplete());
    EXPECT_FALSE(receiving().isListening());

    // Port 50000 may be taken on this machine: the offered values are checked, and the local
    // port is swapped for a free one before the one press.
    const std::string port = std::to_string(test::freePort());
    QTimer::singleShot(0, &settingsDialog(), [&] {
        ASSERT_TRUE(settingsDialog().isVisible());
        auto* host = settingsDialog().findChild<QLineEdit*>("remoteHostEdit");
        EXPECT_EQ(host->text(), "");
        EXPECT_FALSE(host->placeholderText().isEmpty());
        EXPECT_EQ(settingsDialog().findChild<QLineEdit*>("remotePortEdit")->text(), "50000");
        auto* localPort = settingsDialog().findChild<QLineEdit*>("localPortEdit");
        EXPECT_EQ(localPort->text(), "50000");
        EXPECT_EQ(settingsDialog().findChild<QLineEdit*>("saveFolderEdit")->text().toStdString(),
                  saveFolder);
        localPort->setText(QString::fromStdString(port));
        QTest::mouseClick(settingsDialog().findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    });

    EXPECT_TRUE(app.start());

    EXPECT_FALSE(settingsDialog().isVisible());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(app.startUpComplete());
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
    Application& app = create();
    app.startReceiving();
    ASSERT_TRUE(app.startUpComplete());
    EXPECT_TRUE(app.start());
    EXPECT_FALSE(settingsDialog().isVisible());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUpTest, TheListenerFollowsLocalPortAfterTheDialogAndAnEditOfTheFile)
{
    const std::uint16_t first = test::freePort();
    writeLocalPort(std::to_string(first));
    Application& app = create();
    app.startReceiving();
    ASSERT_TRUE(receiving().isListening());
    // What the settings dialog's close saves, and what an edit of the file by hand comes to.
    const auto closeDialogUnchanged = [&app] {
        ASSERT_TRUE(app.settings().save(app.settings().current(), kConnectionKeys));
    };
    const auto editFile = [this, &app](const std::string& localPort) {
        writeLocalPort(localPort);
        app.settings().reload();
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
    app.window().findChild<QAction*>("settingsAction")->trigger();
    EXPECT_EQ(std::to_string(receiving().port()), third);

    // A port text that is no number: the error display shows the conversion error, and the
    // listener goes on.
    editFile("50a");
    EXPECT_EQ(boxes_, std::vector<QString>{"'50a' は整数ではありません."});
    EXPECT_TRUE(receiving().isListening());
    EXPECT_EQ(std::to_string(receiving().port()), third);
}

// Files handed over by later starts while the settings dialog of start-up is open wait until it
// has closed, and go behind this start's own files.
TEST_F(StartUpTest, FilesHandedOverDuringStartUpWaitAndGoBehindItsOwn)
{
    test::RawListener peer;
    fs::create_directories(userSettings_.parent_path());
    test::writeFile(userSettings_,
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + std::to_string(peer.port()) +
                        "\nLocalPort=12ab\nLocalDir=" + dir_.str() + "\n");
    for (const char* name : {"own.txt", "later1.txt", "later2.txt"})
        test::writeFile(dir_ / name, name);
    Application& app = create();
    QTimer::singleShot(0, &settingsDialog(), [&] {
        ASSERT_TRUE(settingsDialog().isVisible());
        app.sendFiles({(dir_ / "later1.txt").string()});
        app.sendFiles({(dir_ / "later2.txt").string()});
        pollfd waiting{peer.fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a handed-over file went before start-up";
        settingsDialog().findChild<QLineEdit*>("localPortEdit")->setText(QString());
        settingsDialog().close();
    });

    ASSERT_TRUE(app.start({(dir_ / "own.txt").string()}));

    std::vector<std::string> received(6);
    for (std::string& connection : received)
        ASSERT_TRUE(peer.acceptAll(connection));
    EXPECT_EQ(received, (std::vector<std::string>{"own.txt\r\n", "own.txt", "later1.txt\r\n",
                                                  "later1.txt", "later2.txt\r\n", "later2.txt"}));
    EXPECT_EQ(boxes_, std::vector<QString>{"'12ab' は整数ではありません."});
}

// A signal to end while start-up's settings dialog is open ends start-up there: no value is
// applied, no box waits for a user who has gone, and nothing handed over is sent.
TEST_F(StartUpTest, EndingDuringTheStartUpDialogAppliesAndSendsNothing)
{
    test::RawListener peer;
    fs::create_directories(userSettings_.parent_path());
    test::writeFile(userSettings_,
                    "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + std::to_string(peer.port()) +
                        "\nLocalPort=12ab\nLocalDir=" + dir_.str() + "\n");
    test::writeFile(dir_ / "own.txt", "own");
    Application& app = create();
    QTimer::singleShot(0, &settingsDialog(), [&] {
        ASSERT_TRUE(settingsDialog().isVisible());
        app.quit();
    });

    const bool started = app.start({(dir_ / "own.txt").string()});
    // After exit() Qt ends every event loop at once until the application's own has run: run it
    // and leave it, so that the tests after this one get working loops again.
    // exit(), as quit() would close the dialog, which saves.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    EXPECT_FALSE(started);
    EXPECT_TRUE(app.quitting());
    EXPECT_EQ(boxes_, std::vector<QString>{"'12ab' は整数ではありません."});
    EXPECT_FALSE(app.startUpComplete());
    EXPECT_FALSE(receiving().isListening());
    pollfd waiting{peer.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
}

} // namespace
} // namespace vantrope
