#include "app/startup/SingleInstance.h"

#include "app/startup/HandOffRequest.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrope {
namespace {

using Claim = SingleInstance::Claim;

// The user that the tests play the other user with.
constexpr uid_t kOtherUser = 65534;

int boundSocket(const QString& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = name.toLocal8Bit();
    std::copy(path.begin(), path.end(), address.sun_path);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

class SingleInstanceTest : public testing::Test
{
protected:
    // A later start claims from another thread, as another process would, while this thread
    // runs the first copy's event loop.
    Claim claimElsewhere(int timeoutMs = 5000) { return claimElsewhere({}, timeoutMs); }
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
    for (int i = 0; i < 2000; ++i)
        many.push_back("/tmp/" + std::string(100, 'a') + std::to_string(i));
    EXPECT_EQ(claimElsewhere({"/tmp/a b.txt", "/tmp/写真"}), Claim::HandedOver);
    EXPECT_EQ(claimElsewhere(many), Claim::HandedOver);

    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/tmp/a b.txt", "/tmp/写真"}, many}));
    EXPECT_EQ(shown.count(), 0);
}

TEST_F(SingleInstanceTest, WhatIsNoRequestIsClosedUnanswered)
{
    SingleInstance first(name_);
    ASSERT_EQ(first.claim(), Claim::First);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    QSignalSpy sent(&first, &SingleInstance::sendRequested);

    QLocalSocket stranger;
    stranger.connectToServer(name_);
    ASSERT_TRUE(stranger.waitForConnected());
    // A relative path: it would mean another file in the running copy.
    stranger.write("send-files 1 1\n\0\0\0\x01"
                   "a",
                   20);
    ASSERT_TRUE(
        test::waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(stranger.readAll(), QByteArray());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(SingleInstanceTest, ASocketLeftByACopyThatDiedIsTakenOver)
{
    // A bound socket that nobody listens on any more.
    const int fd = boundSocket(name_);
    ASSERT_GE(fd, 0);
    ::close(fd);

    SingleInstance first(name_);
    EXPECT_EQ(first.claim(), Claim::First);
    EXPECT_EQ(claimElsewhere(), Claim::HandedOver);
}

TEST_F(SingleInstanceTest, ARunningCopyThatDoesNotAnswerIsReported)
{
    // Accepts connections but never answers, like a copy that hangs.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name_));
    EXPECT_EQ(SingleInstance(name_).claim(200), Claim::NoAnswer);
}

TEST_F(SingleInstanceTest, TheNameBelongsToTheUserAndTheSettingsFile)
{
    const QString name = SingleInstance::socketName();
    EXPECT_TRUE(name.startsWith('/'));
    EXPECT_TRUE(name.contains(QStringLiteral("vantrope-%1-").arg(::getuid())))
        << name.toStdString();
}

// Without $XDG_RUNTIME_DIR the socket lives in a folder of the user's own in the temporary
// folder, never under a fixed name that another user could take there first.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketIsInAFolderOfTheUsersOwn)
{
    test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    test::ScopedEnv temporary("TMPDIR", dir_.path().string());
    const std::filesystem::path folder = dir_ / ("vantrope-" + std::to_string(::getuid()));
    name_ = SingleInstance::socketName();
    EXPECT_EQ(QFileInfo(name_).absolutePath().toStdString(), folder.string());

    SingleInstance first(name_);
    ASSERT_EQ(first.claim(), Claim::First);
    EXPECT_EQ(modeOf(folder), S_IFDIR | 0700);
    EXPECT_EQ(claimElsewhere(), Claim::HandedOver);
}

TEST_F(SingleInstanceTest, AFolderOfTheUsersOwnThatOthersMayEnterIsClosedToThem)
{
    const std::filesystem::path folder = dir_ / "open";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    SingleInstance first(QString::fromStdString((folder / "instance").string()));
    EXPECT_EQ(first.claim(), Claim::First);
    EXPECT_EQ(modeOf(folder), S_IFDIR | 0700);
}

// What another user put where the socket's folder goes keeps the program from taking it, and
// from handing anything there; the user is told rather than left with a copy that never starts.
TEST_F(SingleInstanceTest, APlaceThatIsNotTheUsersOwnIsRefused)
{
    const std::filesystem::path target = dir_ / "elsewhere";
    std::filesystem::create_directory(target);
    const struct
    {
        const char* what;
        std::function<void(const std::filesystem::path&)> plant;
        bool needsRoot;
    } cases[] = {
        {"a plain file in the folder's place",
         [](const std::filesystem::path& folder) { test::writeFile(folder, "x"); }, false},
        {"a link to a folder in the folder's place",
         [&](const std::filesystem::path& folder) {
             std::filesystem::create_directory_symlink(target, folder);
         },
         false},
        {"another user's folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder);
             ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
         },
         true},
        {"another user's socket in the user's folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder);
             const QString name = QString::fromStdString((folder / "instance").string());
             ::close(boundSocket(name));
             ASSERT_EQ(::lchown((folder / "instance").c_str(), kOtherUser, kOtherUser), 0);
         },
         true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "not root: " << c.what << " is not tried\n";
            continue;
        }
        const std::filesystem::path folder = dir_ / ("place" + std::to_string(index++));
        c.plant(folder);
        const QString name = QString::fromStdString((folder / "instance").string());
        EXPECT_EQ(SingleInstance(name).claim(), Claim::Foreign);
        EXPECT_EQ(SingleInstance(name).claim({"/tmp/plan.txt"}), Claim::Foreign);
    }
}

// A program of another user that listens on the user's socket and answers like a running copy
// gets no request: the later start says that it could not hand the files over.
TEST_F(SingleInstanceTest, ACopyOfAnotherUserGetsNoFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user needs root";
    const int fd = boundSocket(name_);
    ASSERT_GE(fd, 0);
    const std::string answer = HandOffRequest::answerTo(HandOffRequest::Kind::SendFiles);
    int toChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user's program: it listens as that user and answers whatever comes. It
        // tells the test through the pipe what it received.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0 || ::listen(fd, 5) != 0)
            ::_exit(2);
        ::close(toChild[0]);
        const char ready = 'r';
        [[maybe_unused]] ssize_t ignored = ::write(toChild[1], &ready, 1);
        for (;;) {
            const int connection = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count > 0)
                ignored = ::write(toChild[1], "got", 3);
            ignored = ::write(connection, answer.data(), answer.size());
            ::close(connection);
        }
    }
    ::close(fd);
    ::close(toChild[1]);
    char ready = 0;
    ASSERT_EQ(::read(toChild[0], &ready, 1), 1);

    EXPECT_EQ(SingleInstance(name_).claim({"/home/victim/private/plan.txt"}, 2000), Claim::Foreign);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    char got[8];
    EXPECT_EQ(::read(toChild[0], got, sizeof got), 0) << "the other user's program got a request";
    ::close(toChild[0]);
}

} // namespace
} // namespace vantrope
