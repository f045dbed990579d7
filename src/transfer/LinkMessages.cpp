/*
 * Turns the control messages of a link into frames that carry one compact JSON object, and
 * received frames back into messages. Each encode builds an object and hands it to frameOf; each
 * parse passes objectOf, which checks frame type, size and JSON shape, and then takes the fields
 * out with the typed getters. A parse returns a complete message or nullopt, so a half-filled one
 * does not reach the caller. Nothing here keeps state or touches a connection: what a nullopt
 * means for the link is the caller's decision.
 */
#include "transfer/LinkMessages.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace vantrope {

namespace {

using Json = nlohmann::json;

Frame frameOf(FrameType type, const Json& object)
{
    // A text that is no UTF-8 goes with U+FFFD in its place rather than raising; names are
    // checked to be UTF-8 before they are offered.
    return {type, object.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// The frame's payload as a JSON object, nullopt for anything else.
std::optional<Json> objectOf(const Frame& frame, FrameType type)
{
    // Checked before parsing, so that a frame of another type or an oversized payload costs no
    // JSON work.
    if (frame.type != type || frame.payload.size() > kMaxControlPayload)
        return std::nullopt;
    // The last argument turns exceptions off: malformed text gives a discarded value instead, and
    // valid JSON that is an array, a number or a text fails the object check.
    Json object = Json::parse(frame.payload, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    return object;
}

// The four getters share one contract: out is written only when the key is there with the right
// type, and after a false it is as it was.
bool getText(const Json& object, const char* key, std::string& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    out = found->get<std::string>();
    return true;
}

// The JSON parser stores a whole number without a minus sign as unsigned, so 5 passes while -5,
// 5.0 and the text "5" are refused.
bool getUnsigned(const Json& object, const char* key, std::uint64_t& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned())
        return false;
    out = found->get<std::uint64_t>();
    return true;
}

bool getSigned(const Json& object, const char* key, std::int64_t& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return false;
    // Signed and unsigned numbers both count as integers here. 9223372036854775808 arrives as
    // unsigned and would turn negative in the cast, so it is refused; 9223372036854775807 still
    // passes.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    out = found->get<std::int64_t>();
    return true;
}

bool getBool(const Json& object, const char* key, bool& out)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean())
        return false;
    out = found->get<bool>();
    return true;
}

} // namespace

// Upper-case A to F is refused, which leaves one spelling for each digest, so that digests can be
// compared as plain strings.
bool isSha256Hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::vector<std::string> linkCapabilities()
{
    return {"resume", "folders", kOffersAhead};
}

// Compares whole strings, case included; capabilities this side does not know simply match
// nothing.
bool hasCapability(const HelloMessage& hello, const std::string& capability)
{
    return std::find(hello.capabilities.begin(), hello.capabilities.end(), capability) !=
           hello.capabilities.end();
}

std::string wireBytes(const Frame& frame)
{
    return encodeFrame(frame.type, frame.payload);
}

Frame encode(const HelloMessage& message)
{
    // The capabilities are written even when there are none, as an empty array, because parseHello
    // refuses a HELLO without that key. An empty name is left out instead, which parseHello reads
    // back as empty.
    Json object{{"version", message.version}, {"capabilities", message.capabilities}};
    if (!message.name.empty())
        object["name"] = message.name;
    return frameOf(FrameType::Hello, object);
}

Frame encode(const OfferMessage& message)
{
    // A braced list of pairs that each begin with a text becomes a JSON object rather than an
    // array; the encodes below rely on this too.
    return frameOf(FrameType::Offer, {{"id", message.id},
                                      {"name", message.name},
                                      {"dir", message.dir},
                                      {"size", message.size},
                                      {"mtime", message.mtime}});
}

Frame encode(const AcceptMessage& message)
{
    // partSha256 is written even when it is empty, at offset 0: parseAccept wants the key there in
    // either case.
    return frameOf(FrameType::Accept, {{"id", message.id},
                                       {"storedAs", message.storedAs},
                                       {"offset", message.offset},
                                       {"partSha256", message.partSha256}});
}

Frame encode(const RefuseMessage& message)
{
    return frameOf(FrameType::Refuse,
                   {{"id", message.id}, {"code", message.code}, {"reason", message.reason}});
}

Frame encode(const ResumeMessage& message)
{
    return frameOf(FrameType::Resume, {{"id", message.id}, {"offset", message.offset}});
}

Frame encode(const EndMessage& message)
{
    return frameOf(FrameType::End,
                   {{"id", message.id}, {"bytes", message.bytes}, {"sha256", message.sha256}});
}

