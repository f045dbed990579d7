#include "app/engine/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "config/PairedPeers.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/PairingSession.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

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
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.userConfirms);
        test::TempDir dir;
        const std::string data = (dir / "data").string();
        test::ScopedEnv dataHome("XDG_DATA_HOME", data);
        setExecutablePathOverride((dir / "Vantrope").string());
        test::writeFile(dir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=\r\nRemotoPort=\r\n"
                                              "LocalPort=\r\nLocalDir=" +
                                                  dir.str() + "\r\n");
        SettingsModel settings;
        ReceiverOptions options;
        options.identity = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
        TransferService receiving(settings, options);
        ASSERT_NE(receiving.listen(""), ReceiveService::Listening::Refused);
        receiving.allowPairing(std::chrono::minutes(2));

        std::vector<PairingRequest> asked;
        QObject::connect(&receiving, &TransferService::pairingRequested,
                         [&](const PairingRequest& request) {
                             asked.push_back(request);
                             receiving.answerPairing(request.id, c.userConfirms);
                         });
        std::vector<bool> ended;
        QObject::connect(
            &receiving, &TransferService::pairingEnded,
            [&](std::uint64_t, bool paired, const QString&) { ended.push_back(paired); });

        // The other machine's user, who always confirms.
        const TlsIdentity laptop = TlsIdentity::generate();
        std::string shownCode;
        auto initiator = std::async(std::launch::async, [&] {
            TcpClient client;
            client.setRemoteHost("127.0.0.2");
            client.setRemotePort(std::to_string(receiving.receiving().port()));
            if (!client.connect())
                return false;
            TlsConnection connection = TlsConnection::connect(
                client.takeSocket(), laptop, TlsPeerCheck::unauthenticated(), TlsOptions{});
            const PairingSessionResult outcome = runPairingSession(
                connection, Pairing::Role::Initiator, laptop.fingerprint(), "laptop",
                [&](const std::string& code, const PairingPeer&) {
                    shownCode = code;
                    return true;
                },
                [](const PairingPeer&) {});
            return outcome.result.state == Pairing::State::Paired;
        });
        ASSERT_TRUE(test::waitUntil([&] { return !ended.empty(); }));
        EXPECT_EQ(initiator.get(), c.paired);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].peerName, "laptop");
        EXPECT_EQ(asked[0].code, shownCode);
        EXPECT_TRUE(std::regex_match(asked[0].code, std::regex("[0-9]{3} [0-9]{3}")))
            << asked[0].code;
        EXPECT_EQ(ended[0], c.paired);
        const auto pins = PairedPeers(PairedPeers::defaultPath()).list();
        ASSERT_EQ(pins.size(), c.paired ? 1u : 0u);
        if (c.paired) {
            EXPECT_EQ(pins[0].name, "laptop");
            EXPECT_EQ(pins[0].fingerprint, laptop.fingerprint());
        }
        setExecutablePathOverride(std::nullopt);
    }
}

} // namespace
} // namespace vantrope
