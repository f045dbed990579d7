#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrope {

// What a later start asks of the running copy over the single-instance socket.
//
// "show\n" asks it to show its window; it answers "shown\n". A list of files to send is
//   "send-files 1 COUNT\n"
// (1 is the format's version, COUNT a decimal from 1) followed by COUNT records, each a 4-byte
// big-endian length and that many bytes of an absolute path. Paths are bytes, as Linux keeps
// them, so no text encoding is assumed. The copy answers "queued\n" once it has taken them.
struct HandOffRequest
{
    enum class Kind {
        Incomplete, // more bytes are needed
        Invalid,    // not a request of this program: the connection is closed unanswered
        Show,
        SendFiles,
    };

    Kind kind = Kind::Incomplete;
    std::vector<std::string> files;

    static std::string encodeShow();
    // files: absolute paths, none empty.
    static std::string encodeSendFiles(const std::vector<std::string>& files);
    // The answer that confirms the request.
    static std::string answerTo(Kind kind);

    // Reads a whole request from the bytes received so far; bytes beyond it make it invalid.
    static HandOffRequest parse(std::string_view bytes);
};

} // namespace vantrope
