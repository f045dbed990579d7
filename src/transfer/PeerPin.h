#pragma once

#include "transfer/PairedPeer.h"

#include <string>
#include <vector>

namespace vantrope {

// The pin of the paired peer last seen at the peer's host or at one of the addresses it
// announces; null when none was. Compares text only: a list is shown without waiting on the
// name service.
const PairedPeer* pinOf(const std::string& host, const std::vector<std::string>& addresses,
                        const std::vector<PairedPeer>& pins);

} // namespace vantrope
