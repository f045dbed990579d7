#pragma once

#include "platform/ConnectionHandler.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace vantrope {

// Accepts the connections of a listening socket and serves them through a handler, from one
// event loop thread. Waiting connections are held as descriptors, and request lines are read in
// the loop, so neither costs a thread; only a connection that the handler serves on a thread of
// its own takes one, for as long as it is served. One address's connections are served one at a
// time, in the order accepted; different addresses independently. There is no pool to run dry:
// a slow peer holds its own thread and no other's, and as each address has at most one
// connection in service, the budget bounds the threads too.
//
// Past the budget the loop stops accepting, and the kernel's listen queue holds what comes
// next; nothing is closed for want of room.
class ConnectionLoop
{
public:
    struct Budget
    {
        int waitingPerAddress;
        int held; // waiting or in service, from all addresses
    };

    // Starts the loop thread; raises std::system_error when it cannot. The listening socket must
    // be non-blocking and outlive the loop.
    ConnectionLoop(int listening, ConnectionHandler& handler, Budget budget);
    // Stops: ends the reads of every connection in service (AcceptedConnection::Failure::Stopped),
    // closes the waiting ones with a reset and counts them to the handler, and joins every
    // thread.
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    struct Connection
    {
        UniqueFd fd;
        PeerAddress address;
        Clock::time_point acceptedAt;
        // While its request lines are read in the loop:
        std::unique_ptr<AcceptedConnection> client;
        std::unique_ptr<LineRequest> request;
        Clock::time_point deadline;
        // Its first bytes are looked at before its lines are read.
        bool sniffing = false;
    };
    struct Peer
    {
        std::deque<Connection> waiting;
        // One of its connections is in service, or about to take its turn.
        bool busy = false;
    };

    void run();
    void acceptWaiting(Clock::time_point now);
    void takeTurns();
    void startTurn(Connection connection);
    void readRequest(int fd);
    // Sniffs, then reads what lines have come; watched for more if the request is still open.
    void readOn(Connection connection);
    // What the connection's first bytes say, once they decide it.
    std::optional<ConnectionHandler::Opening> sniff(Connection& connection);
    // Tells the handler; false when it refused or took the connection, whose turn then ends.
    bool open(Connection& connection, ConnectionHandler::Opening opening);
    void finishRequest(Connection& connection);
    void startThread(Connection connection);
    void serveOnThread(std::uint64_t id, Connection* connection);
    void collectFinished();
    void endTurn(const PeerAddress& address);
    void updateAccepting(Clock::time_point now);
    int nextTimeout(Clock::time_point now) const;
    void shutDown();
    void watch(int fd, bool on, std::uint32_t events = 0);

    const int listening_;
    ConnectionHandler& handler_;
    const Budget budget_;
    UniqueFd epoll_;
    UniqueFd stopEvent_; // readable from the stop on; the reads of served connections watch it
    UniqueFd finishedEvent_;
    std::atomic<bool> stopping_ = false;

    // The loop thread's alone.
    std::map<PeerAddress, Peer> peers_;
    std::deque<PeerAddress> ready_;     // addresses whose next connection takes its turn
    std::map<int, Connection> reading_; // by descriptor
    std::set<std::pair<Clock::time_point, int>> deadlines_;
    std::deque<Connection> awaitingThread_;
    std::map<std::uint64_t, std::thread> threads_;
    std::uint64_t nextThread_ = 0;
    int held_ = 0;
    int fullPeers_ = 0; // addresses with budget_.waitingPerAddress waiting
    bool accepting_ = false;
    Clock::time_point resumeAcceptingAt_ = Clock::time_point::min();
    Clock::time_point retryThreadsAt_ = Clock::time_point::max();

    std::mutex finishedMutex_;
    std::vector<std::pair<std::uint64_t, PeerAddress>> finished_; // thread, address

    std::thread loop_; // last: it starts once everything above exists
};

} // namespace vantrope
