#pragma once

#include "transfer/LinkFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// The control frames' payloads. Every parse checks each field's presence, type and range and
// returns nullopt for anything else; fields it does not know are ignored, so that a later
// version may add some. Texts are UTF-8; hashes are lower-case hex SHA-256.

inline constexpr int kLinkVersion = 1;

struct HelloMessage
{
    int version = kLinkVersion;
    std::vector<std::string> capabilities;
    // The sender's own name, at pairing: what the other side stores it as. Empty: not told.
    std::string name{};
};

// What a side of ours tells in its HELLO: "resume", "folders", and "offers-ahead" (a receiver
// takes the next OFFERs while earlier files' content is still to come, and answers each in the
// order offered; a sender that hears it may offer files before the last one's content went).
std::vector<std::string> linkCapabilities();
inline constexpr const char* kOffersAhead = "offers-ahead";
bool hasCapability(const HelloMessage& hello, const std::string& capability);

// One file. dir is the relative folder it goes in ("Photos/2024"), empty for a file of its
// own; name is its own name, exact.
struct OfferMessage
{
    std::uint64_t id = 0;
    std::string name;
    std::string dir;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds since the epoch
};

// offset > 0: a kept part of offset bytes, whose hash is partSha256, may be resumed.
struct AcceptMessage
{
    std::uint64_t id = 0;
    std::string storedAs;
    std::uint64_t offset = 0;
    std::string partSha256;
};

struct RefuseMessage
{
    std::uint64_t id = 0;
    std::string code;
    std::string reason;
};

// The sender's answer to an ACCEPT with an offset: the offset its DATA starts from, that
// offset when its first bytes match the part, 0 when the part is to start over.
struct ResumeMessage
{
    std::uint64_t id = 0;
    std::uint64_t offset = 0;
};

struct EndMessage
{
    std::uint64_t id = 0;
    std::uint64_t bytes = 0;
    std::string sha256;
};

struct ResultMessage
{
    std::uint64_t id = 0;
    bool stored = false;
    std::string storedAs; // stored: the name in its folder
    std::string sha256;   // stored: of what was stored
    std::string code;     // failed: why, as a word
    std::string reason;   // failed: why, in English
};

// Pairing: a commitment, a nonce, or a nonce revealed, each as hex.
struct PairValueMessage
{
    std::string value;
};

Frame encode(const HelloMessage& message);
Frame encode(const OfferMessage& message);
Frame encode(const AcceptMessage& message);
Frame encode(const RefuseMessage& message);
Frame encode(const ResumeMessage& message);
Frame encode(const EndMessage& message);
Frame encode(const ResultMessage& message);
Frame encode(FrameType pairType, const PairValueMessage& message);
// A frame's bytes on the wire.
std::string wireBytes(const Frame& frame);

std::optional<HelloMessage> parseHello(const Frame& frame);
std::optional<OfferMessage> parseOffer(const Frame& frame);
std::optional<AcceptMessage> parseAccept(const Frame& frame);
std::optional<RefuseMessage> parseRefuse(const Frame& frame);
std::optional<ResumeMessage> parseResume(const Frame& frame);
std::optional<EndMessage> parseEnd(const Frame& frame);
std::optional<ResultMessage> parseResult(const Frame& frame);
std::optional<PairValueMessage> parsePairValue(const Frame& frame);

// Whether text is a lower-case hex SHA-256 (64 digits).
bool isSha256Hex(const std::string& text);

} // namespace vantrope
