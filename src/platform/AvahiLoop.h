#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct AvahiClient;
struct AvahiThreadedPoll;
struct AvahiTimeout;

namespace vantrope {

// The connection to the system's mDNS/DNS-SD daemon (Avahi) and the thread that serves it. A
// missing daemon is a state, not a failure: the connection waits for one to appear, and one that
// goes away is waited for again, so a daemon started later is picked up. Without even a system
// bus it tries again every few seconds.
//
// Every handler, here and in the announcements and browsers that use this loop, runs on the
// loop's own thread, with the loop locked: a handler must not call back into the loop or its
// users (that would wait for itself); it may hand work to another thread.
class AvahiLoop
{
public:
    struct Status
    {
        bool available = false;
        // Why finding and announcing cannot work now, when !available.
        std::string reason;
    };
    using StatusHandler = std::function<void(const Status&)>;

    // Something built on the client: attached while the daemon runs, detached when it goes.
    class User
    {
    public:
        virtual ~User() = default;
        // The client runs: make the daemon's objects.
        virtual void attach(AvahiClient* client) = 0;
        // The client is no longer usable: free the daemon's objects and forget them.
        virtual void detach() = 0;
        // The daemon renamed this host: published records must be made again.
        virtual void hostNameChanged() {}
    };

    explicit AvahiLoop(StatusHandler onStatus = {});
    ~AvahiLoop();
    AvahiLoop(const AvahiLoop&) = delete;
    AvahiLoop& operator=(const AvahiLoop&) = delete;

    Status status() const;

    // From any thread but the loop's: runs work with the loop locked, so that work may use the
    // daemon's objects.
    void locked(const std::function<void()>& work) const;

    // Adds or removes a user, attaching it at once while the daemon runs (locks the loop).
    void addUser(User& user);
    void removeUser(User& user);

private:
    friend struct AvahiLoopHandlers;
    void clientState(AvahiClient* client, int state);
    void connect();
    void scheduleRetry();
    void setStatus(bool available, const std::string& reason);
    void detachUsers();

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiTimeout* retry_ = nullptr;
    bool running_ = false;
    std::vector<User*> users_;
    StatusHandler onStatus_;
    mutable std::mutex statusMutex_;
    Status status_;
};

} // namespace vantrope
