/*
 * Returns the first match in list order, as a pointer into the caller's pins: it is good only
 * while that vector stays unchanged.
 */
#include "transfer/PeerPin.h"

#include <algorithm>

namespace vantrope {

const PairedPeer* pinOf(const std::string& host, const std::vector<std::string>& addresses,
                        const std::vector<PairedPeer>& pins)
{
    for (const PairedPeer& pin : pins)
        if (!pin.address.empty() &&
            (pin.address == host ||
             std::find(addresses.begin(), addresses.end(), pin.address) != addresses.end()))
            return &pin;
    return nullptr;
}

} // namespace vantrope
