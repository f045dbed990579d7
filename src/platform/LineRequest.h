#pragma once

#include "platform/LineReader.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrope {

// The lines a peer sends until an empty line or the end of its stream, read in steps like
// LineReader. Every byte taken counts against the cap, terminators and NULs too, so a peer
// cannot make the reader hold more than that.
class LineRequest
{
public:
    enum class End {
        Open,     // the stream has nothing more yet
        Complete, // an empty line or the end of the stream
        TooLong,  // more than the cap was taken
        Failed,   // the stream reported an error
    };

    explicit LineRequest(std::size_t maxBytes) : maxBytes_(maxBytes), reader_(maxBytes) {}

    // Reads on and returns the end reached so far.
    End read(PeekableStream& stream);

    End end() const { return end_; }
    // The non-empty lines, in the order they came.
    const std::vector<std::string>& lines() const { return lines_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t maxBytes_;
    LineReader reader_;
    std::vector<std::string> lines_;
    std::size_t bytes_ = 0;
    End end_ = End::Open;
};

} // namespace vantrope
