#include "platform/Sha256.h"
#include "transfer/LinkReceiverSession.h"
#include "transfer/LinkSenderSession.h"

#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace vantrope {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using Status = LinkSendOutcome::Status;
namespace fs = std::filesystem;

std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

// A channel whose writes stop after a budget of bytes, as a link cut off mid-file would.
class CuttingChannel : public SocketChannel
{
public:
    CuttingChannel(UniqueFd socket, std::size_t budget)
        : SocketChannel(std::move(socket)), budget_(budget)
    {}
    bool writeAll(const char* bytes, std::size_t size) override
    {
        if (size > budget_) {
            SocketChannel::writeAll(bytes, budget_);
            ::shutdown(fd(), SHUT_RDWR);
            budget_ = 0;
            return false;
        }
        budget_ -= size;
        return SocketChannel::writeAll(bytes, size);
    }
    bool sendFile(int fd, std::uint64_t offset, std::uint64_t length) override
    {
        return LinkChannel::sendFile(fd, offset, length);
    }
    int error() const override { return budget_ == 0 ? ECONNRESET : SocketChannel::error(); }

private:
    std::size_t budget_;
};

class LinkSessionTest : public ::testing::Test
{
protected:
    LinkSessionTest()
    {
        hooks_.saveFolder = [this] { return save_.str(); };
        hooks_.fileReceived = [this](const ReceivedFile& file) {
            std::lock_guard lock(mutex_);
            received_.push_back(file);
        };
        hooks_.problem = [this](const ReceiveProblem& problem) {
            std::lock_guard lock(mutex_);
            problems_.push_back(problem);
        };
    }

    // One drop of paths; the receiver's session runs on a thread of its own. cutAfter: the
    // sender's link breaks after that many bytes.
    std::vector<LinkSendOutcome> drop(const std::vector<std::string>& paths,
                                      std::size_t cutAfter = SIZE_MAX, bool* receiverOk = nullptr)
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        CuttingChannel sending{UniqueFd(ends[0]), cutAfter};
        SocketChannel receivingEnd{UniqueFd(ends[1])};
        const LinkReceiving receiving{hooks_, ledger_, reserve_, parts_, collision_, {}};
        bool ok = false;
        std::thread receiver([&] {
            ok = LinkReceiverSession(receivingEnd, peer_, receiving).run();
            receivingEnd.endOutput();
        });
        LinkSenderSession sender(sending);
        sender.send(paths);
        sending.endOutput();
        receiver.join();
        if (receiverOk)
            *receiverOk = ok;
        return sender.outcomes();
    }

    std::string source(const std::string& name, const std::string& content)
    {
        writeFile(source_ / name, content);
        return (source_ / name).string();
    }

    TempDir save_;
    TempDir source_;
    TempDir state_;
    ReceiverHooks hooks_;
    NameLedger ledger_{{}};
    DiskReserve reserve_{0};
    LinkPartRecords parts_{state_.str()};
    Collision collision_ = Collision::Replace;
    LinkPeer peer_{"fingerprint-of-a", "Alice", PeerAddress::fromIpv4(htonl(0x7F000002))};
    std::mutex mutex_;
    std::vector<ReceivedFile> received_;
    std::vector<ReceiveProblem> problems_;
};

