#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrope {

// Host text to IPv4 address (network byte order): empty gives 0.0.0.0; a text that starts with
// a decimal digit is read numerically (inet_aton forms) and never reaches the resolver; anything
// else is resolved for IPv4 and its first address used. nullopt: no usable address.
std::optional<std::uint32_t> resolveHost(const std::string& host);

// Port text to port number: empty gives 0; a known service name (any protocol) gives its port;
// otherwise strToInt, which must lie in 0..65535. Raises InvalidNumberError when none of these
// applies: NotAnInteger for a text that is no number, PortOutOfRange for a number outside the
// range.
std::uint16_t resolvePort(const std::string& port);

// Raises resolvePort's range error for a number outside 0..65535 and lets every other text
// pass: texts that are no number are refused only where the port is used.
void checkPortRange(const std::string& port);

// An IPv4 address (network byte order) in dotted form.
std::string ipv4Text(std::uint32_t address);

} // namespace vantrope
