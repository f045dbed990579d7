/*
 * Turns the daemon's browse and resolve events into one report for each service name. A name can
 * be seen over several interfaces and protocols, and each such sighting has its own entry and
 * resolver in sightings_. When a sighting is resolved or removed, report merges what is left for
 * that name and compares it with reported_, so the handlers hear of changes, not of every event.
 * detach drops all of it and reports the known services as lost.
 */
#include "platform/ServiceBrowser.h"

#include <algorithm>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <net/if.h>
#include <set>

namespace vantrope {

namespace {

std::map<std::string, std::string> txtEntries(AvahiStringList* list)
{
    std::map<std::string, std::string> entries;
    for (; list; list = avahi_string_list_get_next(list)) {
        char* key = nullptr;
        char* value = nullptr;
        // Avahi allocates key and value, hence the two frees. A key without a value comes with
        // null and is stored as empty text; of a repeated key, emplace keeps the first entry.
        if (avahi_string_list_get_pair(list, &key, &value, nullptr) < 0)
            continue;
        entries.emplace(key, value ? value : "");
        avahi_free(key);
        avahi_free(value);
    }
    return entries;
}

bool isLinkLocal(const AvahiAddress& address)
{
    // Tests for fe80::/10, where the top two bits of the second byte are 10: febf matches, fec0
    // does not.
    return address.proto == AVAHI_PROTO_INET6 && address.data.ipv6.address[0] == 0xfe &&
           (address.data.ipv6.address[1] & 0xc0) == 0x80;
}

// The address as text; a link-local IPv6 address with the interface it is reached through.
std::string addressText(const AvahiAddress& address, int interface)
{
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    std::string result = text;
    char name[IF_NAMESIZE] = {};
    // A link-local address means something only on its own link, so fe80::1 seen on eth0 becomes
    // fe80::1%eth0. If the index has no name, the bare address is returned.
    if (isLinkLocal(address) && interface > 0 &&
        ::if_indextoname(static_cast<unsigned>(interface), name))
        result += std::string("%") + name;
    return result;
}

} // namespace

struct BrowserHandlers
{
    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                        AvahiLookupResultFlags, void* self)
    {
        static_cast<ServiceBrowser*>(self)->browsed(interface, protocol, event, name, domain);
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface,
                         AvahiProtocol protocol, AvahiResolverEvent event, const char* name,
                         const char*, const char* domain, const char* hostName,
                         const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                         AvahiLookupResultFlags flags, void* self)
    {
        static_cast<ServiceBrowser*>(self)->resolvedOne(resolver, interface, protocol, event, name,
                                                        domain, hostName, address, port, txt,
                                                        flags);
    }
};

ServiceBrowser::ServiceBrowser(AvahiLoop& loop, std::string type, Handlers handlers)
    : loop_(loop), type_(std::move(type)), handlers_(std::move(handlers))
{
    loop_.addUser(*this);
}

ServiceBrowser::~ServiceBrowser()
{
    loop_.removeUser(*this);
}

void ServiceBrowser::attach(AvahiClient* client)
{
    // A browser already running is kept; a second would overwrite the only pointer to it.
    if (browser_)
        return;
    client_ = client;
    browser_ =
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                  nullptr, AvahiLookupFlags(0), &BrowserHandlers::browsed, this);
}

void ServiceBrowser::detach()
{
    // The resolvers carry this object as their callback argument, so they are freed before the
    // entries that hold them go.
    for (auto& [sighting, resolved] : sightings_)
        if (resolved.resolver)
            avahi_service_resolver_free(resolved.resolver);
    sightings_.clear();
    if (browser_)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
    client_ = nullptr;
    // Whatever the daemon told is no longer known.
    const auto reported = std::move(reported_);
    // A moved-from map has no promised content, so it is emptied outright. The handlers then run
    // over the local copy, with this object already reset.
    reported_.clear();
    if (handlers_.lost)
        for (const auto& [name, service] : reported)
            handlers_.lost(name);
}

