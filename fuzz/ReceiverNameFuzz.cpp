// One name connection carrying the input, then one content connection carrying it again, served
// by the receiver: whatever the bytes, nothing shows in the save folder after the name, and
// after the content at most one file, directly inside the save folder, under an accepted name,
// filled byte for byte. A refused name is reported, and its content is discarded, never taken
// for a name; a connection without bytes changes nothing.
#include "platform/AcceptedConnection.h"
#include "platform/Cp932.h"
#include "platform/LineRequest.h"
#include "platform/UniqueFd.h"
#include "transfer/NameRules.h"
#include "transfer/Receiver.h"

#include "FuzzCheck.h"
#include "ScratchDir.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vantrope::UniqueFd;

// A connection whose peer has sent the bytes and closed. The socket buffer holds a whole input
// (libFuzzer's inputs stay far below it), so everything waits before the receiver looks.
UniqueFd connectionCarrying(const std::string& bytes)
{
    int ends[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    UniqueFd ours(ends[0]);
    UniqueFd peer(ends[1]);
    int size = 1 << 20;
    ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(peer.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        FUZZ_CHECK(n > 0);
        sent += static_cast<std::size_t>(n);
    }
    return ours;
}

// Lines as the receiver reads them when every byte is already waiting and no NUL interferes:
// CR LF splits them, an empty line or the end ends them.
std::vector<std::string> plainLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, end == std::string::npos ? end : end - start);
        if (line.empty())
            break;
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

struct Setup
{
    Setup()
        : root(vantrope::fuzz::scratchDir() / "receiver"), save(root / "save"), receiver(hooks())
    {
        fs::create_directories(save);
    }

    vantrope::ReceiverHooks hooks()
    {
        vantrope::ReceiverHooks hooks;
        hooks.saveFolder = [this] { return save.string(); };
        hooks.fileReceived = [this](const vantrope::ReceivedFile& file) { received = file; };
        hooks.problem = [this](const vantrope::ReceiveProblem& problem) {
            problems.push_back(problem);
        };
        return hooks;
    }

    fs::path root;
    fs::path save;
    std::optional<vantrope::ReceivedFile> received;
    std::vector<vantrope::ReceiveProblem> problems;
    vantrope::Receiver receiver;
};

void serve(vantrope::Receiver& receiver, const std::string& bytes)
{
    UniqueFd fd = connectionCarrying(bytes);
    vantrope::AcceptedConnection client(fd.get());
    // As the server does: the name line is read for the receiver, content is served whole.
    const vantrope::PeerAddress address = client.remoteAddress();
    receiver.accepted(address);
    const auto service = receiver.serviceFor(address, client.acceptedAt());
    if (service.readsLines) {
        vantrope::LineRequest request(service.maxLineBytes);
        request.read(client);
        receiver.linesRead(client, request);
    } else {
        receiver.serve(client);
    }
}

std::vector<fs::path> entries(const fs::path& folder)
{
    return {fs::directory_iterator(folder), fs::directory_iterator()};
}

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Kind = vantrope::ReceiveProblem::Kind;
    static Setup setup;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    setup.problems.clear();
    serve(setup.receiver, bytes);
    // Accepted or refused, a name makes the next connection its content.
    FUZZ_CHECK(setup.receiver.awaitingContent(vantrope::PeerAddress{}) == !bytes.empty());
    FUZZ_CHECK(entries(setup.root) == std::vector<fs::path>{setup.save});
    FUZZ_CHECK(entries(setup.save).empty());
    if (bytes.empty()) {
        FUZZ_CHECK(setup.problems.empty());
        return 0;
    }
    const bool accepted = setup.problems.empty();
    FUZZ_CHECK(accepted ||
               (setup.problems.size() == 1 && setup.problems[0].kind == Kind::NameRefused));

    // With one look's worth of bytes and no NUL, the lines are plain to see: exactly one line is
    // the name, anything else is refused.
    std::optional<std::string> expected;
    if (bytes.size() <= 511 && bytes.find('\0') == std::string::npos) {
        const std::vector<std::string> lines = plainLines(bytes);
        expected = lines.size() == 1 ? vantrope::acceptedFileName(lines[0]) : std::nullopt;
        // The file system takes names of at most NAME_MAX bytes.
        if (expected && expected->size() > NAME_MAX)
            expected.reset();
        FUZZ_CHECK(accepted == expected.has_value());
    }

    setup.received.reset();
    setup.problems.clear();
    serve(setup.receiver, bytes);
    FUZZ_CHECK(!setup.receiver.awaitingContent(vantrope::PeerAddress{}));
    FUZZ_CHECK(entries(setup.root) == std::vector<fs::path>{setup.save});
    const std::vector<fs::path> created = entries(setup.save);
    if (!accepted) {
        FUZZ_CHECK(created.empty() && !setup.received);
        FUZZ_CHECK(setup.problems.size() == 1 && setup.problems[0].kind == Kind::ContentDiscarded);
        FUZZ_CHECK(setup.problems[0].bytes == static_cast<long long>(bytes.size()));
        return 0;
    }

    FUZZ_CHECK(created.size() == 1u && setup.problems.empty());
    const fs::path file = created[0];
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(file)));
    const std::string name = file.filename().string();
    if (expected)
        FUZZ_CHECK(name == *expected);
    const std::optional<std::string> wireName = vantrope::utf8ToCp932(name);
    FUZZ_CHECK(wireName && vantrope::acceptedFileName(*wireName) == name);
    FUZZ_CHECK(setup.received && setup.received->path == file.string());
    FUZZ_CHECK(setup.received->bytes == static_cast<long long>(bytes.size()));
    FUZZ_CHECK(contentOf(file) == bytes);
    fs::remove(file);
    return 0;
}
