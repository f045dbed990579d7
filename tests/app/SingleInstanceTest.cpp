/*
 * Claims one socket name several times within a single process and checks both what each claim
 * returns and which signals the first copy emits. The usual path is a claim on the test's own
 * thread, then later claims through claimElsewhere, which keeps this thread's event loop turning
 * so that the first copy can answer. Other tests put a raw client, an abandoned socket file or a
 * mute server at the far end. The fixture's temporary folder holds the socket, so tests do not
 * meet each other's copies.
 */
#include "app/SingleInstance.h"

#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantrope {
namespace {

using Claim = SingleInstance::Claim;

class SingleInstanceTest : public testing::Test
{
protected:
    // A later start claims from another thread, as another process would, while this thread
    // runs the first copy's event loop.
    Claim claimElsewhere(int timeoutMs = 5000) { return claimElsewhere({}, timeoutMs); }
    // Blocking in get() straight away would stop the first copy from answering, because its socket
    // events are handled on this thread. Polling the future with a zero wait lets waitUntil
    // process events in between. The default claim timeout of 5 s lies below waitUntil's limit of
    // 10 s, so a claim that gives up still gets reported as its result.
    Claim claimElsewhere(const std::vector<std::string>& files, int timeoutMs = 5000)
    {
        auto later = std::async(std::launch::async, [this, files, timeoutMs] {
            return SingleInstance(name_).claim(files, timeoutMs);
        });
        test::waitUntil(
            [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return later.get();
    }

    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    QString name_ = QString::fromStdString((dir_ / "instance").string());
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheFirstToShowItself)
{
    SingleInstance first(name_);
    ASSERT_EQ(first.claim(), Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    EXPECT_EQ(claimElsewhere(), Claim::HandedOver);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(claimElsewhere(), Claim::HandedOver);
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverFilesToSend)
{
    SingleInstance first(name_);
    ASSERT_EQ(first.claim(), Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    std::vector<std::vector<std::string>> handed;
    QObject::connect(&first, &SingleInstance::sendRequested,
                     [&handed](const std::vector<std::string>& files) { handed.push_back(files); });

    // Enough files that the request takes several writes.
    std::vector<std::string> many;
    // Each path has 105 characters plus one to four digits, so the list comes to 216,890 bytes.
    for (int i = 0; i < 2000; ++i)
        many.push_back("/tmp/" + std::string(100, 'a') + std::to_string(i));
    EXPECT_EQ(claimElsewhere({"/tmp/a b.txt", "/tmp/写真"}), Claim::HandedOver);
    EXPECT_EQ(claimElsewhere(many), Claim::HandedOver);

    // Each claim must arrive as one signal with its list whole and in order, however many reads it
    // took; a space or non-ASCII name must not split or change it.
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/tmp/a b.txt", "/tmp/写真"}, many}));
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(SingleInstanceTest, WhatIsNoRequestIsClosedUnanswered)
{
    SingleInstance first(name_);
    ASSERT_EQ(first.claim(), Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    QSignalSpy sent(&first, &SingleInstance::sendRequested);

    // A bare socket can send what claim() would not. The explicit length of 20 is needed because
    // the data holds zero bytes: 15 for the text line, four more and the letter. The literal is
    // split so that the letter is not read as part of the hex escape.
    QLocalSocket stranger;
    stranger.connectToServer(name_);
    ASSERT_TRUE(stranger.waitForConnected());
    // A relative path: it would mean another file in the running copy.
    stranger.write("send-files 1 1\n\0\0\0\x01"
                   "a",
                   20);
    // The first copy runs on this thread too, so it can only close the connection while events are
    // processed.
    ASSERT_TRUE(
        test::waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.readAll(), QByteArray());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(SingleInstanceTest, ASocketLeftByACopyThatDiedIsTakenOver)
{
    // A bound socket that nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = name_.toLocal8Bit();
    std::copy(path.begin(), path.end(), address.sun_path);
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // exists but connecting to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    SingleInstance first(name_);
    EXPECT_EQ(first.claim(), Claim::First);
    // Shows that the takeover left a working listener, not just the right return value.
    EXPECT_EQ(claimElsewhere(), Claim::HandedOver);
}

TEST_F(SingleInstanceTest, ARunningCopyThatDoesNotAnswerIsReported)
{
    // Accepts connections but never answers, like a copy that hangs.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name_));
    // The system completes the connection from the listen queue, so no event loop has to run for
    // the silent server. The short timeout keeps the test quick.
    EXPECT_EQ(SingleInstance(name_).claim(200), Claim::NoAnswer);
}

TEST_F(SingleInstanceTest, TheNameBelongsToTheUserAndTheSettingsFile)
{
    const QString name = SingleInstance::socketName();
    EXPECT_TRUE(name.startsWith('/'));
    EXPECT_TRUE(name.contains(QStringLiteral("vantrope-%1-").arg(::getuid())))
        << name.toStdString();
}

} // namespace
} // namespace vantrope
