/*
 * Checks the Japanese texts that tell the user where the program receives. The first test passes
 * hand-built TrayState values to trayToolTip, so it needs no socket. The second runs a real
 * ReceiveService through listen and passes the service, with the result of each call, to
 * listeningText and trayState. It keeps one service throughout, so each step builds on the port
 * that the step before left bound.
 */
#include "app/texts/ListenerMessages.h"

#include "platform/TcpServer.h"

#include "FunctionServer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using Listening = ReceiveService::Listening;

TEST(ListenerMessagesTest, TheTipSaysWhereTheProgramReceivesOrWhyItDoesNot)
{
    struct Case
    {
        const char* name;
        TrayState state;
        const char* tip;
    };
    // The states are filled by position: listening, port, refused port, refusal, save folder, text
    // of a running send, and a last field left empty throughout. Neighbouring fields hold text, so
    // swapping two of them in TrayState could still compile and change what a row means.
    const std::vector<Case> cases = {
        {"listening",
         {true, 50000, "", "", "/home/u/Vantrope", {}, {}},
         "Vantrope: ポート 50000 で受信中 (保存先 /home/u/Vantrope)"},
        {"no save folder",
         {true, 50000, "", "", "", {}, {}},
         "Vantrope: ポート 50000 で受信中 (保存先が設定されていません)"},
        {"a folder with a line break shows it escaped",
         {true, 1, "", "", "/a\nb", {}, {}},
         "Vantrope: ポート 1 で受信中 (保存先 /a\\x0ab)"},
        {"a new port refused, the old one goes on",
         {true, 50000, "6000", "Address already in use", "/s", {}, {}},
         "Vantrope: ポート 50000 で受信中 (保存先 /s)\n"
         "ポート '6000' は開けません: Address already in use"},
        {"refused, nothing listens",
         {false, 0, "80", "Permission denied", "/s", {}, {}},
         "Vantrope: 受信していません (ポート '80' を開けません: Permission denied)"},
        {"not started", {false, 0, "", "", "/s", {}, {}}, "Vantrope: 受信していません"},
        {"sending comes first",
         {true, 50000, "", "", "/s", "送信中 1/2 a.txt 45%", {}},
         "Vantrope: 送信中 1/2 a.txt 45%\nポート 50000 で受信中 (保存先 /s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trayToolTip(c.state), QString::fromUtf8(c.tip));
    }
}

// With LocalPort empty the system picks the port, and the user has no other way to learn it.
TEST(ListenerMessagesTest, APortTheSystemChoseIsNamedInTheMessage)
{
    ReceiveService receiving({});
    ASSERT_EQ(receiving.listen(""), Listening::Started);
    const std::uint16_t chosen = receiving.port();
    EXPECT_EQ(trayState(receiving, "/s", {}).port, chosen);
    EXPECT_EQ(listeningText(receiving, Listening::Started),
              QStringLiteral("システムが選んだポート %1 で受信しています").arg(chosen));
    // Same service, same system-chosen port: the result passed in also decides whether there is
    // anything to say.
    EXPECT_TRUE(listeningText(receiving, Listening::Kept).isEmpty());

    // A port from the settings is the user's own and needs no telling.
    const std::string configured = std::to_string(test::freePort());
    ASSERT_EQ(receiving.listen(configured), Listening::Started);
    EXPECT_TRUE(listeningText(receiving, Listening::Started).isEmpty());

    // A refused port says why, and where receiving goes on.
    test::FunctionServer holder([](AcceptedConnection&) {});
    // The holder keeps its port bound until the test ends, which makes the next listen fail.
    holder.start();
    const std::string taken = std::to_string(holder.serverPort());
    ASSERT_EQ(receiving.listen(taken), Listening::Refused);
    EXPECT_EQ(listeningText(receiving, Listening::Refused),
              QStringLiteral("ポート '%1' で受信を開始できません: Address already in use\n"
                             "ポート %2 で受信を続けます")
                  .arg(QString::fromStdString(taken), QString::fromStdString(configured)));
    const TrayState state = trayState(receiving, "/s", {});
    // Listening and a refusal can hold together: the old port still receives while the state names
    // the refused one.
    EXPECT_TRUE(state.listening);
    EXPECT_EQ(state.refusedPort, taken);
    EXPECT_EQ(state.refusal, "Address already in use");
}

} // namespace
} // namespace vantrope
