#pragma once

#include "platform/ServiceAnnouncement.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrope {

struct Options;

// Announces this program on the network while it receives, under the name the options give
// (or the machine's), on the port it listens on. Without a daemon it stays silent: finding is
// a convenience, and sending by address works as before. Withdrawn on destruction.
class PresenceAnnouncer
{
public:
    explicit PresenceAnnouncer(AvahiLoop& loop);

    // Announces, announces anew (a new name or port), or withdraws, as options.announce and the
    // listener say; port 0 means not listening.
    void follow(const Options& options, std::uint16_t port);

    // The name announced, or to be once the daemon runs; empty while nothing is.
    const std::string& name() const { return name_; }

private:
    ServiceAnnouncement announcement_;
    std::string name_;
    std::uint16_t port_ = 0;
};

// The name this installation announces itself under: Name, else the machine's host name.
std::string announcedName(const Options& options);

} // namespace vantrope
