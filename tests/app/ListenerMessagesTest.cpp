#include "app/ListenerMessages.h"

#include "platform/TcpServer.h"

#include "FunctionServer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrope {
namespace {

using Listening = ReceiveService::Listening;

// With LocalPort empty the system picks the port, and the user has no other way to learn it.
TEST(ListenerMessagesTest, APortTheSystemChoseIsNamedInTheTipAndTheMessage)
{
    ReceiveService receiving({});
    ASSERT_EQ(receiving.listen(""), Listening::Started);
    const std::uint16_t chosen = receiving.port();
    EXPECT_EQ(listenerToolTip(receiving), QStringLiteral("Vantrope (ポート %1)").arg(chosen));
    EXPECT_EQ(listeningText(receiving, Listening::Started),
              QStringLiteral("システムが選んだポート %1 で受信しています").arg(chosen));
    EXPECT_TRUE(listeningText(receiving, Listening::Kept).isEmpty());

    // A port from the settings is the user's own and needs no telling.
    const std::string configured = std::to_string(test::freePort());
    ASSERT_EQ(receiving.listen(configured), Listening::Started);
    EXPECT_EQ(listenerToolTip(receiving), "Vantrope");
    EXPECT_TRUE(listeningText(receiving, Listening::Started).isEmpty());

    // A refused port says why, and where receiving goes on.
    test::FunctionServer holder([](AcceptedConnection&) {});
    holder.start();
    const std::string taken = std::to_string(holder.serverPort());
    ASSERT_EQ(receiving.listen(taken), Listening::Refused);
    EXPECT_EQ(listeningText(receiving, Listening::Refused),
              QStringLiteral("ポート '%1' で受信を開始できません: Address already in use\n"
                             "ポート %2 で受信を続けます")
                  .arg(QString::fromStdString(taken), QString::fromStdString(configured)));
}

} // namespace
} // namespace vantrope
