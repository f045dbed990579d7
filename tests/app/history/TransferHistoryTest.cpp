/*
 * Runs a real TransferService over loopback sockets and checks the history rows its transfers
 * leave behind. start() writes a settings file, builds the service and listens; unless a test
 * names another port, the settings are then rewritten to point at the service's own receiver, so
 * one sent file comes back as one received file. Other tests aim at a closed port, a raw listener
 * that does not read, or play the sender by hand. Rows are read back from the history on disk, not
 * from the service, so a test either polls with waitForRows() or calls flushHistory() before it
 * reads.
 */
#include "app/engine/TransferService.h"
#include "app/history/HistoryReasons.h"
#include "app/settings/SettingsModel.h"
#include "history/HistoryLocation.h"
#include "history/HistoryReader.h"
#include "platform/ExecutablePath.h"
#include "platform/TlsIdentity.h"

#include "FunctionServer.h"
#include "RawPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace vantrope {
namespace {

// A row as the history window words it.
std::string words(const HistoryEntry& entry)
{
    return historyReasonText(entry).toStdString();
}

namespace fs = std::filesystem;
using Direction = HistoryEntry::Direction;
using Result = HistoryEntry::Result;

// The window's engine with a settings file, a save folder and a history of the test's own.
class TransferHistoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file is looked for beside the executable, so the override has to stand
        // before start() writes Vantrope.ini into dir_ and reloads.
        setExecutablePathOverride((dir_ / "Vantrope.bin").string());
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override
    {
        // The service goes first, while the path override, the environment and the folder it was
        // started with are still in place.
        transfers_.reset();
        setExecutablePathOverride(std::nullopt);
    }

    // Listens on a port the system chooses, after applying the options; remotePort 0 sends to
    // this very receiver.
    void start(const std::string& options = "", std::uint16_t remotePort = 0,
               ReceiverOptions receiving = {})
    {
        // Kept because writeSettings() replaces the whole file: the second write below has to
        // carry the same options as the first.
        options_ = options;
        // With remotePort 0 this first write is provisional, since the receiver's port is unknown
        // until listen() has run.
        writeSettings(remotePort);
        transfers_ = std::make_unique<TransferService>(settings_, receiving);
        transfers_->applyOptions(settings_.current().options);
        std::vector<OptionProblem> problems;
        transfers_->setAllowList(readAllowList(settings_.current().options.allowFrom, problems));
        transfers_->listen("");
        ASSERT_TRUE(transfers_->receiving().isListening());
        // Now that the system has chosen a port, the settings name it as the remote one. Without
        // this a send would still be aimed at port 0.
        if (remotePort == 0)
            writeSettings(transfers_->receiving().port());
    }

    void writeSettings(std::uint16_t remotePort)
    {
        // The options come last, under their own section header, so options_ is a run of complete
        // lines such as "Collision=keep\n". LocalDir sends whatever arrives to the "in" folder,
        // apart from the sources in "out".
        test::writeFile(dir_ / "Vantrope.ini",
                        "[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=" + std::to_string(remotePort) +
                            "\nLocalPort=\nLocalDir=" + (dir_ / "in").string() + "\n[Options]\n" +
                            options_);
        // Writing the file does not change the model; it shows the new values only after this.
        settings_.reload();
    }

    std::string outFile(const std::string& name, const std::string& content)
    {
        test::writeFile(dir_ / "out" / name, content);
        return (dir_ / "out" / name).string();
    }

    // Sends the files and waits for the drop's end and, when they go to this receiver, for
    // every file to arrive.
    void sendAndWait(const std::vector<std::string>& paths, std::size_t arriving)
    {
        // Both spies are made before send(), so no early signal is missed. They are new on each
        // call, so the counts start at zero again when a test sends twice.
        QSignalSpy finished(transfers_.get(), &TransferService::dropFinished);
        QSignalSpy received(transfers_.get(), &TransferService::fileReceived);
        transfers_->send(paths);
        // The end of the drop and the arrival of its files are separate signals that may come in
        // either order, so both are awaited. A drop aimed elsewhere passes 0 for arriving.
        ASSERT_TRUE(test::waitUntil([&] {
            return finished.count() == 1 && static_cast<std::size_t>(received.count()) == arriving;
        }));
    }

