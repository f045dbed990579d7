/*
 * Runs one LineReader per line and keeps the gathered lines across calls, until an empty line, a
 * failure or the cap ends the request.
 */
#include "platform/LineRequest.h"

namespace vantrope {

LineRequest::End LineRequest::read(PeekableStream& stream)
{
    while (end_ == End::Open) {
        if (!reader_.read(stream))
            break;
        bytes_ += reader_.taken();
        if (reader_.failed())
            end_ = End::Failed;
        else if (bytes_ > maxBytes_)
            end_ = End::TooLong;
        else if (reader_.line().empty())
            end_ = End::Complete;
        else {
            lines_.push_back(reader_.line());
            // Cannot wrap, since a total above the cap was handled before: a cap of 100 with 30
            // taken leaves 70.
            reader_ = LineReader(maxBytes_ - bytes_);
        }
    }
    return end_;
}

} // namespace vantrope
