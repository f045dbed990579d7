#pragma once

#include "platform/Exceptions.h"
#include "platform/MachineLock.h"
#include "platform/TcpClient.h"
#include "transfer/FolderTree.h"
#include "transfer/WireName.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

class FolderZip;
class LockedFile;
class Sha256;

// What one file's transfer came to.
struct FileTransfer
{
    std::string name;                // bare name as it went out (see WireName::text)
    bool nameSent = false;           // the name connection was made
    bool receiverClosedName = false; // ... and the receiver closed it within the pause
    bool waitedForLock = false;      // another transfer from this machine went first
    // The transfer went without its turn: the one ahead of it showed no progress for this long
    // (SenderOptions::turnStallLimit). Zero when it had its turn, and for the later files of a
    // Sender that gave up on a turn before.
    std::chrono::milliseconds gaveUpWaitingAfter{0};
    bool contentConnected = false; // the content connection was made
    bool contentSent = false;      // ... and every byte went out
    long long bytes = 0;           // content bytes sent
    long long size = 0;            // size of the file when it was opened
    std::string sha256;            // of the bytes sent, when SenderOptions::sha256
    // A folder goes as "FOLDER.zip". While it goes and when it fails, size and bytes count the
    // bytes of its files; once it went out whole, both are the bytes of the archive, as they
    // went on the wire and as the receiver stores them.
    bool folder = false;               // went as a zip archive of a folder
    std::vector<SkippedEntry> skipped; // what was left out of the folder's archive
    long long files = 0;               // the files in the folder's archive, once it went out
};

struct SenderOptions
{
    // The bytes on the wire do not depend on it; larger blocks take fewer system calls.
    std::size_t blockSize = 64 * 1024;
    // The longest wait for the receiver to close the name connection before the content
    // connection opens.
    std::chrono::milliseconds pause{1000};
    std::chrono::milliseconds connectTimeout{10000};
    // How long a send may go without any progress.
    std::chrono::milliseconds stallTimeout{30000};
    bool sha256 = false;
    // Called once the content connection is made and after every block, with the bytes sent so
    // far.
    std::function<void(const FileTransfer& file)> progress;
    // Set from another thread to cut the transfer off; null for none.
    const std::atomic<bool>* cancel = nullptr;
    // Called with true when the transfer has to wait for another one from this machine, and
    // with false once it may go.
    std::function<void(bool waiting)> waiting;
    // How long a transfer waits for its turn while the one ahead of it shows no progress. Any
    // user of the machine can hold the turn; past this the transfer goes without it. Negative:
    // for as long as it takes.
    std::chrono::milliseconds turnStallLimit{60000};
    // Called when a transfer goes without its turn (see FileTransfer::gaveUpWaitingAfter).
    std::function<void(std::chrono::milliseconds waited)> gaveUpWaiting = {};
    // A folder goes as a zip archive of itself; without, it is refused as any path that is not a
    // regular file.
    bool zipFolders = true;
};

// A bare name that cannot go on the wire: code page 932 cannot hold it, or receivers refuse it
// (a control character such as a line break, or one of \ / : * ? " < > |).
class NameNotRepresentableError : public Exception
{
public:
    enum class Problem { NotInCodePage, RefusedByReceivers };

    NameNotRepresentableError(Problem problem, std::string name);

    Problem problem() const { return problem_; }
    const std::string& name() const { return name_; }

private:
    Problem problem_;
    std::string name_;
};

// A transfer that did not go out whole: what failed, the errno, and how far it came. The words
// for the user are the program's: each front end says it in its own.
class SendError : public Exception
{
public:
    enum class Kind {
        NameConnect,    // the name connection could not be made (nothing sent)
        ContentConnect, // the content connection could not be made after the name went out
        NameSend,       // the name line did not go out
        ContentSend,    // the content connection broke or made no progress
        Read,           // the file could not be read
        Cancelled,      // cut off on request
        NotStored,      // all went out, and the receiver reset the connection: not stored
        NameRefused,    // the receiver reset the name connection: not stored, no content sent
        Changed,        // the file changed while it was sent; the content connection was reset
    };

    SendError(Kind kind, std::string path, std::string destination, int error,
              FileTransfer transfer);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // "host:port" as the settings or the command line gave them.
    const std::string& destination() const { return destination_; }
    // errno: ETIMEDOUT when no progress was made, EDESTADDRREQ for a host that gives no
    // address.
    int error() const { return error_; }
    const FileTransfer& transfer() const { return transfer_; }

private:
    Kind kind_;
    std::string path_;
    std::string destination_;
    int error_;
    FileTransfer transfer_;
};

// Sends files to the client's destination in the wire format: per file a name connection
// (bare name in code page 932 and CR LF), a wait for the receiver to be done with the name, and
// a content connection with the bytes. Every sender of the machine takes turns, one file
// transfer at a time whatever its destination, so the connections of two senders never
// interleave at a receiver, which could not tell them apart: a receiver pairs them by the
// address they come from, and two of its addresses may be one machine. Once a Sender has given
// up waiting for a turn that did not move, its later files take the turn only when it is free.
class Sender
{
public:
    explicit Sender(TcpClient& client, SenderOptions options = {});

    // One transfer. Raises before any connection when the path cannot be opened (FileOpenError),
    // so the peer is never left with a name whose content does not follow, and when the name
    // cannot go on the wire (NameNotRepresentableError); InvalidNumberError comes from the port
    // text. Every other failure raises SendError; a content connection that stops before the end
    // of the file, or carries bytes of a file that changed meanwhile, is reset, so that the
    // receiver can tell the fragment from a whole file. The name goes as wireName() makes it. A
    // folder is sent as a zip archive built while it goes out (see SenderOptions::zipFolders); a
    // file in it that changes while it is read ends the transfer as Changed.
    FileTransfer sendFile(const std::string& path, Unsendable unsendable = Unsendable::Refuse);

private:
    // The name that goes out, checked before any connection; folder is set for a folder that
    // goes as an archive.
    WireName checkedName(const std::string& path, Unsendable unsendable,
                         std::optional<FolderZip>& folder, FileTransfer& result);
    // The name connection, until the receiver has taken the name.
    void sendName(const std::string& path, const WireName& wire, FileTransfer& result);
    // The file's first size bytes into the open content connection.
    void sendPlainFile(LockedFile& stream, long long size, const std::string& path, Sha256* hash,
                       FileTransfer& result);
    // The folder's archive into the open content connection.
    void sendArchive(FolderZip& folder, const std::string& path, Sha256* hash,
                     FileTransfer& result);
    // Waits for this machine's turn to send; none when the destination gives no address or the
    // turn cannot be had, or the wait gave up.
    void takeTurn(std::optional<MachineLock>& turn, const std::string& path, FileTransfer& result);
    // Shows the holder's progress to those waiting for the turn, and reports it.
    void progressed(const FileTransfer& result);
    void moved();
    [[noreturn]] void fail(SendError::Kind kind, const std::string& path, int error,
                           const FileTransfer& transfer);

    TcpClient& client_;
    SenderOptions options_;
    bool gaveUpWaiting_ = false;
    MachineLock* turn_ = nullptr; // held while a file goes out
};

// The last component of a path: what follows its last "/".
std::string bareName(const std::string& path);

} // namespace vantrope
