#pragma once

#include "platform/Exceptions.h"
#include "platform/TTcpClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantrope {

// What one file's transfer came to. Only the raised failures (the port text, a path that
// cannot be opened, a name that cannot go on the wire) reach the window's user; the
// command-line tool reports the rest from here.
struct FileTransfer
{
    std::string name;              // bare name, UTF-8
    bool nameSent = false;         // the name connection was made
    bool contentConnected = false; // the content connection was made
    bool contentSent = false;      // ... and every byte went out
    long long bytes = 0;           // content bytes sent
    long long size = 0;            // size of the file when it was opened
    std::string sha256;            // of the bytes sent, when SenderOptions::sha256
};

struct SenderOptions
{
    std::size_t blockSize = 512;
    std::chrono::milliseconds pause{1000};
    bool sha256 = false;
    // Called once the content connection is made and after every block, with the bytes sent so
    // far (command-line progress).
    std::function<void(const FileTransfer& file)> progress;
};

// A bare name that cannot go on the wire: code page 932 cannot hold it, or receivers refuse it
// (a control character such as a line break, or one of \ / : * ? " < > |).
class NameNotRepresentableError : public Exception
{
public:
    using Exception::Exception;
};

// Sends files to the client's destination in the wire format: per file a name connection
// (bare name in code page 932 and CR LF), the pause, and a content connection with the bytes.
class Sender
{
public:
    explicit Sender(TTcpClient& client, SenderOptions options = {});

    // Reads the destination from the settings file and gives it to the client.
    void loadDestination();

    // One transfer. Raises before any connection when the path cannot be opened (EFOpenError),
    // so the peer is never left with a name whose content does not follow, and when the name
    // cannot go on the wire (NameNotRepresentableError); EConvertError comes from the port text.
    // When the name connection cannot be made, neither the pause nor a content connection
    // follows: a peer that starts listening in between would otherwise take the content for a
    // name.
    FileTransfer sendFile(const std::string& path);

    // A drop onto the window: loadDestination, then sendFile for each path in order. The first
    // raised failure stops the drop and leaves it; release runs however the drop ends; hide runs
    // only when nothing was raised.
    void sendDrop(const std::vector<std::string>& paths, const std::function<void()>& release,
                  const std::function<void()>& hide);

private:
    TTcpClient& client_;
    SenderOptions options_;
};

// The last component of a path: what follows its last "/".
std::string bareName(const std::string& path);

// "ファイル名 <name> はシフトJISで表せないため送れません"
std::string unrepresentableNameMessage(const std::string& name);
// "ファイル名 <name> は受信側で使えない文字を含むため送れません"
std::string refusedNameMessage(const std::string& name);

} // namespace vantrope
