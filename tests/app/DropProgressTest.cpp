#include "app/DropProgress.h"

#include "app/TransferService.h"
#include "platform/ExecutablePath.h"

#include "RawPeer.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <poll.h>
#include <sys/socket.h>

namespace vantrope {
namespace {

// While another sender of this machine sends to the same peer, a drop waits its turn, says so,
// and can be cancelled without having sent anything.
TEST(DropProgressTest, ADropThatWaitsItsTurnSaysSoAndCanBeCancelled)
{
    test::TempDir dir;
    test::RawListener peer;
    const std::string port = std::to_string(peer.port());
    setExecutablePathOverride((dir / "Vantrope").string());
    test::writeFile(dir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" + port +
                                              "\r\nLocalPort=\r\nLocalDir=" + dir.str() + "\r\n");
    test::writeFile(dir / "big.bin", std::string(64u << 20, 'x'));
    test::writeFile(dir / "a.txt", "a");

    // The other sender: its content is taken and not read, so it keeps its turn.
    SendQueueHooks hooks;
    hooks.destination = [port] { return Destination{"localhost", port, ""}; };
    SendQueue other(std::move(hooks));
    other.enqueue({(dir / "big.bin").string()});
    std::string name;
    ASSERT_TRUE(peer.acceptAll(name));
    pollfd waiting{peer.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));

    QWidget panel;
    panel.resize(200, 60);
    TransferService transfers;
    DropProgress progress(transfers, &panel, nullptr);
    progress.send({(dir / "a.txt").string()});
    EXPECT_TRUE(test::waitUntil([&] {
        return progress.label()->text() ==
               "送信中 1/1\na.txt\n同じ送信先への別の送信を待っています";
    })) << progress.label()->text().toStdString();
    progress.cancel();
    // The queue is idle before the GUI thread has heard how the drop ended.
    EXPECT_TRUE(test::waitUntil([&] { return progress.label()->text() == "送信を中止しました"; }))
        << progress.label()->text().toStdString();
    EXPECT_FALSE(progress.busy());
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the cancelled drop connected";
    setExecutablePathOverride(std::nullopt);
}

} // namespace
} // namespace vantrope