TEST_F(LinkSessionTest, ExactNamesArriveAndTheSenderLearnsTheStoredNames)
{
    collision_ = Collision::Keep;
    writeFile(save_ / "report.txt", "older");
    const std::string tilde = source("5〜10.txt", "wave dash");
    const std::string report = source("report.txt", std::string(3 * 1024 * 1024 + 17, 'r'));
    const std::vector<LinkSendOutcome> outcomes = drop({tilde, report});

    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].status, Status::Stored);
    EXPECT_EQ(outcomes[0].storedAs, "5〜10.txt");
    EXPECT_EQ(readFile(save_ / "5〜10.txt"), "wave dash");
    EXPECT_EQ(outcomes[1].status, Status::Stored);
    EXPECT_EQ(outcomes[1].storedAs, "report (1).txt");
    EXPECT_EQ(describeOutcome(outcomes[1], "Bob"),
              "sent report.txt (3145745 bytes), stored as report (1).txt");
    EXPECT_EQ(readFile(save_ / "report.txt"), "older");
    EXPECT_EQ(outcomes[1].sha256, sha256Of(readFile(report)));
    EXPECT_EQ(readFile(save_ / "report (1).txt"), readFile(report));
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[1].peerName, "Alice");
    EXPECT_EQ(received_[1].name, "report (1).txt");
    EXPECT_TRUE(problems_.empty());
}

TEST_F(LinkSessionTest, RefusalsAreToldWithTheirReasonBeforeAnyContent)
{
    const std::string bad = source("a:b.txt", "colon");
    const std::string good = source("fine.txt", "fine");
    std::vector<LinkSendOutcome> outcomes = drop({bad, good});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].status, Status::Refused);
    EXPECT_EQ(outcomes[0].code, "name");
    EXPECT_EQ(describeOutcome(outcomes[0], "Bob"), "a:b.txt: refused by Bob: not a bare file name");
    EXPECT_EQ(outcomes[1].status, Status::Stored);

    // The announced size is weighed against the disk reserve before a byte comes.
    DiskReserve tight(1, [](int) {
        return std::optional<DiskReserve::Space>(
            DiskReserve::Space{.free = 2 * DiskReserve::kMiB, .size = 1000 * DiskReserve::kMiB});
    });
    const LinkReceiving receiving{hooks_, ledger_, tight, parts_, collision_, {}};
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    SocketChannel a{UniqueFd(ends[0])}, b{UniqueFd(ends[1])};
    std::thread receiver([&] {
        LinkReceiverSession(b, peer_, receiving).run();
        b.endOutput();
    });
    LinkSenderSession sender(a);
    sender.send({source("big.bin", std::string(1536 * 1024, 'b')), source("small.bin", "s")});
    a.endOutput();
    receiver.join();
    ASSERT_EQ(sender.outcomes().size(), 2u);
    EXPECT_EQ(sender.outcomes()[0].status, Status::Refused);
    EXPECT_EQ(sender.outcomes()[0].code, "disk-reserve");
    EXPECT_EQ(sender.outcomes()[1].status, Status::Stored);
    EXPECT_FALSE(fs::exists(save_ / "big.bin"));
}

TEST_F(LinkSessionTest, ACutOffFileResumesAtItsPart)
{
    std::mt19937 random(5);
    const std::string content = test::randomContent(random, 3 * 1024 * 1024 + 5);
    const std::string path = source("movie.bin", content);
    bool receiverOk = true;
    std::vector<LinkSendOutcome> first = drop({path}, 2 * 1024 * 1024, &receiverOk);
    EXPECT_FALSE(receiverOk);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].status, Status::Failed);
    EXPECT_FALSE(fs::exists(save_ / "movie.bin"));
    ASSERT_TRUE(fs::exists(save_ / "movie.bin.part"));
    const auto kept = fs::file_size(save_ / "movie.bin.part");
    ASSERT_GT(kept, 0u);

    std::vector<LinkSendOutcome> second = drop({path});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].status, Status::Stored);
    EXPECT_EQ(second[0].resumedAt, kept);
    EXPECT_EQ(describeOutcome(second[0], "Bob"),
              "sent movie.bin (3145733 bytes, resumed at " + std::to_string(kept) + ")");
    EXPECT_EQ(sha256Of(readFile(save_ / "movie.bin")), sha256Of(content));
    EXPECT_EQ(second[0].sha256, sha256Of(content));
    EXPECT_FALSE(fs::exists(save_ / "movie.bin.part"));
}

