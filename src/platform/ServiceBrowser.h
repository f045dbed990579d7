#pragma once

#include "platform/AvahiLoop.h"
#include "platform/FoundService.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>

struct AvahiServiceBrowser;
struct AvahiServiceResolver;
struct AvahiAddress;
struct AvahiStringList;

namespace vantrope {

// Looks for the services of one type while the daemon runs, and resolves each one found. A
// service seen on several interfaces and protocols is one service with all their addresses.
class ServiceBrowser : private AvahiLoop::User
{
public:
    struct Handlers
    {
        // A service was found, or what is known of it changed: reported whole (loop thread).
        std::function<void(const FoundService& service)> found;
        // A service is gone, withdrawn or with the daemon (loop thread).
        std::function<void(const std::string& name)> lost;
    };

    ServiceBrowser(AvahiLoop& loop, std::string type, Handlers handlers);
    ~ServiceBrowser() override;
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

private:
    friend struct BrowserHandlers;
    // One sighting of a service: on an interface, over a protocol.
    using Sighting = std::tuple<int, int, std::string>;
    struct Resolved
    {
        AvahiServiceResolver* resolver = nullptr;
        // Filled once resolved.
        bool resolved = false;
        std::string hostName;
        std::string address;
        std::uint16_t port = 0;
        std::map<std::string, std::string> txt;
        bool ownService = false;
    };

    void attach(AvahiClient* client) override;
    void detach() override;
    void browsed(int interface, int protocol, int event, const char* name, const char* domain);
    void resolvedOne(AvahiServiceResolver* resolver, int interface, int protocol, int event,
                     const char* name, const char* domain, const char* hostName,
                     const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                     int flags);
    void removeSighting(const Sighting& sighting);
    // Reports name as it now stands: found with what its resolved sightings say, or lost.
    void report(const std::string& name);

    AvahiLoop& loop_;
    std::string type_;
    Handlers handlers_;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::map<Sighting, Resolved> sightings_;
    // What was last reported per name, so that only changes are.
    std::map<std::string, FoundService> reported_;
};

} // namespace vantrope
