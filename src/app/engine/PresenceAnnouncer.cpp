/*
 * Turns the options and the listening port into one network announcement, and touches it only when
 * the name or the port differs from the last call.
 */
#include "app/engine/PresenceAnnouncer.h"

#include "config/Options.h"
#include "platform/HostName.h"

namespace vantrope {

std::string announcedName(const Options& options)
{
    if (!options.name.empty())
        return options.name;
    const std::string machine = machineDisplayName();
    return machine.empty() ? std::string("Vantrope") : machine;
}

PresenceAnnouncer::PresenceAnnouncer(AvahiLoop& loop) : announcement_(loop) {}

void PresenceAnnouncer::follow(const Options& options, std::uint16_t port)
{
    const std::string name = options.announce && port != 0 ? announcedName(options) : "";
    // While nothing is announced a changed port does not matter; under a kept name, a new port
    // announces again.
    if (name == name_ && (name.empty() || port == port_))
        return;
    name_ = name;
    port_ = port;
    if (name.empty())
        announcement_.withdraw();
    else
        announcement_.announce({name, port, {}});
}

} // namespace vantrope
