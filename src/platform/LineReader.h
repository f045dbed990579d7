#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace vantrope {

// A stream whose waiting bytes can be looked at before they are taken.
class PeekableStream
{
public:
    virtual ~PeekableStream() = default;
    // Copies up to size waiting bytes without taking them; waits until at least one byte is
    // there or the peer has closed. Returns the count, 0 at the close, negative on error.
    virtual int peek(char* buffer, int size) = 0;
    // Takes up to size bytes. Returns the count, 0 at the close, negative on error.
    virtual int take(char* buffer, int size) = 0;
};

// Reads one CR LF line: looks at up to 511 waiting bytes, searches them for CR LF (the search
// stops at a NUL), takes through the terminator or the whole look, appends the piece up to its
// first NUL, and repeats until CR LF was found, the stream ended or failed. A CR that ends one
// look and an LF that starts the next also end the line: the network may split them. Bytes
// after the terminator stay on the stream. Returns early once more than limit bytes were taken
// (NULs and terminators count); taken, when given, receives how many were.
std::string readLine(PeekableStream& stream,
                     std::size_t limit = std::numeric_limits<std::size_t>::max(),
                     std::size_t* taken = nullptr);

} // namespace vantrope
