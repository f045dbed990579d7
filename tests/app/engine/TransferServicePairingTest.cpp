/*
 * Runs pairings end to end over loopback TCP and TLS, with pin stores kept in temporary
 * directories. The first test makes a TransferService the receiver and plays the initiator on a
 * worker thread; the second lets a TransferService ask a vantrope-cli child process; the third
 * drives that exchange through the settings and pairing dialogs. The code comes out on both sides,
 * through a signal, dialog, callback or the child's output, and the two answers decide what
 * PairedPeers lists afterwards. Environment, executable path and ini file are set up before the
 * settings model or application is built.
 */
#include "app/engine/TransferService.h"
#include "app/settings/SettingsDialog.h"
#include "app/settings/SettingsModel.h"
#include "app/startup/Application.h"
#include "app/window/MainWindow.h"
#include "app/window/PairingDialog.h"
#include "config/PairedPeers.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/PairingSession.h"

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>

namespace vantrope {
namespace {

// A pairing request to the window's receiver, answered by the user as the case says: the pin
// is kept only when both users confirmed the same code; the peer is told either way.
TEST(TransferServicePairingTest, APinIsKeptOnlyWhenTheUserConfirmsTheCode)
{
    struct Case
    {
        bool userConfirms;
        bool paired;
    };
    // Only the receiver's answer varies here. The initiator confirms in both cases, so the
    // expected outcome equals userConfirms.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.userConfirms);
        // Declared first in the pass and so destroyed last: the service and the scoped variable
        // below are gone before the directory object is.
        test::TempDir dir;
        const std::string data = (dir / "data").string();
        test::ScopedEnv dataHome("XDG_DATA_HOME", data);
        // Not scoped like the variable above: the nullopt at the end of the pass puts it back.
        setExecutablePathOverride((dir / "Vantrope").string());
        test::writeFile(dir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=\r\nRemotoPort=\r\n"
                                              "LocalPort=\r\nLocalDir=" +
                                                  dir.str() + "\r\n");
        SettingsModel settings;
        ReceiverOptions options;
        options.identity = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
        TransferService receiving(settings, options);
        // The listener has to be up before the worker thread starts, because the initiator takes
        // its port from receiving().port().
        ASSERT_NE(receiving.listen(""), ReceiveService::Listening::Refused);
        receiving.allowPairing(std::chrono::minutes(2));

        std::vector<PairingRequest> asked;
        // Connected without a context object, so Qt runs the lambda directly inside the emit: the
        // answer is given, by request id, before the signal returns.
        QObject::connect(&receiving, &TransferService::pairingRequested,
                         [&](const PairingRequest& request) {
                             asked.push_back(request);
                             receiving.answerPairing(request.id, c.userConfirms);
                         });
        std::vector<bool> ended;
        // The signal also carries a PairingEnd. Qt lets a slot leave off trailing arguments, and
        // this test needs only the flag.
        QObject::connect(
            &receiving, &TransferService::pairingEnded,
            [&](std::uint64_t, bool paired, const QString&) { ended.push_back(paired); });

        // The other machine's user, who always confirms.
        const TlsIdentity laptop = TlsIdentity::generate();
        // Written on the worker thread by the confirm callback. The test thread may read it only
        // after initiator.get(), which orders the write before the read.
        std::string shownCode;
        // The async policy matters: a deferred task would not start until get(), and the wait for
        // pairingEnded that comes before it would run out with no peer connected.
        auto initiator = std::async(std::launch::async, [&] {
            TcpClient client;
            client.setRemoteHost("127.0.0.2");
            client.setRemotePort(std::to_string(receiving.receiving().port()));
            if (!client.connect())
                return false;
            // Neither side holds a pin for the other yet, so TLS has nothing to check the peer
            // against. The code that both users compare takes that place.
            TlsConnection connection = TlsConnection::connect(
                client.takeSocket(), laptop, TlsPeerCheck::unauthenticated(), TlsOptions{});
            // The confirm callback records the code and agrees, so a declined outcome can only
            // come from the receiver's user.
            const PairingSessionResult outcome = runPairingSession(
                connection, Pairing::Role::Initiator, laptop.fingerprint(), "laptop",
                [&](const std::string& code, const PairingPeer&) {
                    shownCode = code;
                    return true;
                },
                [](const PairingPeer&) {});
            return outcome.result.state == Pairing::State::Paired;
        });
        // Waits for the receiver's own end signal. The initiator's result alone would not show
        // that asked and ended have been filled.
        ASSERT_TRUE(test::waitUntil([&] { return !ended.empty(); }));
        EXPECT_EQ(initiator.get(), c.paired);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].peerName, "laptop");
        EXPECT_EQ(asked[0].code, shownCode);
        // regex_match must cover the whole string: "123 456" passes, while "123456" and "123 4567"
        // do not.
        EXPECT_TRUE(std::regex_match(asked[0].code, std::regex("[0-9]{3} [0-9]{3}")))
            << asked[0].code;
        EXPECT_EQ(ended[0], c.paired);
        // Read through a new PairedPeers, so the check is on what was stored and not on what the
        // service holds in memory.
        const auto pins = PairedPeers(PairedPeers::defaultPath()).list();
        // An assertion and not an expectation, because pins[0] is read next when one pin is due.
        ASSERT_EQ(pins.size(), c.paired ? 1u : 0u);
        if (c.paired) {
            EXPECT_EQ(pins[0].name, "laptop");
            EXPECT_EQ(pins[0].fingerprint, laptop.fingerprint());
        }
        setExecutablePathOverride(std::nullopt);
    }
}

