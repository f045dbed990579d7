#pragma once

#include "transfer/LinkChannel.h"
#include "transfer/LinkFrame.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vantrope {

// The link is unusable: the channel failed (error is its errno) or the peer broke the protocol
// (error 0).
class LinkBroken : public std::runtime_error
{
public:
    LinkBroken(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// Frames read from a channel.
class FrameReader
{
public:
    explicit FrameReader(LinkChannel& channel) : channel_(channel) {}

    // The next frame; nullopt at the peer's clean end between frames. Raises LinkBroken on an
    // error of the channel, a malformed frame or an end inside a frame.
    std::optional<Frame> next();
    // The next frame, which must be there: an end raises LinkBroken too.
    Frame expect();

private:
    LinkChannel& channel_;
    FrameDecoder decoder_;
};

// Writes the frame; raises LinkBroken when the channel fails.
void sendFrame(LinkChannel& channel, const Frame& frame);
void sendBytes(LinkChannel& channel, const std::string& bytes);

// Raises LinkBroken for a frame the peer should not have sent here.
[[noreturn]] void unexpectedFrame(const Frame& frame);

} // namespace vantrope
