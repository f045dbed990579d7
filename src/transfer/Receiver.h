#pragma once

#include "TClientDataThread.h"

#include "platform/TCustomIpClient.h"
#include "platform/TFileStream.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrope {

struct ReceivedFile
{
    std::string name; // UTF-8, as stored
    std::string path; // save folder, "/", name
    long long bytes = 0;
    std::string sha256; // lower-case hex; empty unless ReceiverOptions::sha256
};

// What the receiver needs of the program around it. Every hook may be empty.
struct ReceiverHooks
{
    // The save folder, looked up at the start of every connection (handler thread).
    std::function<std::string()> saveFolder;
    // Shows the save folder once a file is complete (handler thread).
    std::function<void(const std::string& folder)> openFolder;
    // Runs a worker's step on the UI thread and waits for it (worker thread).
    UiStepRunner runOnUi;
    // A file was closed after its content connection (handler thread).
    std::function<void(const ReceivedFile& file)> fileReceived;
};

struct ReceiverOptions
{
    std::size_t bufferSize = 1000;
    bool sha256 = false;
    // What the name phase gathers at most (lines and their terminators). No file system takes
    // a name this long, so a longer one is refused without reading on.
    std::size_t maxNameBytes = 4096;
};

// The receiving side of the transfer protocol. Connections alternate between a name phase,
// which creates the announced file in the save folder, and a content phase, which fills and
// closes it. Handlers take their connections in the order they were accepted, and one lock
// keeps them apart: a handler holds it from its first look at FReceiving until it returns, so
// connections are served one after the other.
class Receiver
{
public:
    explicit Receiver(ReceiverHooks hooks, ReceiverOptions options = {});
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // The server's accept handler (handler thread). Raises when a name phase fails.
    void TcpServer1Accept(TCustomIpClient& client);

    // The list that workers started from now on hand their lines to (UI thread only).
    void setTarget(std::vector<std::string>* target);

    bool receiving() const;

private:
    void namePhase(TCustomIpClient& client, const std::string& folder);
    void contentPhase(TCustomIpClient& client, const std::string& folder);
    void reapWorkers();

    ReceiverHooks hooks_;
    ReceiverOptions options_;

    mutable std::mutex stateMutex_;
    bool FReceiving = false;
    std::unique_ptr<TFileStream> FRecvStream;
    std::string recvName_;
    std::string recvPath_;

    std::mutex workersMutex_;
    std::vector<std::unique_ptr<TClientDataThread>> workers_;
    std::vector<std::string>* FTarget = nullptr;
};

} // namespace vantrope
