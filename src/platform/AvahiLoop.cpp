#include "platform/AvahiLoop.h"

#include <algorithm>
#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <new>

namespace vantrope {

namespace {

// How long to wait before trying again when not even the system bus answers.
constexpr unsigned kRetrySeconds = 5;

// The loop's lock for the length of a scope, from outside the loop's thread.
class PollLock
{
public:
    explicit PollLock(AvahiThreadedPoll* poll) : poll_(poll) { avahi_threaded_poll_lock(poll_); }
    ~PollLock() { avahi_threaded_poll_unlock(poll_); }
    PollLock(const PollLock&) = delete;
    PollLock& operator=(const PollLock&) = delete;

private:
    AvahiThreadedPoll* poll_;
};

} // namespace

// The C handlers, with the signatures the library calls.
struct AvahiLoopHandlers
{
    static void clientState(AvahiClient* client, AvahiClientState state, void* self)
    {
        static_cast<AvahiLoop*>(self)->clientState(client, state);
    }

    static void retry(AvahiTimeout* timeout, void* self)
    {
        auto* loop = static_cast<AvahiLoop*>(self);
        // A timeout fires once; disarmed, it can be armed again by scheduleRetry().
        avahi_threaded_poll_get(loop->poll_)->timeout_update(timeout, nullptr);
        loop->connect();
    }
};

AvahiLoop::AvahiLoop(StatusHandler onStatus) : onStatus_(std::move(onStatus))
{
    poll_ = avahi_threaded_poll_new();
    if (!poll_)
        throw std::bad_alloc();
    connect();
    if (avahi_threaded_poll_start(poll_) < 0) {
        if (client_)
            avahi_client_free(client_);
        avahi_threaded_poll_free(poll_);
        throw std::bad_alloc();
    }
}

AvahiLoop::~AvahiLoop()
{
    // The thread first: no handler runs while the objects go.
    avahi_threaded_poll_stop(poll_);
    detachUsers();
    if (client_)
        avahi_client_free(client_);
    avahi_threaded_poll_free(poll_);
}

AvahiLoop::Status AvahiLoop::status() const
{
    std::lock_guard lock(statusMutex_);
    return status_;
}

void AvahiLoop::locked(const std::function<void()>& work) const
{
    PollLock lock(poll_);
    work();
}

void AvahiLoop::addUser(User& user)
{
    PollLock lock(poll_);
    users_.push_back(&user);
    if (running_)
        user.attach(client_);
}

void AvahiLoop::removeUser(User& user)
{
    PollLock lock(poll_);
    const auto at = std::find(users_.begin(), users_.end(), &user);
    if (at == users_.end())
        return;
    users_.erase(at);
    user.detach();
}

void AvahiLoop::connect()
{
    int error = 0;
    // The state handler may run inside avahi_client_new, before client_ is set.
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL,
                                           &AvahiLoopHandlers::clientState, this, &error);
    if (client && avahi_client_get_state(client) == AVAHI_CLIENT_FAILURE) {
        error = avahi_client_errno(client);
        avahi_client_free(client);
        client = nullptr;
    }
    client_ = client;
    if (!client_) {
        setStatus(false, avahi_strerror(error));
        scheduleRetry();
    }
}

void AvahiLoop::scheduleRetry()
{
    timeval when{};
    avahi_elapse_time(&when, kRetrySeconds * 1000, 0);
    const AvahiPoll* api = avahi_threaded_poll_get(poll_);
    if (retry_)
        api->timeout_update(retry_, &when);
    else
        retry_ = api->timeout_new(api, &when, &AvahiLoopHandlers::retry, this);
}

void AvahiLoop::clientState(AvahiClient* client, int state)
{
    switch (static_cast<AvahiClientState>(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        running_ = true;
        setStatus(true, "");
        for (User* user : users_)
            user->attach(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon is (re)naming this host: what was published goes until it runs again.
        for (User* user : users_)
            user->hostNameChanged();
        break;
    case AVAHI_CLIENT_CONNECTING:
        detachUsers();
        setStatus(false, "the Avahi daemon is not running");
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_client_errno(client);
        detachUsers();
        setStatus(false, error == AVAHI_ERR_DISCONNECTED ? "the Avahi daemon is not running"
                                                         : avahi_strerror(error));
        // Still inside avahi_client_new: connect() frees it.
        if (client != client_)
            break;
        // A daemon that went away: wait for the next one with a new client.
        avahi_client_free(client);
        client_ = nullptr;
        connect();
        break;
    }
    }
}

void AvahiLoop::detachUsers()
{
    if (!running_)
        return;
    running_ = false;
    for (User* user : users_)
        user->detach();
}

void AvahiLoop::setStatus(bool available, const std::string& reason)
{
    Status now{available, reason};
    {
        std::lock_guard lock(statusMutex_);
        if (status_.available == now.available && status_.reason == now.reason)
            return;
        status_ = now;
    }
    if (onStatus_)
        onStatus_(now);
}

} // namespace vantrope
