#pragma once

#include <cstddef>

namespace vantrope {

// Raises the soft limit on open descriptors to the hard limit. A server holds each waiting
// connection as a descriptor, and the usual soft limit of 1024 is below what it may hold.
// Returns the soft limit in force afterwards.
std::size_t raiseDescriptorLimit();

// The soft limit on open descriptors.
std::size_t descriptorLimit();

} // namespace vantrope
