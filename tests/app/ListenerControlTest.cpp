#include "app/ListenerControl.h"

#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrope {
namespace {

using Outcome = ListenerControl::Outcome;

std::uint16_t freePort()
{
    TcpServer probe([](AcceptedConnection&) {});
    probe.start();
    return probe.serverPort();
}

// With LocalPort empty the system picks the port, and the user has no other way to learn it.
TEST(ListenerControlTest, APortTheSystemChoseIsNamedInTheTipAndTheMessage)
{
    Receiver receiver({});
    ListenerControl listener(receiver);
    ASSERT_EQ(listener.apply(""), Outcome::Started);
    const std::uint16_t chosen = listener.server().serverPort();
    ASSERT_NE(chosen, 0);
    EXPECT_EQ(listener.toolTip(), QStringLiteral("Vantrope (ポート %1)").arg(chosen));
    EXPECT_EQ(listener.outcomeText(Outcome::Started),
              QStringLiteral("システムが選んだポート %1 で受信しています").arg(chosen));

    // Applied again, or named by its number, it is the same listener: nothing new to tell.
    EXPECT_EQ(listener.apply(""), Outcome::Kept);
    EXPECT_EQ(listener.apply(std::to_string(chosen)), Outcome::Kept);
    EXPECT_EQ(listener.server().serverPort(), chosen);
    EXPECT_TRUE(listener.outcomeText(Outcome::Kept).isEmpty());

    // A port from the settings is the user's own and needs no telling.
    const std::string configured = std::to_string(freePort());
    ASSERT_EQ(listener.apply(configured), Outcome::Started);
    EXPECT_EQ(std::to_string(listener.server().serverPort()), configured);
    EXPECT_EQ(listener.toolTip(), "Vantrope");
    EXPECT_TRUE(listener.outcomeText(Outcome::Started).isEmpty());
}

} // namespace
} // namespace vantrope