using namespace std::chrono_literals;

// The other machine: vantrope-cli receive with a home of its own, its standard input ours to
// answer its pairing requests with.
class CliResponder
{
public:
    // Starts the child and waits up to 10 seconds for its listening line. If the line does not
    // come or reads differently, port_ stays empty, so callers check port() before they use the
    // responder.
    explicit CliResponder(bool allowPairing)
    {
        // Running through env gives the variables to the child alone. Its pins then land under
        // home_, apart from those of the test process.
        std::vector<std::string> argv{"env",
                                      "HOME=" + home_.str(),
                                      "XDG_DATA_HOME=" + (home_ / "data").string(),
                                      "XDG_STATE_HOME=" + (home_ / "state").string(),
                                      "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                      VANTROPE_CLI,
                                      "receive",
                                      "--port",
                                      "",
                                      "--dir",
                                      home_.str()};
        if (allowPairing)
            argv.push_back("--pairing");
        process_ = std::make_unique<test::ChildProcess>(
            argv, test::ChildProcess::StandardError::Pipe, test::ChildProcess::StandardInput::Pipe);
        const std::string prefix = "listening on 0.0.0.0:";
        const auto listening = process_->readLine(10s);
        if (listening && listening->starts_with(prefix))
            port_ = listening->substr(prefix.size());
    }
    // Asks the child to stop and gives it up to 10 seconds. This body runs before the members are
    // destroyed, so home_ still exists while the child shuts down.
    ~CliResponder()
    {
        process_->signal(SIGTERM);
        process_->wait(10s);
    }
    const std::string& port() const { return port_; }
    test::ChildProcess& process() { return *process_; }
    // Reads the child's store from disk on each call, which is what lets the tests poll it. The
    // path has to agree with the XDG_DATA_HOME passed in the constructor.
    std::vector<PairedPeer> pins() const
    {
        return PairedPeers((home_ / "data/vantrope/paired-peers.json").string()).list();
    }

private:
    // Must stay ahead of process_: members are destroyed in reverse order, so the directory
    // outlives the process that uses it.
    test::TempDir home_;
    std::unique_ptr<test::ChildProcess> process_;
    std::string port_;
};

// One pairingEnded emission, its four arguments kept in signal order so that the handler can fill
// it with a braced list.
struct PairingEnded
{
    std::uint64_t id = 0;
    bool paired = false;
    QString peerName;
    PairingEnd end = PairingEnd::Broken;
};