TEST_F(LinkSessionTest, APartThatDoesNotMatchStartsOver)
{
    std::mt19937 random(6);
    std::string content = test::randomContent(random, 2 * 1024 * 1024);
    const std::string path = source("disk.img", content);
    drop({path}, 1024 * 1024);
    ASSERT_TRUE(fs::exists(save_ / "disk.img.part"));

    // Same size and time, other first bytes: the part is not this file's beginning.
    struct stat before
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    content[10] ^= 0x55;
    writeFile(path, content);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    std::vector<LinkSendOutcome> second = drop({path});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].status, Status::Stored);
    EXPECT_EQ(second[0].resumedAt, 0u);
    EXPECT_EQ(readFile(save_ / "disk.img"), content);
    EXPECT_FALSE(fs::exists(save_ / "disk.img.part"));
}

TEST_F(LinkSessionTest, AFolderArrivesAsAFolder)
{
    fs::create_directories(source_ / "Photos" / "2024");
    writeFile(source_ / "Photos" / "top.txt", "top");
    writeFile(source_ / "Photos" / "2024" / "5〜10.jpg", "jpeg");
    std::vector<LinkSendOutcome> outcomes = drop({(source_ / "Photos").string()});
    ASSERT_EQ(outcomes.size(), 2u);
    for (const LinkSendOutcome& outcome : outcomes)
        EXPECT_EQ(outcome.status, Status::Stored) << outcome.name << ": " << outcome.reason;
    EXPECT_EQ(readFile(save_ / "Photos" / "top.txt"), "top");
    EXPECT_EQ(readFile(save_ / "Photos" / "2024" / "5〜10.jpg"), "jpeg");
}

TEST_F(LinkSessionTest, FilesOfferedAheadKeepEveryOutcomeInItsPlace)
{
    // More files than are offered ahead at once, one of them refused amid the others.
    std::vector<std::string> paths;
    for (int i = 0; i < 150; ++i)
        paths.push_back(source("f" + std::to_string(i) + ".txt", "content " + std::to_string(i)));
    fs::create_directory(save_ / "f70.txt");
    const std::vector<LinkSendOutcome> outcomes = drop(paths);
    ASSERT_EQ(outcomes.size(), paths.size());
    for (int i = 0; i < 150; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(outcomes[i].name, name);
        if (i == 70) {
            EXPECT_EQ(outcomes[i].status, Status::Refused);
            EXPECT_EQ(outcomes[i].code, "cannot-create");
            continue;
        }
        EXPECT_EQ(outcomes[i].status, Status::Stored) << name << ": " << outcomes[i].reason;
        EXPECT_EQ(readFile(save_ / name), "content " + std::to_string(i));
    }
}

// A receiver that stores the first file and tells so while the second is on its way, then
// goes: the sender takes that answer whether it came between pieces or lies unread when its
// write fails, and only the file in flight is left without one.
TEST_F(LinkSessionTest, AnAnswerThatCameBeforeTheLinkBrokeIsKept)
{
    const std::string first = source("a.txt", "a");
    const std::string second = source("big.bin", "");
    fs::resize_file(second, 64u << 20);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    SocketChannel sending{UniqueFd(ends[0])}, receivingEnd{UniqueFd(ends[1])};
    std::thread receiver([&] {
        FrameReader reader(receivingEnd);
        const auto next = [&] { return reader.expect(); };
        sendFrame(receivingEnd, encode(HelloMessage{}));
        EXPECT_EQ(next().type, FrameType::Hello);
        EXPECT_EQ(next().type, FrameType::Offer);
        sendFrame(receivingEnd, encode(AcceptMessage{1, "a (1).txt", 0, {}}));
        while (next().type != FrameType::End) {
        }
        EXPECT_EQ(next().type, FrameType::Offer);
        sendFrame(receivingEnd, encode(AcceptMessage{2, "big.bin", 0, {}}));
        sendFrame(receivingEnd, encode(ResultMessage{1, true, "a (1).txt", sha256Of("a"), {}, {}}));
        // A few pieces in, the receiver goes without reading the rest.
        for (int piece = 0; piece < 3; ++piece)
            EXPECT_EQ(next().type, FrameType::Data);
        ::shutdown(receivingEnd.fd(), SHUT_RDWR);
    });
    LinkSenderSession sender(sending);
    EXPECT_FALSE(sender.send({first, second}));
    receiver.join();
    const std::vector<LinkSendOutcome>& outcomes = sender.outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].status, Status::Stored);
    EXPECT_EQ(outcomes[0].storedAs, "a (1).txt");
    EXPECT_EQ(outcomes[1].status, Status::Failed);
    EXPECT_EQ(outcomes[1].code, "link");
}

