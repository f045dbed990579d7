/*
 * Reads and writes whole frames over a channel and turns each failure into LinkBroken. The reader
 * asks its decoder first and goes to the channel only when no frame is complete. The writer
 * gathers small frames in pending_ and sends them together. A reader given a writer flushes it
 * before it blocks, so that two peers do not wait for each other's held-back bytes.
 */
#include "transfer/LinkFrameIo.h"

#include "transfer/LinkMessages.h"

namespace vantrope {

namespace {

// DATA frames this large are read into their payload directly rather than through the
// decoder's buffer: one copy less of nearly every byte of a large file.
constexpr std::size_t kDirectRead = 128 * 1024;

} // namespace

std::optional<Frame> FrameReader::next()
{
    for (;;) {
        if (std::optional<Frame> frame = decoder_.next())
            return frame;
        if (decoder_.failed())
            throw LinkBroken(decoder_.error(), 0);
        // Checked after decoder_.next() found no whole frame and no error, which is what
        // takeDataStart() relies on.
        if (const std::size_t length = decoder_.incompleteDataLength(); length >= kDirectRead)
            return completeData(length);
        if (flushFirst_)
            flushFirst_->flush();
        char buffer[64 * 1024];
        const long count = channel_.read(buffer, sizeof buffer);
        if (count < 0)
            throw LinkBroken("the link failed", channel_.error());
        // An end is clean only with nothing buffered; leftover bytes are the start of a frame that
        // will not be completed.
        if (count == 0) {
            if (decoder_.buffered() > 0)
                throw LinkBroken("the link ended inside a frame", 0);
            return std::nullopt;
        }
        decoder_.feed(buffer, static_cast<std::size_t>(count));
    }
}

Frame FrameReader::completeData(std::size_t length)
{
    // Reusing the recycled string means resize() clears only the part beyond its old size, which
    // is nothing when it held a frame just as long.
    Frame frame{FrameType::Data, std::move(spare_)};
    spare_ = {};
    std::size_t got = decoder_.takeDataStart(frame.payload, length);
    while (got < length) {
        if (flushFirst_)
            flushFirst_->flush();
        // Asks for no more than the frame still lacks, so the next frame's header stays in the
        // channel for the decoder.
        const long count = channel_.read(frame.payload.data() + got, length - got);
        if (count < 0)
            throw LinkBroken("the link failed", channel_.error());
        if (count == 0)
            throw LinkBroken("the link ended inside a frame", 0);
        got += static_cast<std::size_t>(count);
    }
    return frame;
}

std::optional<Frame> FrameReader::ready()
{
    for (;;) {
        if (std::optional<Frame> frame = decoder_.next())
            return frame;
        if (decoder_.failed())
            throw LinkBroken(decoder_.error(), 0);
        char buffer[16 * 1024];
        const long count = channel_.readReady(buffer, sizeof buffer);
        if (count < 0)
            throw LinkBroken("the link failed", channel_.error());
        // A partly received frame stays in the decoder, and a later next() or ready() carries on
        // from it.
        if (count == 0)
            return std::nullopt;
        decoder_.feed(buffer, static_cast<std::size_t>(count));
    }
}

Frame FrameReader::expect()
{
    std::optional<Frame> frame = next();
    if (!frame)
        throw LinkBroken("the link ended", 0);
    return std::move(*frame);
}

void sendBytes(LinkChannel& channel, const std::string& bytes)
{
    if (!channel.writeAll(bytes.data(), bytes.size()))
        throw LinkBroken("the link failed", channel.error());
}

void sendFrame(LinkChannel& channel, const Frame& frame)
{
    sendBytes(channel, wireBytes(frame));
}

namespace {

// Held back up to this much; a file's piece larger than it goes out on its own.
constexpr std::size_t kHeldBack = 256 * 1024;

} // namespace

void FrameWriter::add(const Frame& frame)
{
    pending_ += encodeFrame(frame.type, frame.payload);
    flushWhenFull();
}

void FrameWriter::addEncoded(const std::string& frame)
{
    if (frame.size() < kHeldBack) {
        pending_ += frame;
        return flushWhenFull();
    }
    // What was added earlier must leave first, or the frames would change order on the wire.
    flush();
    sendBytes(channel_, frame);
}

void FrameWriter::addFileData(int fd, std::uint64_t offset, std::size_t length)
{
    appendFrameHeader(pending_, FrameType::Data, length);
    // The header goes out with everything pending, because sendFile() writes to the channel
    // directly. From then on the peer expects exactly length bytes, so a failure below ends the
    // link.
    flush();
    if (!channel_.sendFile(fd, offset, length))
        throw LinkBroken("the link failed", channel_.error());
}

void FrameWriter::flush()
{
    if (pending_.empty())
        return;
    sendBytes(channel_, pending_);
    pending_.clear();
}

void FrameWriter::flushWhenFull()
{
    // Tested after the append, so a write can exceed the limit: 200 KiB held plus a 100 KiB frame
    // go out as one write of 300 KiB.
    if (pending_.size() >= kHeldBack)
        flush();
}

void unexpectedFrame(const Frame& frame)
{
    throw LinkBroken("unexpected " + std::string(frameTypeName(frame.type)) + " frame", 0);
}

} // namespace vantrope
