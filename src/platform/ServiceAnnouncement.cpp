/*
 * Keeps the daemon's entry group in step with service_, the service wanted. announce and withdraw
 * change it under the loop's lock and call publish; attach calls publish again, so a service
 * announced while there was no client goes out once one arrives. The daemon answers through
 * groupState, which marks the name as established, moves to another name on a collision or gives
 * up on a failure.
 */
#include "platform/ServiceAnnouncement.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace vantrope {

namespace {

constexpr std::size_t kMaxLabelBytes = 63;

// A TXT record's entries, freed with the list.
class TxtList
{
public:
    explicit TxtList(const std::map<std::string, std::string>& txt)
    {
        // Each add returns the new head of the list, which the next add and the final free need. A
        // caller's own txtvers is passed over, so that the key appears once.
        list_ = avahi_string_list_add_pair(nullptr, kTxtVersionKey, "1");
        for (const auto& [key, value] : txt)
            if (key != kTxtVersionKey)
                list_ = avahi_string_list_add_pair(list_, key.c_str(), value.c_str());
    }
    ~TxtList() { avahi_string_list_free(list_); }
    TxtList(const TxtList&) = delete;
    TxtList& operator=(const TxtList&) = delete;

    AvahiStringList* get() const { return list_; }

private:
    AvahiStringList* list_ = nullptr;
};

} // namespace

struct AnnouncementHandlers
{
    static void groupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self)
    {
        static_cast<ServiceAnnouncement*>(self)->groupState(group, state);
    }
};

std::string serviceInstanceName(const std::string& name)
{
    if (name.size() <= kMaxLabelBytes)
        return name;
    // name[63] is the first byte cut off. With 62 ASCII bytes and then a two-byte character, it is
    // a continuation byte, so the cut moves back to 62.
    std::size_t end = kMaxLabelBytes;
    // Back to the first byte of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

ServiceAnnouncement::ServiceAnnouncement(AvahiLoop& loop, Handlers handlers)
    : loop_(loop), handlers_(std::move(handlers))
{
    loop_.addUser(*this);
}

ServiceAnnouncement::~ServiceAnnouncement()
{
    loop_.removeUser(*this);
}

void ServiceAnnouncement::announce(Service service)
{
    loop_.locked([&] {
        service.name = serviceInstanceName(service.name);
        // Starts again from the requested name, dropping an alternative taken for an earlier
        // announcement.
        name_ = service.name;
        service_ = std::move(service);
        publish();
    });
}

void ServiceAnnouncement::withdraw()
{
    loop_.locked([&] {
        service_.reset();
        publish();
    });
}

std::string ServiceAnnouncement::nameInUse() const
{
    std::string name;
    // Read under the loop's lock, as groupState changes both on the loop thread.
    loop_.locked([&] { name = established_ ? name_ : std::string(); });
    return name;
}

void ServiceAnnouncement::attach(AvahiClient* client)
{
    client_ = client;
    publish();
}

void ServiceAnnouncement::detach()
{
    if (group_)
        avahi_entry_group_free(group_);
    // service_ and name_ stay, so the next attach announces again, under the alternative name if
    // one was taken.
    group_ = nullptr;
    client_ = nullptr;
    established_ = false;
}

void ServiceAnnouncement::hostNameChanged()
{
    if (group_)
        avahi_entry_group_reset(group_);
    established_ = false;
}

// Makes the daemon's records what service_ says: none, or the one service under name_.
void ServiceAnnouncement::publish()
{
    established_ = false;
    if (!client_)
        return;
    // The group is emptied and used again; with no service wanted, the empty group is the
    // withdrawal.
    if (group_)
        avahi_entry_group_reset(group_);
    if (!service_)
        return;
    if (!group_)
        group_ = avahi_entry_group_new(client_, &AnnouncementHandlers::groupState, this);
    if (!group_)
        return fail(avahi_strerror(avahi_client_errno(client_)));
    const TxtList txt(service_->txt);
    int error = avahi_entry_group_add_service_strlst(
        group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name_.c_str(),
        kServiceType, nullptr, nullptr, service_->port, txt.get());
    // A collision can show up here at once or later in groupState. Both lead to
    // takeAlternativeName, which calls publish again with the next name.
    if (error == AVAHI_ERR_COLLISION)
        return takeAlternativeName();
    // A successful commit only starts the registration; established_ waits for groupState.
    if (error >= 0)
        error = avahi_entry_group_commit(group_);
    if (error < 0)
        fail(avahi_strerror(error));
}

void ServiceAnnouncement::takeAlternativeName()
{
    // "Office" gives "Office #2", and that gives "Office #3". The string is allocated by Avahi and
    // goes back through avahi_free.
    char* alternative = avahi_alternative_service_name(name_.c_str());
    name_ = alternative;
    avahi_free(alternative);
    publish();
}

void ServiceAnnouncement::fail(const std::string& reason)
{
    // With service_ gone, a later attach publishes nothing.
    service_.reset();
    if (group_)
        avahi_entry_group_reset(group_);
    if (handlers_.failed)
        handlers_.failed(reason);
}

void ServiceAnnouncement::groupState(AvahiEntryGroup*, int state)
{
    switch (static_cast<AvahiEntryGroupState>(state)) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        established_ = true;
        if (handlers_.announced)
            handlers_.announced(name_);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host announces this name: take the daemon's next one.
        takeAlternativeName();
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        fail(avahi_strerror(avahi_client_errno(client_)));
        break;
    default:
        break;
    }
}

} // namespace vantrope