    std::vector<HistoryEntry> rows()
    {
        // A new reader is opened on each call, so a poll sees what has been written since the last
        // one. The rows come newest first, and the limit of 0 does not cut them short.
        std::vector<HistoryEntry> entries;
        for (const HistoryRow& row : HistoryReader(historyPath()).page({.limit = 0}))
            entries.push_back(row.entry);
        return entries;
    }

    // The rows once there are count of them, oldest first.
    std::vector<HistoryEntry> waitForRows(std::size_t count)
    {
        // Each poll overwrites this, so the failure message and the return value both show the
        // last rows read. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value; callers therefore assert the size again before they
        // index.
        std::vector<HistoryEntry> entries;
        EXPECT_TRUE(test::waitUntil([&] {
            entries = rows();
            return entries.size() == count;
        })) << entries.size()
            << " rows";
        std::reverse(entries.begin(), entries.end());
        return entries;
    }

    // The order of these members matters. The folder exists before the variables that point into
    // it, the variables are set before the settings model is built, and destruction runs the other
    // way round.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    test::ScopedEnv stateHome_{"XDG_STATE_HOME", (dir_ / "state").string()};
    std::string options_;
    SettingsModel settings_;
    std::unique_ptr<TransferService> transfers_;
};

// One file sent to the service's own receiver gives two rows, one for each direction. They differ
// in storedPath: the sent row keeps the source path in "out", the received row the place in "in"
// where the file ended up.
TEST_F(TransferHistoryTest, ASendAndItsReceiveAreBothRecorded)
{
    start();
    const std::string path = outFile("a.txt", "hello");
    sendAndWait({path}, 1);

    std::vector<HistoryEntry> entries = waitForRows(2);
    ASSERT_EQ(entries.size(), 2u);
    // The send starts with its name and the receive with the content, often in the same
    // millisecond.
    if (entries[0].direction == Direction::Received)
        std::swap(entries[0], entries[1]);
    const HistoryEntry& sent = entries[0];
    const HistoryEntry& received = entries[1];
    EXPECT_EQ(sent.direction, Direction::Sent);
    EXPECT_EQ(sent.peerAddress, "127.0.0.1");
    // The port is the one written by the second writeSettings() in start(), which shows that the
    // service used the reloaded settings.
    EXPECT_EQ(sent.peerPort, transfers_->receiving().port());
    EXPECT_EQ(sent.name, "a.txt");
    EXPECT_EQ(sent.storedPath, path);
    // "hello" is five bytes, and a complete send has moved as many as it expected.
    EXPECT_EQ(sent.bytesExpected, 5);
    EXPECT_EQ(sent.bytesMoved, 5);
    EXPECT_EQ(sent.result, Result::Complete);
    EXPECT_EQ(sent.reason.code, HistoryReason::Code::None);
    EXPECT_LE(sent.startedAt, sent.endedAt);

    EXPECT_EQ(received.direction, Direction::Received);
    EXPECT_EQ(received.peerAddress, "127.0.0.1");
    EXPECT_EQ(received.name, "a.txt");
    EXPECT_EQ(received.storedPath, (dir_ / "in" / "a.txt").string());
    EXPECT_EQ(received.bytesMoved, 5);
    EXPECT_EQ(received.result, Result::Complete);
    EXPECT_LE(received.startedAt, received.endedAt);
}

