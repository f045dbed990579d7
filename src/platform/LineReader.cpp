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

std::string readLine(PeekableStream& stream, std::size_t limit, std::size_t* taken)
{
    std::string result;
    std::size_t takenSoFar = 0;
    // The previous look ended in a CR that was searched and appended.
    bool crEndedLook = false;
    char looked[kLookSize];
    for (;;) {
        const int count = stream.peek(looked, kLookSize);
        if (count <= 0)
            break;

        if (crEndedLook && looked[0] == '\n') {
            if (takeLooked(stream, 1))
                ++takenSoFar;
            result.pop_back();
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
        takenSoFar += static_cast<std::size_t>(takeSize);

        const char* pieceEnd = std::find(looked, looked + pieceSize, '\0');
        result.append(static_cast<const char*>(looked), pieceEnd);

        if (terminator || !tookAll || takenSoFar > limit)
            break;
        crEndedLook = searchEnd == looked + count && looked[count - 1] == '\r';
    }
    if (taken)
        *taken = takenSoFar;
    return result;
}

} // namespace vantrope
