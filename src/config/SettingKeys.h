#pragma once

#include <cstdint>

namespace vantrope {

// One key of the settings file, as a flag: what a save writes and what a change names.
enum class SettingKey : std::uint32_t {
    RemoteHost = 1u << 0,
    RemotePort = 1u << 1,
    LocalPort = 1u << 2,
    LocalDir = 1u << 3,
    AllowFrom = 1u << 4,
    Collision = 1u << 5,
    ReserveMiB = 1u << 6,
    OpenFolder = 1u << 7,
    Autostart = 1u << 8,
    History = 1u << 9,
    Language = 1u << 10,
    PlainFromPaired = 1u << 11,
    RequirePairing = 1u << 12,
    Name = 1u << 13,
    Announce = 1u << 14,
    // The whole of section Peers, the saved peers.
    Peers = 1u << 15,
};

// A set of keys.
class SettingKeys
{
public:
    constexpr SettingKeys() = default;
    constexpr SettingKeys(SettingKey key) : bits_(static_cast<std::uint32_t>(key)) {}

    constexpr bool has(SettingKey key) const
    {
        return (bits_ & static_cast<std::uint32_t>(key)) != 0;
    }
    // Whether any key of keys is in the set.
    constexpr bool hasAny(SettingKeys keys) const { return (bits_ & keys.bits_) != 0; }
    constexpr bool empty() const { return bits_ == 0; }

    constexpr SettingKeys operator|(SettingKeys other) const
    {
        return fromBits(bits_ | other.bits_);
    }
    constexpr SettingKeys& operator|=(SettingKeys other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    constexpr bool operator==(const SettingKeys&) const = default;

private:
    static constexpr SettingKeys fromBits(std::uint32_t bits)
    {
        SettingKeys keys;
        keys.bits_ = bits;
        return keys;
    }

    std::uint32_t bits_ = 0;
};

constexpr SettingKeys operator|(SettingKey a, SettingKey b)
{
    return SettingKeys(a) | SettingKeys(b);
}

// Section TCPINF, which the settings dialog writes whole.
inline constexpr SettingKeys kConnectionKeys =
    SettingKey::RemoteHost | SettingKey::RemotePort | SettingKey::LocalPort | SettingKey::LocalDir;
// The keys of section Options that the receiving options dialog writes; History and Language
// it leaves as the user wrote them.
inline constexpr SettingKeys kReceiveOptionKeys = SettingKey::AllowFrom | SettingKey::Collision |
                                                  SettingKey::ReserveMiB | SettingKey::OpenFolder |
                                                  SettingKey::Autostart;
// What follows the receiver: who may send, a name that exists, the reserve, the history, the
// plaintext rules beside the paired peers.
inline constexpr SettingKeys kReceivingKeys = SettingKey::AllowFrom | SettingKey::Collision |
                                              SettingKey::ReserveMiB | SettingKey::OpenFolder |
                                              SettingKey::History | SettingKey::PlainFromPaired |
                                              SettingKey::RequirePairing;

} // namespace vantrope