// A file that cannot be opened is skipped and the drop goes on; a peer that cannot be reached
// ends it. Each row says why in the window's words.
// Over the link the peer tells what became of each file: one row a file, holding the name it
// was stored under, or the peer's own reason for refusing it.
TEST_F(TransferHistoryTest, ALinkDropRecordsEachFileOnceAsThePeerAnsweredIt)
{
    const auto desk = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
    const auto laptop = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
    // Builds the options for one end of the link: its own identity, and a list of paired peers
    // that holds just the other end. The lambda keeps its own copy of the peer, so the options
    // outlive this call.
    const auto pinned = [](std::shared_ptr<const TlsIdentity> self, const PairedPeer& peer) {
        ReceiverOptions options;
        options.identity = std::move(self);
        options.pairedPeers = [peer] {
            return std::make_shared<const std::vector<PairedPeer>>(std::vector<PairedPeer>{peer});
        };
        return options;
    };
    // The name is taken before the drop begins. With Collision=keep the arriving notes.txt is
    // stored beside it as "notes (1).txt", and the sender's row has to learn that name from the
    // peer.
    test::writeFile(dir_ / "in" / "notes.txt", "kept");
    start("Collision=keep\n", 0,
          pinned(desk, {"laptop", laptop->fingerprint(), laptop->certificatePem(), "127.0.0.1"}));
    // A second service plays the sender under the laptop's identity. It shares settings_, which by
    // now name the port of transfers_, and it does not listen itself.
    TransferService sending(settings_, pinned(laptop, {"desk", desk->fingerprint(),
                                                       desk->certificatePem(), "127.0.0.1"}));
    sending.applyOptions(settings_.current().options);
    QSignalSpy finished(&sending, &TransferService::dropFinished);
    const std::vector<std::string> paths{outFile("a.txt", "a"), outFile("notes.txt", "new"),
                                         outFile("a?b.txt", "refused")};
    sending.send(paths);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    sending.flushHistory();
    transfers_->flushHistory();

    // Every row is in once both histories are flushed after the drop's end.
    std::vector<HistoryEntry> sent;
    // Both services record into the same state folder, so the receiver's rows are in the result as
    // well and are left out here.
    for (const HistoryEntry& entry : rows())
        if (entry.direction == Direction::Sent)
            sent.push_back(entry);
    struct Row
    {
        std::string path;
        std::string storedName;
        Result result;
        std::string reason;
    };
    const Row expected[] = {{paths[0], "a.txt", Result::Complete, ""},
                            {paths[1], "notes (1).txt", Result::Complete, ""},
                            {paths[2], "", Result::Refused, "not a bare file name"}};
    // Equal sizes, together with a match for each path below, mean that each file has exactly one
    // row.
    ASSERT_EQ(sent.size(), std::size(expected));
    for (const Row& row : expected) {
        SCOPED_TRACE(row.path);
        // Rows are matched by source path, so the test does not depend on their order.
        const auto found = std::find_if(sent.begin(), sent.end(), [&](const HistoryEntry& entry) {
            return entry.storedPath == row.path;
        });
        ASSERT_NE(found, sent.end());
        EXPECT_EQ(found->storedName, row.storedName);
        EXPECT_EQ(found->result, row.result);
        EXPECT_EQ(words(*found), row.reason);
    }
}

// Three files give two rows. The missing file is recorded and passed over, b.txt is recorded when
// the connection fails, and c.txt behind it is not tried and leaves no row.
TEST_F(TransferHistoryTest, FilesThatDidNotGoAreRecordedAsFailedWithTheirReasons)
{
    const std::uint16_t closed = test::freePort();
    start("", closed);
    const std::string missing = (dir_ / "out" / "missing.txt").string();
    const std::string present = outFile("b.txt", "bytes");
    // Nothing can arrive because the remote port is not this receiver's, so only the end of the
    // drop is awaited.
    sendAndWait({missing, present, outFile("c.txt", "not tried")}, 0);

    const std::vector<HistoryEntry> entries = waitForRows(2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].storedPath, missing);
    EXPECT_EQ(entries[0].result, Result::Failed);
    EXPECT_NE(words(entries[0]).find("ファイル " + missing + " は開けません"), std::string::npos)
        << words(entries[0]);
    EXPECT_EQ(entries[1].storedPath, present);
    EXPECT_EQ(entries[1].result, Result::Failed);
    EXPECT_EQ(entries[1].peerPort, closed);
    EXPECT_EQ(entries[1].bytesMoved, 0);
    EXPECT_NE(words(entries[1]).find("127.0.0.1:" + std::to_string(closed) + " に接続できません"),
              std::string::npos)
        << words(entries[1]);
}

