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

class FrameWriter;

// Frames read from a channel.
class FrameReader
{
public:
    // flushFirst, when given, is flushed before every wait for the peer's bytes: what this side
    // holds back may be what the peer waits for.
    explicit FrameReader(LinkChannel& channel, FrameWriter* flushFirst = nullptr)
        : channel_(channel), flushFirst_(flushFirst)
    {}

    // The next frame; nullopt at the peer's clean end between frames. Raises LinkBroken on an
    // error of the channel, a malformed frame or an end inside a frame.
    std::optional<Frame> next();
    // The next frame, which must be there: an end raises LinkBroken too.
    Frame expect();
    // A frame that has come whole already, without waiting for more; nullopt when none has.
    // Raises LinkBroken as next() does, except at an end, which next() tells.
    std::optional<Frame> ready();
    // Gives back a DATA payload that is done with, so the next large one reuses its memory
    // rather than having a megabyte allocated and cleared.
    void recycle(std::string&& payload) { spare_ = std::move(payload); }

private:
    // Reads the rest of a large DATA frame straight into its payload.
    Frame completeData(std::size_t length);

    LinkChannel& channel_;
    FrameWriter* flushFirst_;
    FrameDecoder decoder_;
    std::string spare_;
};

// Frames gathered and written to a channel in large writes: one write, and one wake-up of the
// peer, for many small frames. Written at the latest when flush() is called or when a reader
// made with it waits; raises LinkBroken when the channel fails.
class FrameWriter
{
public:
    explicit FrameWriter(LinkChannel& channel) : channel_(channel) {}

    void add(const Frame& frame);
    // A whole frame as it goes on the wire; a large one goes out as it is, without a copy.
    void addEncoded(const std::string& frame);
    // length bytes of the open file fd from offset as the payload of one DATA frame: copied
    // in when small, else through the channel's sendFile after what is held back.
    void addFileData(int fd, std::uint64_t offset, std::size_t length);
    void flush();

private:
    void flushWhenFull();

    LinkChannel& channel_;
    std::string pending_;
};

// Writes the frame; raises LinkBroken when the channel fails.
void sendFrame(LinkChannel& channel, const Frame& frame);
void sendBytes(LinkChannel& channel, const std::string& bytes);

// Raises LinkBroken for a frame the peer should not have sent here.
[[noreturn]] void unexpectedFrame(const Frame& frame);

} // namespace vantrope