// What a sender of the link could send that ours never does, written frame by frame.
class RawLinkPeer
{
public:
    explicit RawLinkPeer(SocketChannel& channel) : channel_(channel), reader_(channel) {}
    void send(const Frame& frame) { sendFrame(channel_, frame); }
    void sendRaw(const std::string& bytes) { sendBytes(channel_, bytes); }
    Frame next() { return reader_.expect(); }
    void hello()
    {
        send(encode(HelloMessage{}));
        EXPECT_EQ(next().type, FrameType::Hello);
    }

private:
    SocketChannel& channel_;
    FrameReader reader_;
};

class LinkReceiverAttackTest : public LinkSessionTest
{
protected:
    // Runs the receiver against what play sends; its run()'s answer. reserve: the disk reserve
    // in force, when not the fixture's.
    bool against(const std::function<void(RawLinkPeer&)>& play, DiskReserve* reserve = nullptr)
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        SocketChannel a{UniqueFd(ends[0])}, b{UniqueFd(ends[1])};
        const LinkReceiving receiving{hooks_, ledger_,    reserve ? *reserve : reserve_,
                                      parts_, collision_, {}};
        bool ok = false;
        std::thread receiver([&] {
            ok = LinkReceiverSession(b, peer_, receiving).run();
            b.endOutput();
        });
        RawLinkPeer peer(a);
        play(peer);
        a.endOutput();
        receiver.join();
        return ok;
    }
};

TEST_F(LinkReceiverAttackTest, AHashMismatchIsToldAndNothingTakesTheName)
{
    EXPECT_TRUE(against([](RawLinkPeer& peer) {
        peer.hello();
        peer.send(encode(OfferMessage{1, "x.txt", "", 5, 0}));
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        peer.send({FrameType::Data, "hello"});
        peer.send(encode(EndMessage{1, 5, std::string(64, '0')}));
        const std::optional<ResultMessage> result = parseResult(peer.next());
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->stored);
        EXPECT_EQ(result->code, "hash-mismatch");
    }));
    EXPECT_FALSE(fs::exists(save_ / "x.txt"));
    EXPECT_EQ(readFile(save_ / "x.txt.part"), "hello");
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_EQ(problems_[0].keptAs, "x.txt.part");
}

TEST_F(LinkReceiverAttackTest, PathsOutsideTheSaveFolderAreRefused)
{
    TempDir outside;
    fs::create_directory_symlink(outside.path(), save_ / "link");
    const char* dirs[] = {"../up", "/abs", "a//b", "a/..", "link", "link/deeper", "a/./b"};
    EXPECT_TRUE(against([&](RawLinkPeer& peer) {
        peer.hello();
        std::uint64_t id = 1;
        for (const char* dir : dirs) {
            peer.send(encode(OfferMessage{id, "x.txt", dir, 1, 0}));
            const std::optional<RefuseMessage> refused = parseRefuse(peer.next());
            ASSERT_TRUE(refused) << dir;
            EXPECT_EQ(refused->id, id++) << dir;
        }
    }));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(test::entriesOf(save_.path()), std::vector<std::string>{"link"});
}

