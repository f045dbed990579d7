#include "transfer/LinkFrameIo.h"

#include "transfer/LinkMessages.h"

namespace vantrope {

std::optional<Frame> FrameReader::next()
{
    for (;;) {
        if (std::optional<Frame> frame = decoder_.next())
            return frame;
        if (decoder_.failed())
            throw LinkBroken(decoder_.error(), 0);
        char buffer[64 * 1024];
        const long count = channel_.read(buffer, sizeof buffer);
        if (count < 0)
            throw LinkBroken("the link failed", channel_.error());
        if (count == 0) {
            if (decoder_.buffered() > 0)
                throw LinkBroken("the link ended inside a frame", 0);
            return std::nullopt;
        }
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

void unexpectedFrame(const Frame& frame)
{
    throw LinkBroken("unexpected " + std::string(frameTypeName(frame.type)) + " frame", 0);
}

} // namespace vantrope
