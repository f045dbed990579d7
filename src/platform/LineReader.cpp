/*
 * Assembles a line by peeking at a block, deciding where the line ends, and only then taking that
 * many bytes, so nothing past the terminator is consumed. Progress lives in the members, so read
 * can return false and be called again on the same object; once the line is complete, it returns
 * true without touching the stream.
 */
#include "platform/LineReader.h"

#include <algorithm>
#include <cstring>

namespace vantrope {

namespace {
constexpr int kLookSize = 511;

// Takes count bytes that a look has already shown; false when the stream fails meanwhile.
bool takeLooked(PeekableStream& stream, int count)
{
    char discard[kLookSize];
    while (count > 0) {
        int taken = stream.take(discard, count);
        if (taken <= 0)
            return false;
        count -= taken;
    }
    return true;
}
} // namespace

bool LineReader::read(PeekableStream& stream)
{
    char looked[kLookSize];
    while (!complete_) {
        const int count = stream.peek(looked, kLookSize);
        if (count == PeekableStream::kNothingYet)
            return false;
        if (count <= 0) {
            failed_ = count < 0;
            complete_ = true;
            break;
        }

        // The CR was taken and appended with the previous look, so only the LF is taken now and
        // the CR comes off line_: "ab\r" followed by "\n" gives "ab".
        if (crEndedLook_ && looked[0] == '\n') {
            failed_ = !takeLooked(stream, 1);
            if (!failed_)
                ++taken_;
            line_.pop_back();
            complete_ = true;
            break;
        }

        // A NUL ends the search, so a CR LF behind it does not end the line.
        const char* searchEnd = std::find(looked, looked + count, '\0');
        const char* terminator = nullptr;
        for (const char* p = looked; p + 1 < searchEnd; ++p) {
            if (p[0] == '\r' && p[1] == '\n') {
                terminator = p;
                break;
            }
        }

        const int pieceSize = terminator ? static_cast<int>(terminator - looked) : count;
        const int takeSize = terminator ? pieceSize + 2 : count;
        const bool tookAll = takeLooked(stream, takeSize);
        taken_ += static_cast<std::size_t>(takeSize);

        const char* pieceEnd = std::find(looked, looked + pieceSize, '\0');
        line_.append(static_cast<const char*>(looked), pieceEnd);

        failed_ = !tookAll;
        complete_ = terminator || !tookAll || taken_ > limit_;
        // With a NUL in this look, its closing CR was dropped rather than appended, and a later
        // pop_back would remove a character of the line.
        crEndedLook_ = searchEnd == looked + count && looked[count - 1] == '\r';
    }
    return true;
}

std::string readLine(PeekableStream& stream, std::size_t limit, std::size_t* taken)
{
    LineReader reader(limit);
    reader.read(stream);
    if (taken)
        *taken = reader.taken();
    return reader.line();
}

} // namespace vantrope
