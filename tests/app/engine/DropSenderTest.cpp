#include "app/engine/DropSender.h"

#include "app/engine/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "platform/ExecutablePath.h"

#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace vantrope {
namespace {

// While another sender of this machine sends to the same peer, a drop waits its turn, says so,
// and can be cancelled without having sent anything.
TEST(DropSenderTest, ADropThatWaitsItsTurnSaysSoAndCanBeCancelled)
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
    SettingsModel settings;
    TransferService transfers(settings);
    DropSender progress(transfers, &panel, nullptr);
    progress.send({(dir / "a.txt").string()});
    EXPECT_TRUE(test::waitUntil([&] {
        return progress.label()->text() ==
               "送信中 1/1\na.txt\nこの端末からの別の送信が終わるのを待っています";
    })) << progress.label()->text().toStdString();
    progress.cancel();
    // The queue is idle before the GUI thread has heard how the drop ended.
    EXPECT_TRUE(test::waitUntil([&] { return progress.label()->text() == "送信を中止しました"; }))
        << progress.label()->text().toStdString();
    EXPECT_FALSE(progress.busy());
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the cancelled drop connected";
    setExecutablePathOverride(std::nullopt);
}

// A drop asks once about the names that cannot be sent; declined, those files are skipped with
// the rest, and the drop's end says how many went and why the others did not. A drop that the
// peer's absence ends says how many went before its error; a folder says what it left out. Only
// a drop that went out whole is reported as sent. What the label says of an ended drop goes
// with the next drop, or after a while.
TEST(DropSenderTest, ADropSaysWhatWentAndWhyTheRestDidNot)
{
    test::TempDir dir;
    const auto writeSettings = [&](std::uint16_t port) {
        test::writeFile(dir / "Vantrope.ini",
                        "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" + std::to_string(port) +
                            "\r\nLocalPort=\r\nLocalDir=" + dir.str() + "\r\n");
    };
    setExecutablePathOverride((dir / "Vantrope").string());
    auto peer = std::make_unique<test::RecordingPeer>();
    writeSettings(peer->port());
    test::writeFile(dir / "a.txt", "a");
    test::writeFile(dir / "a?b.txt", "ab");
    const std::string gone = (dir / "gone.txt").string();

    struct Box
    {
        QMessageBox::Icon icon;
        QString text;
    };
    std::vector<Box> boxes;
    setMessageBoxSeam([&](QMessageBox::Icon icon, const QString&, const QString& text) {
        boxes.push_back({icon, text});
    });
    QWidget panel;
    panel.resize(200, 60);
    int hidden = 0;
    SettingsModel settings;
    TransferService transfers(settings);
    DropSender progress(
        transfers, &panel, [&] { ++hidden; }, nullptr);
    std::vector<SentDrop> sent;
    QObject::connect(&transfers, &TransferService::dropSent,
                     [&](const SentDrop& drop) { sent.push_back(drop); });
    std::vector<std::vector<std::string>> asked;
    bool answer = false;
    progress.setReplaceQuestion([&](const std::vector<std::string>& names) {
        asked.push_back(names);
        return answer;
    });

    progress.send({(dir / "a.txt").string(), gone, (dir / "a?b.txt").string()});
    ASSERT_TRUE(test::waitUntil([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "3 件中 1 件を送信しました\nファイル " + gone +
                  " は開けません。No such file or directory\nファイル名 a?b.txt "
                  "は受信側で使えない文字を含むため送れません");
    EXPECT_EQ(progress.label()->text(), "3 件中 1 件を送信しました");
    EXPECT_FALSE(progress.label()->isHidden());
    EXPECT_EQ(hidden, 0);

    answer = true;
    progress.send({(dir / "a?b.txt").string()});
    EXPECT_TRUE(progress.label()->isHidden()) << "the last drop's end is still shown";
    ASSERT_TRUE(test::waitUntil([&] { return hidden == 1; }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destination, "127.0.0.1");
    EXPECT_EQ(sent[0].names, std::vector<std::string>{"a_b.txt"});
    EXPECT_EQ(sent[0].bytes, 2);
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"a?b.txt"}, {"a?b.txt"}}));
    std::vector<std::string> received;
    for (const auto& connection : peer->finish())
        received.push_back(connection.bytes);
    EXPECT_EQ(received, (std::vector<std::string>{"a.txt\r\n", "a", "a_b.txt\r\n", "ab"}));

    // A folder goes out as one archive; what it left out is said, and the window stays.
    peer = std::make_unique<test::RecordingPeer>();
    writeSettings(peer->port());
    settings.reload();
    std::filesystem::create_directories(dir / "tree");
    test::writeFile(dir / "tree" / "kept.txt", "k");
    ASSERT_EQ(::mkfifo((dir / "tree" / "pipe").c_str(), 0600), 0);
    progress.send({(dir / "tree").string()});
    ASSERT_TRUE(test::waitUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[1].text.toStdString(),
              "1 件中 1 件を送信しました\ntree/pipe は送っていません: "
              "ファイルでもフォルダでもありません (ソケット、FIFO、デバイス)");
    EXPECT_EQ(hidden, 1);

    peer.reset();
    progress.setStatusTime(std::chrono::milliseconds(50));
    test::BoundPort nobodyListens;
    writeSettings(nobodyListens.port());
    settings.reload();
    progress.send({(dir / "a.txt").string(), gone, (dir / "a.txt").string()});
    ASSERT_TRUE(test::waitUntil([&] { return boxes.size() == 3; }));
    EXPECT_EQ(boxes[2].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[2].text.toStdString(),
              "3 件中 0 件を送信しました\nファイル " + (dir / "a.txt").string() +
                  " は送れません。送信先 127.0.0.1:" + std::to_string(nobodyListens.port()) +
                  " に接続できません。Connection refused");
    EXPECT_EQ(progress.label()->text(), "送信できませんでした");
    EXPECT_TRUE(test::waitUntil([&] { return progress.label()->isHidden(); }))
        << "the failure is still shown";
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(sent.size(), 1u) << "a drop that did not go out whole was told as sent";

    setMessageBoxSeam({});
    setExecutablePathOverride(std::nullopt);
}

} // namespace
} // namespace vantrope