// The window program asks a vantrope-cli receiver to pair, each user answering as the case
// says: the pin is kept on both sides only when both confirmed, nothing is kept otherwise, and
// a receiver that does not allow pairing is told as such, its user never asked.
TEST(TransferServicePairingTest, AskingAPeerToPairKeepsThePinOnBothSidesOnlyWhenBothConfirm)
{
    // The last row has both users willing, so the refusal can only come from allowed being false.
    const struct
    {
        const char* name;
        bool allowed;
        bool here;
        bool there;
        PairingEnd end;
    } cases[] = {
        {"both confirm", true, true, true, PairingEnd::Paired},
        {"no here", true, false, true, PairingEnd::DeclinedHere},
        {"no there", true, true, false, PairingEnd::DeclinedByPeer},
        {"not allowed there", false, true, true, PairingEnd::NotTakingRequests},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").string());
        setExecutablePathOverride((dir / "Vantrope").string());
        test::writeFile(dir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=\r\nRemotoPort=\r\n"
                                              "LocalPort=\r\nLocalDir=" +
                                                  dir.str() + "\r\n");
        SettingsModel settings;
        ReceiverOptions options;
        // options stays in scope after the service is built: its fingerprint is what the
        // receiver's pin is compared with at the end.
        options.identity = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
        TransferService engine(settings, options);
        // A new child with a new home for each case, so a pin kept in one case cannot be counted
        // in the next.
        CliResponder responder(c.allowed);
        ASSERT_FALSE(responder.port().empty());

        std::vector<PairingRequest> asked;
        std::optional<std::string> requestLine;
        // The order inside matters. The child's request line is read before anything is answered,
        // then the child gets its answer, then this side gives its own. With pairing not allowed
        // the handler must not run, and requestLine stays empty.
        QObject::connect(&engine, &TransferService::pairingRequested,
                         [&](const PairingRequest& request) {
                             asked.push_back(request);
                             requestLine = responder.process().readLine(20s);
                             responder.process().writeInput(c.there ? "y\n" : "n\n");
                             engine.answerPairing(request.id, c.here);
                         });
        std::vector<PairingEnded> ended;
        QObject::connect(&engine, &TransferService::pairingEnded,
                         [&](std::uint64_t id, bool paired, const QString& name, PairingEnd end) {
                             ended.push_back({id, paired, name, end});
                         });
        // Returns while the pairing is still running, which is what makes the Busy answer below
        // possible.
        ASSERT_EQ(engine.startPairing("127.0.0.2", responder.port(), "bob's desk"),
                  TransferService::PairingStart::Started);
        // One at a time: a second ask while the first runs is told, not started.
        EXPECT_EQ(engine.startPairing("127.0.0.2", responder.port(), "bob's desk"),
                  TransferService::PairingStart::Busy);
        ASSERT_TRUE(test::waitUntil([&] { return !ended.empty(); }, 60000));
        // Exactly one end: the ask that was turned down as Busy must not produce a pairingEnded of
        // its own.
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].end, c.end);
        EXPECT_EQ(ended[0].paired, c.end == PairingEnd::Paired);

        // No wait on this side: the pin has to be in the store by the time pairingEnded has been
        // seen.
        const auto herePins = PairedPeers(PairedPeers::defaultPath()).list();
        // The receiver keeps its pin once our confirmation reached it, which may be after ours.
        if (c.end == PairingEnd::Paired) {
            EXPECT_TRUE(test::waitUntil([&] { return !responder.pins().empty(); }, 30000));
        }
        const auto therePins = responder.pins();
        if (c.end == PairingEnd::Paired) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_TRUE(asked[0].outgoing);
            ASSERT_TRUE(requestLine);
            // Both users must be shown the same code. If it is "123 456", the child's line has to
            // end in "code 123 456".
            EXPECT_TRUE(requestLine->ends_with("code " + asked[0].code)) << *requestLine;
            EXPECT_EQ(ended[0].id, asked[0].id);
            ASSERT_EQ(herePins.size(), 1u);
            ASSERT_EQ(therePins.size(), 1u);
            EXPECT_EQ(therePins[0].fingerprint, options.identity->fingerprint());
            EXPECT_EQ(QString::fromStdString(herePins[0].name), ended[0].peerName);
        } else {
            EXPECT_TRUE(herePins.empty());
            EXPECT_TRUE(therePins.empty());
        }
        // No request was put to the user, and the name reported is the label given to
        // startPairing.
        if (!c.allowed) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(ended[0].peerName, QString("bob's desk"));
        }
        // Free again once it ended.
        EXPECT_NE(engine.startPairing("127.0.0.1", "1", "nobody"),
                  TransferService::PairingStart::Busy);
        setExecutablePathOverride(std::nullopt);
    }
}

