/*
 * Builds and reads the bytes that a later start and the running copy exchange. The later start
 * sends an encoded request and compares the reply with answerTo for the same kind. The running
 * copy hands parse everything received so far; parse keeps no state between calls, so it starts
 * again from the first byte each time and reports Incomplete until the request is whole.
 */
#include "app/startup/HandOffRequest.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vantrope {

namespace {

constexpr std::string_view kShow = "show\n";
constexpr std::string_view kSendFiles = "send-files 1 ";
// Bounds what a broken or hostile local client can make the running copy hold.
constexpr std::size_t kMaxPathBytes = 4096;
constexpr std::size_t kMaxCountDigits = 6;

HandOffRequest withKind(HandOffRequest::Kind kind)
{
    HandOffRequest request;
    request.kind = kind;
    return request;
}

} // namespace

std::string HandOffRequest::encodeShow()
{
    return std::string(kShow);
}

std::string HandOffRequest::encodeSendFiles(const std::vector<std::string>& files)
{
    std::string bytes(kSendFiles);
    bytes += std::to_string(files.size());
    bytes += '\n';
    for (const std::string& file : files) {
        // A path of 300 bytes gets the length bytes 00 00 01 2C.
        const auto length = static_cast<std::uint32_t>(file.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((length >> shift) & 0xFF);
        bytes += file;
    }
    return bytes;
}

std::string HandOffRequest::answerTo(Kind kind)
{
    switch (kind) {
    case Kind::Show:
        return "shown\n";
    case Kind::SendFiles:
        return "queued\n";
    default:
        return {};
    }
}

HandOffRequest HandOffRequest::parse(std::string_view bytes)
{
    // A prefix of a request waits for the rest; anything else is no request of ours.
    const auto startsAs = [bytes](std::string_view expected) {
        // Only the length both have is compared, so "sh" and "show\nx" both match kShow and the
        // callers check the size afterwards.
        const std::size_t n = std::min(bytes.size(), expected.size());
        return bytes.substr(0, n) == expected.substr(0, n);
    };
    if (startsAs(kShow)) {
        if (bytes.size() < kShow.size())
            return withKind(Kind::Incomplete);
        return withKind(bytes.size() == kShow.size() ? Kind::Show : Kind::Invalid);
    }
    if (!startsAs(kSendFiles))
        return withKind(Kind::Invalid);
    if (bytes.size() <= kSendFiles.size())
        return withKind(Kind::Incomplete);

    bytes.remove_prefix(kSendFiles.size());
    // Before the newline arrives, end is npos and substr takes all the bytes, so a seventh digit
    // is refused without waiting for the line to end.
    const std::size_t end = bytes.find('\n');
    const std::string_view digits = bytes.substr(0, end);
    // The count is checked as it arrives: a few digits, no leading zero.
    if (digits.size() > kMaxCountDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (!digits.empty() && digits.front() == '0'))
        return withKind(Kind::Invalid);
    if (end == std::string_view::npos)
        return withKind(Kind::Incomplete);
    if (digits.empty())
        return withKind(Kind::Invalid);
    std::size_t count = 0;
    // The result needs no check: one to six digits are at most 999999, which fits.
    std::from_chars(digits.data(), digits.data() + digits.size(), count);
    bytes.remove_prefix(end + 1);

    HandOffRequest request = withKind(Kind::SendFiles);
    while (request.files.size() < count) {
        if (bytes.size() < 4)
            return withKind(Kind::Incomplete);
        std::uint32_t length = 0;
        // Where char is signed, a byte from 0x80 up would without the cast extend its sign over
        // the higher bits.
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(bytes[i]);
        if (length == 0 || length > kMaxPathBytes)
            return withKind(Kind::Invalid);
        // At least 4 bytes are present here, so the subtraction cannot wrap.
        if (bytes.size() - 4 < length)
            return withKind(Kind::Incomplete);
        const std::string_view path = bytes.substr(4, length);
        // Only absolute paths mean the same in both processes; a NUL cannot be in a path.
        if (path.front() != '/' || path.find('\0') != std::string_view::npos)
            return withKind(Kind::Invalid);
        request.files.emplace_back(path);
        bytes.remove_prefix(4 + length);
    }
    return bytes.empty() ? request : withKind(Kind::Invalid);
}

} // namespace vantrope
