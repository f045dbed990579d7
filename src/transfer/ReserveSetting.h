#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrope {

// The disk reserve as the settings file and the command line write it: a whole number of MiB,
// 0 for no reserve; nullopt for a text that is not one. Where no value is given the receiver
// keeps its default (DiskReserve's nullopt).
std::optional<std::uint64_t> readReserveMiB(const std::string& text);

inline constexpr const char* kReserveAllowed =
    "a whole number of MiB from 0 (no reserve) to 1073741824";

} // namespace vantrope
