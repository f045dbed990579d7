#include "LineReader.h"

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

std::string readLine(PeekableStream& stream, std::size_t limit)
{
    std::string result;
    char looked[kLookSize];
    for (;;) {
        const int count = stream.peek(looked, kLookSize);
        if (count <= 0)
            return result;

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
        const bool taken = takeLooked(stream, takeSize);

        const char* pieceEnd = std::find(looked, looked + pieceSize, '\0');
        result.append(static_cast<const char*>(looked), pieceEnd);

        if (terminator || !taken || result.size() > limit)
            return result;
    }
}

} // namespace vantrope