// The tray program's ペアリング... on a saved peer in the settings dialog: the code is asked
// about in the same dialog as a request's, over the settings dialog, answered there through its
// button, and both sides keep the other's pin; ペアリング解除 then removes this side's.
TEST(ApplicationPairingTest, ThePairingAskedForIsAnsweredInTheDialogAndBothKeepThePin)
{
    test::TempDir dir;
    test::ScopedEnv configHome("XDG_CONFIG_HOME", (dir / "config").string());
    test::ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").string());
    std::filesystem::create_directories(dir / "bin");
    setExecutablePathOverride((dir / "bin" / "vantrope").string());
    // Started before the ini file is written, because Port1 of the saved peer is the port this
    // child reports.
    CliResponder responder(true);
    ASSERT_FALSE(responder.port().empty());
    test::writeFile(dir / "bin" / "vantrope.ini",
                    "[TCPINF]\r\nRemotoHost=\r\nRemotoPort=\r\nLocalPort=\r\nLocalDir=" +
                        dir.str() + "\r\n[Peers]\r\nCount=1\r\nName1=bob\r\nHost1=127.0.0.2\r\n" +
                        "Port1=" + responder.port() + "\r\n");
    {
        // The inner block destroys the application and its dialogs before the executable path
        // override is cleared.
        Application app;
        SettingsDialog& settings = app.settingsDialog();
        settings.show();
        auto* peers = settings.findChild<QListWidget*>("peersList");
        ASSERT_TRUE(peers);
        // An unpaired row starts with the peer's name. Once paired it starts with the lock sign,
        // so the later lookups match on "contains".
        const QList<QListWidgetItem*> bob = peers->findItems("bob", Qt::MatchStartsWith);
        ASSERT_EQ(bob.size(), 1);
        peers->setCurrentItem(bob[0]);
        settings.findChild<QPushButton*>("pairPeerButton")->click();

        PairingDialog* dialog = nullptr;
        // The assignment inside the condition is intended: it leaves the found dialog in the
        // pointer for the steps below. Searching from settings also proves that the dialog is its
        // child.
        ASSERT_TRUE(test::waitUntil(
            [&] { return (dialog = settings.findChild<PairingDialog*>()) != nullptr; }, 30000));
        EXPECT_TRUE(dialog->request().outgoing);
        const std::optional<std::string> line = responder.process().readLine(20s);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->ends_with("code " + dialog->request().code)) << *line;
        responder.process().writeInput("y\n");
        dialog->findChild<QPushButton*>("pairingMatchButton")->click();
        // Each side stores its pin in its own time, so the two stores are waited for separately.
        ASSERT_TRUE(test::waitUntil(
            [&] { return !PairedPeers(PairedPeers::defaultPath()).list().empty(); }, 30000));
        ASSERT_TRUE(test::waitUntil([&] { return !responder.pins().empty(); }, 30000));
        EXPECT_EQ(responder.pins()[0].fingerprint, app.transfers().identity()->fingerprint());

        // The open dialog shows the new pin, and ペアリング解除 removes it again.
        ASSERT_TRUE(test::waitUntil([&] {
            const QList<QListWidgetItem*> row = peers->findItems("bob", Qt::MatchContains);
            return row.size() == 1 && row[0]->text().startsWith("🔒 ");
        }));
        // Looked up again instead of reusing bob[0], since the list may have rebuilt its items
        // when the pin appeared.
        peers->setCurrentItem(peers->findItems("bob", Qt::MatchContains)[0]);
        settings.findChild<QPushButton*>("unpairPeerButton")->click();
        // Checked without a wait: the pin must be gone when click() returns. The row itself stays
        // and only loses its lock.
        EXPECT_TRUE(PairedPeers(PairedPeers::defaultPath()).list().empty());
        EXPECT_FALSE(peers->findItems("bob", Qt::MatchContains)[0]->text().startsWith("🔒 "));
        settings.close();
    }
    setExecutablePathOverride(std::nullopt);
}

} // namespace
} // namespace vantrope
