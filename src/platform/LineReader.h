#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace vantrope {

// A stream whose waiting bytes can be looked at before they are taken.
class PeekableStream
{
public:
    // What peek and take return on a stream that does not wait, while nothing has arrived yet.
    static constexpr int kNothingYet = -2;

    virtual ~PeekableStream() = default;
    // Copies up to size waiting bytes without taking them; waits until at least one byte is
    // there or the peer has closed, unless the stream does not wait (then kNothingYet). Returns
    // the count, 0 at the close, another negative value on error.
    virtual int peek(char* buffer, int size) = 0;
    // Takes up to size bytes. Returns the count, 0 at the close, negative on error.
    virtual int take(char* buffer, int size) = 0;
};

// Reads one CR LF line: looks at up to 511 waiting bytes, searches them for CR LF (the search
// stops at a NUL), takes through the terminator or the whole look, appends the piece up to its
// first NUL, and repeats until CR LF was found, the stream ended or failed. A CR that ends one
// look and an LF that starts the next also end the line: the network may split them. Bytes
// after the terminator stay on the stream. Ends early once more than limit bytes were taken
// (NULs and terminators count).
//
// It reads in steps, so a caller that must not wait can feed it whatever has arrived.
class LineReader
{
public:
    explicit LineReader(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit)
    {}

    // Reads on: true once the line is complete, false while the stream has nothing more yet.
    bool read(PeekableStream& stream);

    // Without its terminator; empty for an empty line or a stream that ended at once.
    const std::string& line() const { return line_; }
    // Every byte taken from the stream.
    std::size_t taken() const { return taken_; }
    // The stream reported an error before the line was complete.
    bool failed() const { return failed_; }

private:
    std::string line_;
    std::size_t limit_;
    std::size_t taken_ = 0;
    // The previous look ended in a CR that was searched and appended.
    bool crEndedLook_ = false;
    bool complete_ = false;
    bool failed_ = false;
};

// Reads one line from a stream that waits; taken, when given, receives how many bytes were taken.
std::string readLine(PeekableStream& stream,
                     std::size_t limit = std::numeric_limits<std::size_t>::max(),
                     std::size_t* taken = nullptr);

} // namespace vantrope