TEST_F(LinkReceiverAttackTest, MalformedAndOversizedFramesEndTheLinkAndStoreNothing)
{
    const std::vector<std::string> attacks = {
        std::string("\x05\x00\x20\x00\x00", 5),      // DATA of 2 MiB announced
        std::string("\x02\x00\x02\x00\x00", 5),      // OFFER of 128 KiB announced
        wireBytes({FrameType::Offer, "{\"id\":1}"}), // OFFER missing its fields
        wireBytes({FrameType::Data, "stray"}),       // DATA before any OFFER
        std::string("\x63\x00\x00\x00\x00", 5),      // no such frame
        std::string("\x02\x00\x00", 3),              // cut inside a header
    };
    for (const std::string& attack : attacks) {
        EXPECT_FALSE(against([&](RawLinkPeer& peer) {
            peer.hello();
            peer.sendRaw(attack);
        }));
    }
    // Content beyond the announced size.
    EXPECT_FALSE(against([](RawLinkPeer& peer) {
        peer.hello();
        peer.send(encode(OfferMessage{1, "y.txt", "", 2, 0}));
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        peer.send({FrameType::Data, "toolong"});
    }));
    EXPECT_FALSE(fs::exists(save_ / "y.txt"));
    for (const std::string& entry : test::entriesOf(save_.path()))
        EXPECT_TRUE(entry.ends_with(".part")) << entry;
}

TEST_F(LinkReceiverAttackTest, OffersAheadAreAnsweredInOrderAndTheirContentsFollow)
{
    EXPECT_TRUE(against([](RawLinkPeer& peer) {
        peer.hello();
        peer.send(encode(OfferMessage{1, "a.txt", "", 3, 0}));
        peer.send(encode(OfferMessage{2, "a:b.txt", "", 1, 0}));
        peer.send(encode(OfferMessage{3, "b.txt", "Sub", 2, 0}));
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        const std::optional<RefuseMessage> refused = parseRefuse(peer.next());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->id, 2u);
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        peer.send({FrameType::Data, "aaa"});
        peer.send(encode(EndMessage{1, 3, sha256Of("aaa")}));
        peer.send({FrameType::Data, "bb"});
        peer.send(encode(EndMessage{3, 2, sha256Of("bb")}));
        for (const std::uint64_t id : {1u, 3u}) {
            const std::optional<ResultMessage> result = parseResult(peer.next());
            ASSERT_TRUE(result);
            EXPECT_EQ(result->id, id);
            EXPECT_TRUE(result->stored);
        }
    }));
    EXPECT_EQ(readFile(save_ / "a.txt"), "aaa");
    EXPECT_EQ(readFile(save_ / "Sub" / "b.txt"), "bb");
}

TEST_F(LinkReceiverAttackTest, FilesOfferedAheadShareTheRoomAboveTheReserve)
{
    // The free space does not shrink until content is written: each offer must count the
    // accepted files still to come.
    DiskReserve tight(1, [](int) {
        return std::optional<DiskReserve::Space>(
            DiskReserve::Space{.free = 2 * DiskReserve::kMiB, .size = 1000 * DiskReserve::kMiB});
    });
    const LinkReceiving receiving{hooks_, ledger_, tight, parts_, collision_, {}};
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    SocketChannel a{UniqueFd(ends[0])}, b{UniqueFd(ends[1])};
    std::thread receiver([&] {
        LinkReceiverSession(b, peer_, receiving).run();
        b.endOutput();
    });
    RawLinkPeer peer(a);
    peer.hello();
    const std::uint64_t size = 600 * 1024;
    peer.send(encode(OfferMessage{1, "one.bin", "", size, 0}));
    peer.send(encode(OfferMessage{2, "two.bin", "", size, 0}));
    EXPECT_EQ(peer.next().type, FrameType::Accept);
    const std::optional<RefuseMessage> refused = parseRefuse(peer.next());
    a.endOutput();
    receiver.join();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->id, 2u);
    EXPECT_EQ(refused->code, "disk-reserve");
}

