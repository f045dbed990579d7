/*
 * Sends one file between two TransferService objects that are paired with each other and checks
 * both ends. The desk listens first, its port goes into the shared ini file, and the laptop's
 * service then sends to that address. The test compares the files on disk, the peer name the desk
 * saw and the stored name that came back to the sender.
 */
#include "app/engine/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "app/texts/SendMessages.h"
#include "platform/ExecutablePath.h"
#include "platform/TlsIdentity.h"

#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>

namespace vantrope {
namespace {

// The lambda keeps a copy of the peer and builds a new list on each call, so nothing refers back
// to the caller's PairedPeer.
ReceiverOptions linkOptions(std::shared_ptr<const TlsIdentity> identity, const PairedPeer& peer)
{
    ReceiverOptions options;
    options.identity = std::move(identity);
    options.pairedPeers = [peer] {
        return std::make_shared<const std::vector<PairedPeer>>(std::vector<PairedPeer>{peer});
    };
    return options;
}

// Two paired installations of the window program: the laptop's drop goes to the desk over the
// link even though the desk takes nothing but paired peers, and is stored under the name the
// desk gave it, which the sent message names.
TEST(TransferServiceLinkTest, ADropBetweenPairedWindowsGoesOverTheLink)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "inbox");
    // Occupies the name in the inbox; with Collision::Keep the incoming file becomes notes (1).txt
    // and this one must stay as it is.
    test::writeFile(dir / "inbox/notes.txt", "kept");
    test::writeFile(dir / "notes.txt", "over the link");
    // Set before the settings model is built, as Vantrope.ini lies beside this path.
    setExecutablePathOverride((dir / "Vantrope").string());
    const auto writeSettings = [&](const std::string& port) {
        test::writeFile(dir / "Vantrope.ini",
                        "[TCPINF]\r\nRemotoHost=127.0.0.2\r\nRemotoPort=" + port +
                            "\r\nLocalPort=\r\nLocalDir=" + (dir / "inbox").string() + "\r\n");
    };
    writeSettings("");
    SettingsModel settings;

    const auto desk = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
    const auto laptop = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
    const PairedPeer laptopPin{"laptop", laptop->fingerprint(), laptop->certificatePem(),
                               "127.0.0.1"};
    const PairedPeer deskPin{"desk", desk->fingerprint(), desk->certificatePem(), "127.0.0.2"};

    TransferService receiving(settings, linkOptions(desk, laptopPin));
    Options options;
    options.collision = Collision::Keep;
    // The same options go to both services, but it is on the desk that this puts the pairing to
    // the test.
    options.requirePairing = true;
    options.history = false;
    receiving.applyOptions(options);
    ASSERT_NE(receiving.listen(""), ReceiveService::Listening::Refused);
    // The port is known only once the desk listens, so the file is written again and reloaded
    // before the sending service is built.
    writeSettings(std::to_string(receiving.receiving().port()));
    settings.reload();

    TransferService sending(settings, linkOptions(laptop, deskPin));
    sending.applyOptions(options);
    std::vector<ReceivedFile> received;
    // Connected before the send, so that no signal is missed.
    QObject::connect(&receiving, &TransferService::fileReceived,
                     [&](const ReceivedFile& file, auto) { received.push_back(file); });
    std::vector<DropOutcome> outcomes;
    std::vector<SentDrop> sent;
    QObject::connect(&sending, &TransferService::dropFinished,
                     [&](const DropOutcome& outcome) { outcomes.push_back(outcome); });
    QObject::connect(&sending, &TransferService::dropSent,
                     [&](const SentDrop& drop) { sent.push_back(drop); });
    sending.send({(dir / "notes.txt").string()});
    ASSERT_TRUE(test::waitUntil([&] { return !outcomes.empty(); }));

    EXPECT_EQ(outcomes[0].result, DropOutcome::Result::Sent);
    EXPECT_EQ(outcomes[0].filesSent, 1u);
    EXPECT_TRUE(outcomes[0].skipped.empty());
    EXPECT_EQ(test::readFile(dir / "inbox/notes (1).txt"), "over the link");
    EXPECT_EQ(test::readFile(dir / "inbox/notes.txt"), "kept");
    // The desk reports the file through its own signal, which need not have arrived when the
    // sender's outcome has.
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    // The name comes from the desk's pin for the laptop.
    EXPECT_EQ(received[0].peerName, "laptop");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].names, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(sent[0].storedAs, std::vector<std::string>{"notes (1).txt"});
    EXPECT_EQ(sentDropMessage(sent[0]).text, "notes.txt (notes (1).txt として保存されました)");
    // Process-wide, so it is cleared for the tests that follow.
    setExecutablePathOverride(std::nullopt);
}

} // namespace
} // namespace vantrope
