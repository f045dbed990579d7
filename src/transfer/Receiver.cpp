#include "transfer/Receiver.h"

#include "transfer/NameRules.h"

#include "platform/Exceptions.h"
#include "platform/Sha256.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <utility>

namespace vantrope {

namespace {

// A received name for messages: control bytes escaped so that a hostile name cannot garble a
// terminal.
std::string printable(const std::string& bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes.substr(0, 200)) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (bytes.size() > 200)
        out += "...";
    return out;
}

void eraseFirst(std::string& text, char c)
{
    if (auto at = text.find(c); at != std::string::npos)
        text.erase(at, 1);
}

} // namespace

Receiver::Receiver(ReceiverHooks hooks, ReceiverOptions options)
    : hooks_(std::move(hooks)), options_(options)
{
    options_.bufferSize = std::max<std::size_t>(options_.bufferSize, 1);
}

Receiver::~Receiver()
{
    std::lock_guard lock(workersMutex_);
    workers_.clear();
}

void Receiver::setTarget(std::vector<std::string>* target)
{
    std::lock_guard lock(workersMutex_);
    FTarget = target;
}

bool Receiver::receiving() const
{
    std::lock_guard lock(stateMutex_);
    return FReceiving;
}

void Receiver::TcpServer1Accept(TCustomIpClient& client)
{
    const std::string folder = hooks_.saveFolder ? hooks_.saveFolder() : std::string();

    // A sender opens the next file's name connection right after closing a content connection;
    // both can be waiting for handlers at once, and they must be served in the order they came.
    client.WaitTurn();
    std::lock_guard lock(stateMutex_);
    if (!FReceiving)
        namePhase(client, folder);
    else
        contentPhase(client, folder);
}

void Receiver::namePhase(TCustomIpClient& client, const std::string& folder)
{
    reapWorkers();
    std::unique_ptr<TClientDataThread> worker;
    {
        std::lock_guard lock(workersMutex_);
        worker = std::make_unique<TClientDataThread>(hooks_.runOnUi, FTarget);
    }

    std::size_t gathered = 0;
    for (;;) {
        std::string line = client.Receiveln(options_.maxNameBytes - gathered);
        if (line.empty())
            break;
        gathered += line.size() + 2;
        if (gathered > options_.maxNameBytes)
            throw Exception("name refused: longer than " + std::to_string(options_.maxNameBytes) +
                            " bytes");
        worker->FLines.push_back(std::move(line));
    }

    std::string text;
    for (const std::string& line : worker->FLines)
        text += line + "\r\n";

    // The terminator of a single line goes; what is left of any other line end stays in the
    // name and gets it refused.
    const std::string prefix = folder + "/";
    std::string path = prefix + text;
    eraseFirst(path, '\n');
    eraseFirst(path, '\r');
    if (path.compare(0, prefix.size(), prefix) != 0)
        throw Exception("name refused: the save folder's name holds a line end");
    const std::string wireName = path.substr(prefix.size());

    std::optional<std::string> name = acceptedFileName(wireName);
    if (!name)
        throw Exception("name refused: \"" + printable(wireName) + "\" is not a bare file name");

    const std::string target = prefix + *name;
    FRecvStream = std::make_unique<TFileStream>(target, TFileStream::Mode::Create);
    recvName_ = *name;
    recvPath_ = target;

    worker->Start();
    {
        std::lock_guard lock(workersMutex_);
        workers_.push_back(std::move(worker));
    }
    FReceiving = true;
}

void Receiver::contentPhase(TCustomIpClient& client, const std::string& folder)
{
    std::vector<char> buffer(options_.bufferSize);
    std::optional<Sha256> hash;
    if (options_.sha256)
        hash.emplace();

    long long total = 0;
    for (;;) {
        const int count = client.ReceiveBuf(buffer.data(), static_cast<int>(buffer.size()));
        if (count <= 0)
            break;
        // A short write (disk full) is not noticed: the content is read to its end regardless.
        FRecvStream->Write(buffer.data(), static_cast<std::size_t>(count));
        if (hash)
            hash->update(buffer.data(), static_cast<std::size_t>(count));
        total += count;
    }

    FRecvStream.reset();
    FReceiving = false;

    if (hooks_.fileReceived)
        hooks_.fileReceived(
            {recvName_, recvPath_, total, hash ? hash->hexDigest() : std::string()});
    if (hooks_.openFolder)
        hooks_.openFolder(folder);
}

void Receiver::reapWorkers()
{
    std::lock_guard lock(workersMutex_);
    std::erase_if(workers_, [](const auto& worker) { return worker->Finished(); });
}

} // namespace vantrope
