#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// A link frame on the wire: one byte of type, four bytes of payload length (big-endian), the
// payload. Control frames carry a JSON object of at most kMaxControlPayload bytes; DATA
// carries raw file bytes, at most kMaxDataPayload a frame.
enum class FrameType : std::uint8_t {
    Hello = 1,
    Offer = 2,
    Accept = 3,
    Refuse = 4,
    Data = 5,
    End = 6,
    Result = 7,
    Resume = 8,
    PairCommit = 16,
    PairNonce = 17,
    PairReveal = 18,
    PairConfirm = 19,
    PairReject = 20,
};

inline constexpr std::size_t kFrameHeaderBytes = 5;
inline constexpr std::size_t kMaxControlPayload = 64 * 1024;
inline constexpr std::size_t kMaxDataPayload = 1024 * 1024;

struct Frame
{
    FrameType type = FrameType::Hello;
    std::string payload;
};

// "HELLO", "DATA", ...; empty for a byte that names no frame.
std::string_view frameTypeName(FrameType type);
// The largest payload a frame of type may carry; 0 for a byte that names no frame.
std::size_t maxPayload(std::uint8_t type);

// Appends the header of a frame with length bytes of payload to out.
void appendFrameHeader(std::string& out, FrameType type, std::size_t length);
// The whole frame. Raises std::length_error for a payload over its type's cap.
std::string encodeFrame(FrameType type, std::string_view payload);

// Frames out of bytes as they arrive, in any pieces. A header with an unknown type or a
// length over its type's cap is an error as soon as it is complete, before its payload is
// waited for; after an error the decoder gives nothing more.
class FrameDecoder
{
public:
    void feed(const char* bytes, std::size_t size);
    // The next complete frame, nullopt when more bytes are needed or after an error.
    std::optional<Frame> next();
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Bytes fed and not yet handed out in a frame.
    std::size_t buffered() const { return buffer_.size() - start_; }
    // The length of the DATA frame whose header is complete and whose payload is not, when that
    // is what comes next; 0 otherwise.
    std::size_t incompleteDataLength() const;
    // Hands out that frame's payload bytes fed so far at the start of payload, sized to the
    // frame's length for the caller to complete: how many there were.
    std::size_t takeDataStart(std::string& payload, std::size_t length);

private:
    std::string buffer_;
    std::size_t start_ = 0;
    std::string error_;
};

} // namespace vantrope