Frame encode(const ResultMessage& message)
{
    Json object{{"id", message.id}, {"stored", message.stored}};
    // Only the half that belongs to the outcome is sent, and parseResult demands that same half. A
    // field added to one side has to be added to the other.
    if (message.stored) {
        object["storedAs"] = message.storedAs;
        object["sha256"] = message.sha256;
    } else {
        object["code"] = message.code;
        object["reason"] = message.reason;
    }
    return frameOf(FrameType::Result, object);
}

// The pairing frames share one payload, so the type comes from the caller; parsePairValue takes
// PairCommit, PairNonce and PairReveal only.
Frame encode(FrameType pairType, const PairValueMessage& message)
{
    return frameOf(pairType, {{"value", message.value}});
}

std::optional<HelloMessage> parseHello(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Hello);
    std::int64_t version = 0;
    // The upper bound keeps the cast to int from changing the value. A version above kLinkVersion
    // still parses, so judging it is left to the caller.
    if (!object || !getSigned(*object, "version", version) || version < 1 ||
        version > std::numeric_limits<int>::max())
        return std::nullopt;
    HelloMessage message{static_cast<int>(version), {}};
    const auto capabilities = object->find("capabilities");
    // A missing list, or one entry that is not a text, refuses the whole HELLO; an empty list is
    // fine.
    if (capabilities == object->end() || !capabilities->is_array())
        return std::nullopt;
    for (const Json& capability : *capabilities) {
        if (!capability.is_string())
            return std::nullopt;
        message.capabilities.push_back(capability.get<std::string>());
    }
    // The name may be absent and then stays empty, but a name of another type refuses the frame.
    if (const auto name = object->find("name"); name != object->end()) {
        if (!name->is_string())
            return std::nullopt;
        message.name = name->get<std::string>();
    }
    return message;
}

std::optional<OfferMessage> parseOffer(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Offer);
    OfferMessage message;
    // A size above the signed 64-bit maximum is refused although the field is unsigned, so that it
    // fits a signed file offset later. The name and folder are taken as any text here; whether
    // they can be used is for the receiving session to check.
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getText(*object, "name", message.name) || !getText(*object, "dir", message.dir) ||
        !getUnsigned(*object, "size", message.size) ||
        !getSigned(*object, "mtime", message.mtime) ||
        message.size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return message;
}

std::optional<AcceptMessage> parseAccept(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Accept);
    AcceptMessage message;
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getText(*object, "storedAs", message.storedAs) ||
        !getUnsigned(*object, "offset", message.offset) ||
        !getText(*object, "partSha256", message.partSha256))
        return std::nullopt;
    // A hash is needed only where there is a part to compare: offset 4096 with an empty partSha256
    // is refused, offset 0 with the same is accepted.
    if (message.offset > 0 && !isSha256Hex(message.partSha256))
        return std::nullopt;
    return message;
}

std::optional<RefuseMessage> parseRefuse(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Refuse);
    RefuseMessage message;
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getText(*object, "code", message.code) || !getText(*object, "reason", message.reason))
        return std::nullopt;
    return message;
}

std::optional<ResumeMessage> parseResume(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Resume);
    ResumeMessage message;
    // Only the form is checked. Whether the offset is one that was offered is known to the
    // receiving session, which compares it in startContent.
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getUnsigned(*object, "offset", message.offset))
        return std::nullopt;
    return message;
}

std::optional<EndMessage> parseEnd(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::End);
    EndMessage message;
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getUnsigned(*object, "bytes", message.bytes) ||
        !getText(*object, "sha256", message.sha256) || !isSha256Hex(message.sha256))
        return std::nullopt;
    return message;
}

std::optional<ResultMessage> parseResult(const Frame& frame)
{
    const std::optional<Json> object = objectOf(frame, FrameType::Result);
    ResultMessage message;
    if (!object || !getUnsigned(*object, "id", message.id) ||
        !getBool(*object, "stored", message.stored))
        return std::nullopt;
    // The fields of the other outcome are not looked at and stay empty in the message.
    if (message.stored) {
        if (!getText(*object, "storedAs", message.storedAs) ||
            !getText(*object, "sha256", message.sha256) || !isSha256Hex(message.sha256))
            return std::nullopt;
    } else if (!getText(*object, "code", message.code) ||
               !getText(*object, "reason", message.reason)) {
        return std::nullopt;
    }
    return message;
}

std::optional<PairValueMessage> parsePairValue(const Frame& frame)
{
    // This is the real type check, since objectOf is then given the frame's own type. The message
    // does not say which of the three came, so the caller has to tell by frame.type.
    if (frame.type != FrameType::PairCommit && frame.type != FrameType::PairNonce &&
        frame.type != FrameType::PairReveal)
        return std::nullopt;
    const std::optional<Json> object = objectOf(frame, frame.type);
    PairValueMessage message;
    if (!object || !getText(*object, "value", message.value))
        return std::nullopt;
    return message;
}

} // namespace vantrope
