#pragma once

#include "platform/AvahiLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

struct AvahiEntryGroup;

namespace vantrope {

// The DNS-SD type under which installations announce their listening port and look for others.
inline constexpr const char* kServiceType = "_vantrope._tcp";
// The TXT entry every announcement carries; callers add their own beside it.
inline constexpr const char* kTxtVersionKey = "txtvers";

// One service this installation announces through the daemon, while the daemon runs and is
// re-announced when it comes back. A name another host already uses gives way to the daemon's
// alternative ("NAME #2"); the name really in use is reported. Withdrawn on destruction.
class ServiceAnnouncement : private AvahiLoop::User
{
public:
    struct Service
    {
        // The display name; longer than a DNS label allows, it is cut at a character.
        std::string name;
        std::uint16_t port = 0;
        // Added to txtvers=1; keep them small.
        std::map<std::string, std::string> txt;
    };
    struct Handlers
    {
        // The name under which the service is now announced (loop thread).
        std::function<void(const std::string& name)> announced;
        // The daemon refused it; it stays unannounced until announce() is called again (loop
        // thread).
        std::function<void(const std::string& reason)> failed;
    };

    ServiceAnnouncement(AvahiLoop& loop, Handlers handlers = {});
    ~ServiceAnnouncement() override;
    ServiceAnnouncement(const ServiceAnnouncement&) = delete;
    ServiceAnnouncement& operator=(const ServiceAnnouncement&) = delete;

    // Announces service, in place of what was announced before (a new port, a new name). Not
    // from a handler.
    void announce(Service service);
    // Withdraws the service. Not from a handler.
    void withdraw();

    // The name in use while announced; empty otherwise.
    std::string nameInUse() const;

private:
    friend struct AnnouncementHandlers;
    void attach(AvahiClient* client) override;
    void detach() override;
    void hostNameChanged() override;
    void groupState(AvahiEntryGroup* group, int state);
    void publish();
    void takeAlternativeName();
    void fail(const std::string& reason);

    AvahiLoop& loop_;
    Handlers handlers_;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    std::optional<Service> service_;
    // The name tried or in use: the service's name or the daemon's alternative to it.
    std::string name_;
    bool established_ = false;
};

// name cut to the 63 bytes of a DNS label without splitting a UTF-8 character.
std::string serviceInstanceName(const std::string& name);

} // namespace vantrope