// A cancel cuts off the file in flight and drops what waits: every file of both drops has a row.
TEST_F(TransferHistoryTest, ACancelRecordsTheFileInFlightAndEveryFileNotTried)
{
    // A bare socket stands in for the remote end, so the test decides what is accepted and what is
    // left unread.
    test::RawListener peer;
    start("", peer.port());
    QSignalSpy finished(transfers_.get(), &TransferService::dropFinished);
    // 64 << 20 is 67108864 bytes, far more than the socket buffers take in, so the send cannot
    // finish while nobody reads.
    const std::string big = outFile("big.bin", std::string(64u << 20, 'x'));
    // Two drops are queued: big.bin is in flight, later.txt waits in the same drop and other.txt
    // in the next. One cancel has to end both, hence the two dropFinished signals awaited below.
    transfers_->send({big, outFile("later.txt", "later")});
    transfers_->send({outFile("other.txt", "other")});
    std::string name;
    // The file name travels on a connection of its own, which has to be taken before the content
    // connection can be.
    ASSERT_TRUE(peer.acceptAll(name));
    // The content connection, never read: the file stalls part way, once bytes are in.
    UniqueFd content;
    // A zero timeout makes this a plain look at the socket. A listening socket counts as readable
    // when a connection is waiting, so the accept below does not block the polling.
    auto readable = [](int fd) {
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    };
    // Accepts once, then waits until bytes are pending on that connection. Cancelling any sooner
    // could catch the file with nothing moved, and the bytesMoved check below would fail.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!content && readable(peer.fd()))
            content = UniqueFd(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        return content && readable(content.get());
    }));
    transfers_->cancelSend();
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));

    const std::vector<HistoryEntry> entries = waitForRows(3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "big.bin");
    EXPECT_EQ(entries[0].result, Result::Cancelled);
    EXPECT_GT(entries[0].bytesMoved, 0);
    EXPECT_EQ(entries[0].bytesExpected, 64 << 20);
    EXPECT_NE(words(entries[0]).find("の送信を中止しました"), std::string::npos)
        << words(entries[0]);
    // These two had not started, so they moved nothing and carry a different text from the file
    // that was cut off.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(entries[i].result, Result::Cancelled);
        EXPECT_EQ(entries[i].bytesMoved, 0);
        EXPECT_EQ(words(entries[i]), "送信前に中止しました");
    }
    EXPECT_EQ(entries[1].name, "later.txt");
    EXPECT_EQ(entries[2].name, "other.txt");
}

TEST_F(TransferHistoryTest, AContentThatStopsShortIsRecordedWithItsPartAndWhy)
{
    ReceiverOptions receiving;
    // Shortens the receiver's patience with a silent sender to one second, so the test ends soon.
    // The same number appears in the text checked at the end.
    receiving.contentIdle = std::chrono::seconds(1);
    start("", 0, receiving);
    const std::uint16_t port = transfers_->receiving().port();
    // The test plays the sender: the name goes over one connection, ended by CR LF, and the
    // content follows over a second.
    ASSERT_TRUE(test::rawSendConnection(port, "big.bin\r\n"));
    // The sender goes quiet before the end and keeps the connection open.
    UniqueFd content = test::rawConnect(port);
    ASSERT_TRUE(content);
    // The socket lives until the test returns. Closing it here would end the content instead of
    // leaving it silent, and the idle limit would not be what stops it.
    ASSERT_TRUE(test::rawSendAll(content.get(), "12345"));

    const std::vector<HistoryEntry> entries = waitForRows(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].direction, Direction::Received);
    EXPECT_EQ(entries[0].name, "big.bin");
    EXPECT_EQ(entries[0].result, Result::Incomplete);
    // What did arrive is kept under the name with ".part" added, and the row points there, not at
    // the final name.
    EXPECT_EQ(entries[0].storedPath, (dir_ / "in" / "big.bin.part").string());
    EXPECT_EQ(test::readFile(entries[0].storedPath), "12345");
    EXPECT_EQ(entries[0].bytesMoved, 5);
    EXPECT_EQ(words(entries[0]), "1 秒間データが届きませんでした");
}