TEST_F(LinkReceiverAttackTest, AFolderSwappedForALinkDuringTheDropIsNotWrittenThrough)
{
    TempDir outside;
    EXPECT_TRUE(against([&](RawLinkPeer& peer) {
        peer.hello();
        peer.send(encode(OfferMessage{1, "first.txt", "Sub", 1, 0}));
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        peer.send({FrameType::Data, "1"});
        peer.send(encode(EndMessage{1, 1, sha256Of("1")}));
        EXPECT_TRUE(parseResult(peer.next())->stored);
        // The folder the drop stored into moves away, and a link to elsewhere takes its name.
        fs::rename(save_ / "Sub", save_ / "Moved");
        fs::create_directory_symlink(outside.path(), save_ / "Sub");
        peer.send(encode(OfferMessage{2, "second.txt", "Sub", 1, 0}));
        const std::optional<RefuseMessage> refused = parseRefuse(peer.next());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, "cannot-create");
        // Once the link is gone the folder is made again under its name.
        fs::remove(save_ / "Sub");
        peer.send(encode(OfferMessage{3, "third.txt", "Sub", 1, 0}));
        EXPECT_EQ(peer.next().type, FrameType::Accept);
        peer.send({FrameType::Data, "3"});
        peer.send(encode(EndMessage{3, 1, sha256Of("3")}));
        EXPECT_TRUE(parseResult(peer.next())->stored);
    }));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(test::entriesOf(save_ / "Moved"), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(readFile(save_ / "Sub" / "third.txt"), "3");
}

// A file's writes that stop midway, on a full disk or at the disk reserve: the RESULT says why,
// the part keeps what was written, and the link serves the next file.
TEST_F(LinkReceiverAttackTest, WritesThatStopMidwayAreToldInTheResultAndTheLinkGoesOn)
{
    constexpr std::size_t MiB = kMaxDataPayload;
    std::mt19937 random(11);
    const std::string content = test::randomContent(random, 4 * MiB);
    std::string failedCode;
    const auto play = [&](RawLinkPeer& peer) {
        peer.hello();
        peer.send(encode(OfferMessage{1, "big.bin", "", content.size(), 0}));
        ASSERT_EQ(peer.next().type, FrameType::Accept);
        for (std::size_t at = 0; at < content.size(); at += MiB)
            peer.send({FrameType::Data, content.substr(at, MiB)});
        peer.send(encode(EndMessage{1, content.size(), sha256Of(content)}));
        const std::optional<ResultMessage> failed = parseResult(peer.next());
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->stored);
        peer.send(encode(OfferMessage{2, "next.txt", "", 0, 0}));
        ASSERT_EQ(peer.next().type, FrameType::Accept);
        peer.send(encode(EndMessage{2, 0, sha256Of("")}));
        const std::optional<ResultMessage> stored = parseResult(peer.next());
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->stored);
        failedCode = failed->code;
    };
    const auto expectPartKept = [&](const fs::path& folder, const char* code) {
        EXPECT_EQ(failedCode, code);
        EXPECT_FALSE(fs::exists(folder / "big.bin"));
        const std::string part = readFile(folder / "big.bin.part");
        EXPECT_GT(part.size(), 0u);
        EXPECT_LT(part.size(), content.size());
        EXPECT_EQ(part, content.substr(0, part.size()));
        EXPECT_TRUE(fs::exists(folder / "next.txt"));
    };
    {
        SCOPED_TRACE("the disk reserve");
        // Room for the whole file when it is offered; then the free space is what it was less
        // what the file took, so the writes reach the reserve 1.5 MiB in.
        std::atomic<int> measures{0};
        DiskReserve reserve(1, [&](int fd) {
            struct stat status
            {
            };
            const auto taken = ::fstat(fd, &status) == 0 ? std::uint64_t(status.st_size) : 0;
            const std::uint64_t free =
                measures++ == 0 ? 100 * MiB
                                : 5 * MiB / 2 - std::min<std::uint64_t>(taken, 5 * MiB / 2);
            return std::optional<DiskReserve::Space>({.free = free, .size = 1000 * MiB});
        });
        EXPECT_TRUE(against(play, &reserve));
        expectPartKept(save_.path(), "disk-reserve");
    }
    {
        SCOPED_TRACE("a full disk");
        test::SmallFileSystem small(2 * MiB);
        if (!small.mounted())
            GTEST_SKIP() << small.why();
        hooks_.saveFolder = [&] { return small.str(); };
        EXPECT_TRUE(against(play));
        expectPartKept(small.str(), "io-error");
    }
}

