#include "transfer/Sender.h"

#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/LockedFile.h"
#include "platform/MachineLock.h"
#include "platform/Sha256.h"
#include "platform/SystemError.h"
#include "transfer/FolderZip.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantrope {

namespace {

// Runs a clean-up step when the scope is left, also by an exception.
template <typename F> class ScopeExit
{
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

} // namespace

std::string bareName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string unsendableNameMessage(NameNotRepresentableError::Problem problem,
                                  const std::string& name)
{
    return "name " + name + " cannot be sent: " +
           (problem == NameNotRepresentableError::Problem::NotInCodePage
                ? "code page 932 cannot hold it"
                : "it holds characters that receivers refuse");
}

namespace {

// What the kernel moves from the file at a time: small enough for progress and a prompt cancel.
constexpr std::size_t kFilePiece = 1 << 20;

// The one turn of every plaintext transfer from this machine. Test suites give each of their
// programs a turn of its own (VANTROPE_SEND_TURN), so that they can run side by side.
std::string sendTurnName()
{
    const char* name = std::getenv("VANTROPE_SEND_TURN");
    return name != nullptr && *name != '\0' ? name : "vantrope-send";
}

struct FileState
{
    long long size;
    timespec modified;
};

std::optional<FileState> fileState(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return FileState{static_cast<long long>(status.st_size), status.st_mtim};
}

// The file ended before the size it had at the start, holds more than that, or its size or
// modification time moved: what went out matches no version of it.
bool changedSince(int fd, const FileState& opened, long long sent)
{
    if (sent != opened.size)
        return true;
    const std::optional<FileState> now = fileState(fd);
    if (!now || now->size != opened.size || now->modified.tv_sec != opened.modified.tv_sec ||
        now->modified.tv_nsec != opened.modified.tv_nsec)
        return true;
    // Some files (in /proc, for one) hold more than their size says.
    char beyond;
    return ::pread(fd, &beyond, 1, static_cast<off_t>(opened.size)) != 0;
}

// Aborts the connection when the scope is left before dismiss(): the peer sees a reset.
class AbortUnlessDone
{
public:
    explicit AbortUnlessDone(TcpClient& client) : client_(client) {}
    ~AbortUnlessDone()
    {
        if (!done_)
            client_.abort();
    }
    AbortUnlessDone(const AbortUnlessDone&) = delete;
    AbortUnlessDone& operator=(const AbortUnlessDone&) = delete;
    void dismiss() { done_ = true; }

private:
    TcpClient& client_;
    bool done_ = false;
};

} // namespace

SendError::SendError(Kind kind, std::string path, std::string destination, int error,
                     FileTransfer transfer)
    : Exception("sending " + path + " to " + destination + " did not complete"), kind_(kind),
      path_(std::move(path)), destination_(std::move(destination)), error_(error),
      transfer_(std::move(transfer))
{}

Sender::Sender(TcpClient& client, SenderOptions options)
    : client_(client), options_(std::move(options))
{
    if (options_.blockSize == 0)
        options_.blockSize = SenderOptions{}.blockSize;
}

void Sender::fail(SendError::Kind kind, const std::string& path, int error,
                  const FileTransfer& transfer)
{
    if (error == ECANCELED)
        kind = SendError::Kind::Cancelled;
    throw SendError(kind, path, client_.remoteHost() + ":" + client_.remotePort(), error, transfer);
}

NameNotRepresentableError::NameNotRepresentableError(Problem problem, std::string name)
    : Exception(unsendableNameMessage(problem, name)), problem_(problem), name_(std::move(name))
{}

WireName Sender::checkedName(const std::string& path, Unsendable unsendable,
                             std::optional<FolderZip>& folder, FileTransfer& result)
{
    // Walked before any connection, as a file is opened first.
    if (struct stat status;
        options_.zipFolders && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        folder.emplace(path);
    const std::string name = folder ? folder->archiveName() : bareName(path);
    WireName wire = wireName(name, unsendable);
    if (wire.status == WireName::Status::NotInCodePage)
        throw NameNotRepresentableError(NameNotRepresentableError::Problem::NotInCodePage, name);
    // A name that receivers refuse would leave them expecting a name when the content arrives,
    // and they would take the content for one.
    if (wire.status == WireName::Status::RefusedByReceivers)
        throw NameNotRepresentableError(NameNotRepresentableError::Problem::RefusedByReceivers,
                                        name);
    result.name = wire.text;
    result.folder = folder.has_value();
    if (folder)
        folder->nameAfter(wire.text);
    return wire;
}

void Sender::sendName(const std::string& path, const WireName& wire, FileTransfer& result)
{
    using Kind = SendError::Kind;
    ScopeExit disconnect([this] { client_.disconnect(); });
    if (!client_.connect())
        fail(Kind::NameConnect, path, client_.lastError(), result);
    result.nameSent = true;
    if (client_.sendLine(wire.bytes) < 0)
        fail(Kind::NameSend, path, client_.lastError(), result);
    moved();
    // The receiver creates the file only once it has seen the end of the name, and closes the
    // name connection when it is done with it: from then on the content may come. A receiver
    // that resets it did not take the name, and would read the content as one. A receiver that
    // keeps the connection open gets the whole pause and then the content, as a busy one that
    // serves the connection later still takes it.
    const TcpClient::PeerEnd end = client_.shutdownSendAndWaitClose(options_.pause);
    if (end == TcpClient::PeerEnd::Reset)
        fail(Kind::NameRefused, path, client_.lastError(), result);
    if (end == TcpClient::PeerEnd::Silent && client_.lastError() == ECANCELED)
        fail(Kind::Cancelled, path, ECANCELED, result);
    result.receiverClosedName = end == TcpClient::PeerEnd::Closed;
    moved();
}

void Sender::sendPlainFile(LockedFile& stream, long long size, const std::string& path,
                           Sha256* hash, FileTransfer& result)
{
    using Kind = SendError::Kind;
    const auto sentSoFar = [&](long long total) {
        result.bytes = total;
        progressed(result);
    };
    // The bytes pass through the program only when they are hashed; otherwise the kernel moves
    // them from the file to the connection. No more than the size seen at the start goes out,
    // whatever the file holds by then.
    const TcpClient::StreamResult sent =
        hash ? client_.sendStream(
                   stream, options_.blockSize,
                   [&](const char* block, std::size_t bytes, long long total) {
                       hash->update(block, bytes);
                       sentSoFar(total);
                   },
                   size)
             : client_.sendFile(stream, kFilePiece, sentSoFar, size);
    result.bytes = sent.total;
    if (sent.end != TcpClient::StreamEnd::Complete)
        fail(sent.end == TcpClient::StreamEnd::ReadFailed ? Kind::Read : Kind::ContentSend, path,
             client_.lastError(), result);
}

FileTransfer Sender::sendFile(const std::string& path, Unsendable unsendable)
{
    using Kind = SendError::Kind;
    FileTransfer result;
    std::optional<FolderZip> folder;
    const WireName wire = checkedName(path, unsendable, folder, result);
    // Held without sharing from here until the content has gone out.
    std::optional<LockedFile> stream;
    if (!folder)
        stream.emplace(path);

    client_.setConnectTimeout(options_.connectTimeout);
    client_.setStallTimeout(options_.stallTimeout);
    client_.setCancelFlag(options_.cancel);
    std::optional<MachineLock> turn;
    takeTurn(turn, path, result);
    turn_ = turn ? &*turn : nullptr;
    ScopeExit noTurn([this] { turn_ = nullptr; });

    // What goes out is the file as it is now: a change from here on fails the transfer.
    const std::optional<FileState> opened =
        folder ? FileState{folder->sourceSize(), {}} : fileState(stream->handle());
    if (!opened)
        fail(Kind::Read, path, errno, result);
    result.size = opened->size;
    if (folder)
        result.skipped = folder->skipped();
    sendName(path, wire, result);

    AbortUnlessDone abort(client_);
    if (!client_.connect())
        fail(Kind::ContentConnect, path, client_.lastError(), result);
    result.contentConnected = true;
    progressed(result);
    std::optional<Sha256> hash;
    if (options_.sha256)
        hash.emplace();
    if (folder) {
        sendArchive(*folder, path, hash ? &*hash : nullptr, result);
    } else {
        sendPlainFile(*stream, opened->size, path, hash ? &*hash : nullptr, result);
        if (changedSince(stream->handle(), *opened, result.bytes))
            fail(Kind::Changed, path, 0, result);
    }
    abort.dismiss();
    // The receiver closes the content connection once the file is stored, and resets it when
    // it could not store the file (a full disk, say). One that stays silent through the pause
    // leaves it unknown, and the file counts as sent.
    ScopeExit disconnect([this] { client_.disconnect(); });
    if (client_.shutdownSendAndWaitClose(options_.pause) == TcpClient::PeerEnd::Reset)
        fail(Kind::NotStored, path, client_.lastError(), result);
    result.contentSent = true;
    if (hash)
        result.sha256 = hash->hexDigest();
    return result;
}

void Sender::takeTurn(std::optional<MachineLock>& turn, const std::string& path,
                      FileTransfer& result)
{
    // A destination that gives no address fails at the connect, or raises there for its port:
    // it need not wait for a turn first.
    if (client_.resolve().addresses.empty())
        return;
    const bool told = !gaveUpWaiting_;
    turn.emplace(
        sendTurnName(), options_.cancel,
        [&] {
            result.waitedForLock = told;
            if (told && options_.waiting)
                options_.waiting(true);
        },
        gaveUpWaiting_ ? std::chrono::milliseconds(0) : options_.turnStallLimit);
    if (result.waitedForLock && options_.waiting)
        options_.waiting(false);
    if (turn->status() == MachineLock::Status::Cancelled)
        fail(SendError::Kind::Cancelled, path, ECANCELED, result);
    if (turn->status() == MachineLock::Status::GaveUp && !gaveUpWaiting_) {
        gaveUpWaiting_ = true;
        result.gaveUpWaitingAfter = turn->waited();
        if (options_.gaveUpWaiting)
            options_.gaveUpWaiting(turn->waited());
    }
    // A lock that cannot be had here (no Unix sockets, say) does not stop the file.
    if (turn->status() != MachineLock::Status::Held)
        turn.reset();
}

void Sender::progressed(const FileTransfer& result)
{
    moved();
    if (options_.progress)
        options_.progress(result);
}

void Sender::moved()
{
    if (turn_)
        turn_->progressed();
}

void Sender::sendArchive(FolderZip& folder, const std::string& path, Sha256* hash,
                         FileTransfer& result)
{
    using Kind = SendError::Kind;
    const FolderZip::Result sent = folder.send(
        [&](const char* bytes, std::size_t size) {
            if (client_.sendAll(bytes, size) < 0)
                return false;
            if (hash)
                hash->update(bytes, size);
            return true;
        },
        [&](long long total) {
            // Files that turn out unreadable at their turn leave the total.
            result.size = folder.sourceSize();
            result.bytes = total;
            progressed(result);
        },
        kFilePiece);
    result.bytes = sent.sourceBytes;
    result.size = folder.sourceSize();
    result.skipped = folder.skipped();
    switch (sent.end) {
    case FolderZip::End::Complete:
        result.bytes = result.size = sent.archiveBytes;
        result.files = sent.files;
        return;
    case FolderZip::End::ReadFailed:
        fail(Kind::Read, path, sent.error, result);
    case FolderZip::End::SinkFailed:
        fail(Kind::ContentSend, path, client_.lastError(), result);
    case FolderZip::End::Changed:
        fail(Kind::Changed, path, 0, result);
    case FolderZip::End::ArchiveFailed:
        // The archive library gave up (out of memory, say): nothing more can be read into it.
        fail(Kind::Read, path, EIO, result);
    }
}

} // namespace vantrope
