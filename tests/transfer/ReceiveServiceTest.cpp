/*
 * Runs ReceiveService on real sockets, from listening through a received file to closing, and
 * checks what listen does when a port is taken. A refused port leaves the service as it was,
 * listening or not, and can be asked for again. Asking for the port already in use by the service
 * itself keeps the running listener.
 */
#include "transfer/ReceiveService.h"

#include "platform/Exceptions.h"
#include "platform/UniqueFd.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// A socket listening on every address at a port the system chose.
UniqueFd listeningElsewhere(std::uint16_t& port)
{
    // Port 0, left by the zeroed address, lets the system choose. Binding to every address makes
    // the port collide with a later bind to it on whichever local address.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    // On failure port stays unchanged and the result is empty, so callers check it before they use
    // the port.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), 1) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    port = ntohs(address.sin_port);
    return fd;
}

TEST(ReceiveServiceTest, ListensReceivesAndClosesWithoutATrace)
{
    TempDir dir;
    // The hooks refer to the folder and the promise, so both are declared before the service and
    // outlive it. A second report would make set_value throw.
    std::promise<ReceivedFile> received;
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return dir.str(); };
    hooks.fileReceived = [&](const ReceivedFile& file) { received.set_value(file); };
    ReceiveService service(std::move(hooks));

    ASSERT_EQ(service.listen(""), ReceiveService::Listening::Started);
    EXPECT_NE(service.port(), 0);
    EXPECT_TRUE(service.portChosenBySystem());
    EXPECT_EQ(service.errorString(), "");
    // A transfer takes two connections: the first brings the name line, the second the content.
    ASSERT_TRUE(rawSendConnection(service.port(), "note.txt\r\n"));
    ASSERT_TRUE(rawSendConnection(service.port(), "hello"));
    std::future<ReceivedFile> file = received.get_future();
    // The file is stored on another thread, so the test waits for the report before it reads the
    // folder.
    ASSERT_EQ(file.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(file.get().name, "note.txt");
    EXPECT_EQ(readFile(dir / "note.txt"), "hello");

    service.close();
    EXPECT_FALSE(service.isListening());
    EXPECT_EQ(service.port(), 0);
}

TEST(ReceiveServiceTest, APortInUseSaysWhyKeepsTheRunningListenerAndIsTriedAgain)
{
    using Listening = ReceiveService::Listening;
    // Text that is no port number throws, unlike a taken port, which is an ordinary result.
    EXPECT_THROW(ReceiveService({}).listen("no such port"), InvalidNumberError);

    std::uint16_t port = 0;
    UniqueFd other = listeningElsewhere(port);
    ASSERT_TRUE(other);
    ReceiveService service({});
    EXPECT_EQ(service.listen(std::to_string(port)), Listening::Refused);
    EXPECT_FALSE(service.isListening());
    EXPECT_EQ(service.refusedPort(), std::to_string(port));
    EXPECT_EQ(service.errorString(), "Address already in use");

    // Frees the port, so the same request now succeeds and the earlier error text is cleared.
    other.reset();
    EXPECT_EQ(service.listen(std::to_string(port)), Listening::Started);
    EXPECT_EQ(service.port(), port);
    EXPECT_FALSE(service.portChosenBySystem());
    EXPECT_EQ(service.errorString(), "");

    // The same port, by its text or its number, is the listener that runs.
    EXPECT_EQ(service.listen(std::to_string(port)), Listening::Kept);
    // Ports are compared as numbers: with port 40000, the text 040000 means the same listener.
    EXPECT_EQ(service.listen("0" + std::to_string(port)), Listening::Kept);

    // A port that cannot be bound leaves receiving where it was.
    std::uint16_t taken = 0;
    UniqueFd elsewhere = listeningElsewhere(taken);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(service.listen(std::to_string(taken)), Listening::Refused);
    // The old listener still runs on its port, while refusedPort names the one that failed.
    EXPECT_TRUE(service.isListening());
    EXPECT_EQ(service.port(), port);
    EXPECT_EQ(service.refusedPort(), std::to_string(taken));
}

} // namespace