// A channel that tells when it has read the end of the link.
class EndTellingChannel : public SocketChannel
{
public:
    using SocketChannel::SocketChannel;
    long read(char* buffer, std::size_t size) override
    {
        const long count = SocketChannel::read(buffer, size);
        if (count <= 0 && !told_.exchange(true))
            ended_.set_value();
        return count;
    }
    std::shared_future<void> ended() { return ended_future_; }

private:
    std::atomic<bool> told_{false};
    std::promise<void> ended_;
    std::shared_future<void> ended_future_ = ended_.get_future().share();
};

TEST_F(LinkReceiverAttackTest, ALinkThatBreaksWhilePiecesWaitToBeWrittenKeepsThemAllInThePart)
{
    constexpr std::size_t MiB = kMaxDataPayload;
    std::mt19937 random(13);
    const std::string sent = test::randomContent(random, HashingWriter::kBuffers * MiB);
    const std::uint64_t size = 3 * sent.size();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    SocketChannel a{UniqueFd(ends[0])};
    EndTellingChannel b{UniqueFd(ends[1])};
    // The writes hold back until the receiver has read the break: every piece read waits.
    std::atomic<int> measures{0};
    DiskReserve slow(1, [&](int) {
        if (measures++ > 0)
            b.ended().wait();
        return std::optional<DiskReserve::Space>({.free = 100 * size, .size = 100 * size});
    });
    const LinkReceiving receiving{hooks_, ledger_, slow, parts_, collision_, {}};
    bool ok = true;
    std::thread receiver([&] {
        ok = LinkReceiverSession(b, peer_, receiving).run();
        b.endOutput();
    });
    RawLinkPeer peer(a);
    peer.hello();
    peer.send(encode(OfferMessage{1, "cut.bin", "", size, 42}));
    EXPECT_EQ(peer.next().type, FrameType::Accept);
    for (std::size_t at = 0; at < sent.size(); at += MiB)
        peer.send({FrameType::Data, sent.substr(at, MiB)});
    a.endOutput();
    receiver.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(save_ / "cut.bin.part"), sent);
    const auto cut = std::find_if(problems_.begin(), problems_.end(), [](const auto& problem) {
        return problem.kind == ReceiveProblem::Kind::Incomplete;
    });
    ASSERT_NE(cut, problems_.end());
    EXPECT_EQ(cut->keptAs, "cut.bin.part");
    EXPECT_EQ(cut->bytes, static_cast<long long>(sent.size()));
    // And the part is offered for resuming, all of it.
    EXPECT_FALSE(against([&](RawLinkPeer& again) {
        again.hello();
        again.send(encode(OfferMessage{1, "cut.bin", "", size, 42}));
        const std::optional<AcceptMessage> accept = parseAccept(again.next());
        ASSERT_TRUE(accept);
        EXPECT_EQ(accept->offset, sent.size());
        EXPECT_EQ(accept->partSha256, sha256Of(sent));
    }));
}

} // namespace
} // namespace vantrope