TEST_F(TransferHistoryTest, HistoryOffRecordsNothingUntilItIsTurnedOn)
{
    start("History=0\n");
    EXPECT_FALSE(transfers_->historyEnabled());
    sendAndWait({outFile("a.txt", "off")}, 1);
    // Anything still waiting to be written would be on disk after this, so the missing folder is
    // proof and not just good timing.
    transfers_->flushHistory();
    // Not even an empty store is made.
    EXPECT_FALSE(fs::exists(dir_ / "state"));

    options_ = "History=1\n";
    // The file is rewritten whole, so the receiver's port has to be given again for the next send
    // to come back here.
    writeSettings(transfers_->receiving().port());
    // The option takes effect on the running service, without a new listen().
    transfers_->applyOptions(settings_.current().options);
    sendAndWait({outFile("b.txt", "on")}, 1);
    const std::vector<HistoryEntry> entries = waitForRows(2);
    ASSERT_EQ(entries.size(), 2u);
    // Both rows belong to b.txt, its send and its receive. The transfer made while history was off
    // is not added afterwards.
    EXPECT_EQ(entries[0].name, "b.txt");
    EXPECT_EQ(entries[1].name, "b.txt");
}

TEST_F(TransferHistoryTest, AStoreThatCannotBeUsedIsSaidOnceAndTheTransfersGoOn)
{
    // The history's folder cannot be made where a file stands.
    test::writeFile(dir_ / "state", "not a folder");
    start();
    QSignalSpy unusable(transfers_.get(), &TransferService::historyUnusable);
    // Two files, each sent and received, would make four rows, so the store is needed several
    // times while the signal may come only once.
    sendAndWait({outFile("a.txt", "one")}, 1);
    sendAndWait({outFile("b.txt", "two")}, 1);
    transfers_->flushHistory();
    ASSERT_TRUE(test::waitUntil([&] { return unusable.count() >= 1; }));
    // Delivers signals still queued, so a second report would be counted before the check for
    // exactly one.
    QCoreApplication::processEvents();
    EXPECT_EQ(unusable.count(), 1);
    EXPECT_TRUE(unusable[0][0].toString().contains("history.sqlite"))
        << unusable[0][0].toString().toStdString();
    EXPECT_EQ(test::entriesOf(dir_ / "in"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A sender outside the allowed senders leaves a row, once a minute per address as the window
// reports it, worded in the window's language.
TEST_F(TransferHistoryTest, RefusedSendersAreRecordedAsTheyAreReported)
{
    start("AllowFrom=127.0.0.2\n");
    QSignalSpy refused(transfers_.get(), &TransferService::senderRefused);
    const std::uint16_t port = transfers_->receiving().port();
    // Three attempts from one address within the minute give one report and one row.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(test::rawConnect(port, "127.0.0.3"));
    ASSERT_TRUE(test::waitUntil([&] { return refused.count() == 1; }));
    // The rows are read once with no polling, so the writes have to be done first.
    transfers_->flushHistory();

    const std::vector<HistoryEntry> entries = rows();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].peerAddress, "127.0.0.3");
    EXPECT_EQ(entries[0].direction, Direction::Received);
    EXPECT_EQ(entries[0].result, Result::Refused);
    EXPECT_EQ(words(entries[0]), "許可した送信元にないため拒否しました");
}

} // namespace
} // namespace vantrope