void ServiceBrowser::browsed(int interface, int protocol, int event, const char* name,
                             const char* domain)
{
    if (event == AVAHI_BROWSER_NEW) {
        const Sighting sighting{interface, protocol, name};
        // A repeated event must not start a second resolver, which would overwrite the pointer to
        // the first.
        if (sightings_.count(sighting))
            return;
        // The address of the protocol it was seen over, so that each family gets its own.
        AvahiServiceResolver* resolver = avahi_service_resolver_new(
            client_, interface, protocol, name, type_.c_str(), domain, protocol,
            AvahiLookupFlags(0), &BrowserHandlers::resolved, this);
        // Nothing is reported yet, as there is no address until resolvedOne fills the entry.
        if (resolver)
            sightings_[sighting].resolver = resolver;
    } else if (event == AVAHI_BROWSER_REMOVE) {
        removeSighting({interface, protocol, name});
        // The name may still be seen elsewhere; then report works from the remaining sightings and
        // does not call it lost.
        report(name);
    }
}

void ServiceBrowser::resolvedOne(AvahiServiceResolver* resolver, int interface, int protocol,
                                 int event, const char* name, const char*, const char* hostName,
                                 const AvahiAddress* address, std::uint16_t port,
                                 AvahiStringList* txt, int flags)
{
    const Sighting sighting{interface, protocol, name};
    const auto at = sightings_.find(sighting);
    // An answer counts only if it comes from the resolver this entry holds.
    if (at == sightings_.end() || at->second.resolver != resolver)
        return;
    if (event != AVAHI_RESOLVER_FOUND || !address) {
        // Not resolvable now: the sighting goes, and the browser tells when it is back.
        removeSighting(sighting);
        report(name);
        return;
    }
    // The resolver stays in place after an answer, so a later one overwrites these fields and is
    // reported if it changes the result.
    Resolved& resolved = at->second;
    resolved.resolved = true;
    resolved.hostName = hostName ? hostName : "";
    resolved.address = addressText(*address, interface);
    resolved.port = port;
    resolved.txt = txtEntries(txt);
    resolved.ownService = (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) != 0;
    report(name);
}

void ServiceBrowser::removeSighting(const Sighting& sighting)
{
    const auto at = sightings_.find(sighting);
    if (at == sightings_.end())
        return;
    // Freed before the erase, which drops the entry's pointer to it.
    if (at->second.resolver)
        avahi_service_resolver_free(at->second.resolver);
    sightings_.erase(at);
}

// Builds the service anew from the resolved sightings of the name and compares it with the last
// report: none now but one before means lost, a new or different one means found, and an equal one
// is passed over in silence.
void ServiceBrowser::report(const std::string& name)
{
    FoundService service;
    service.name = name;
    // The set sorts and drops repeats, so an address seen twice is listed once and the order of
    // sightings does not make two reports differ.
    std::set<std::string> addresses;
    bool any = false;
    for (const auto& [sighting, resolved] : sightings_) {
        if (std::get<2>(sighting) != name || !resolved.resolved)
            continue;
        // The first sighting names host, port and TXT; the others add their addresses.
        if (!any) {
            service.hostName = resolved.hostName;
            service.port = resolved.port;
            service.txt = resolved.txt;
        }
        // One sighting marked as our own marks the whole service.
        service.ownService = service.ownService || resolved.ownService;
        addresses.insert(resolved.address);
        any = true;
    }
    service.addresses.assign(addresses.begin(), addresses.end());
    const auto before = reported_.find(name);
    if (!any) {
        if (before == reported_.end())
            return;
        reported_.erase(before);
        if (handlers_.lost)
            handlers_.lost(name);
        return;
    }
    if (before != reported_.end() && before->second == service)
        return;
    // found also stands for a change: a new port brings a second found for the same name, with no
    // lost between.
    reported_[name] = service;
    if (handlers_.found)
        handlers_.found(service);
}

} // namespace vantrope
