#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrope {

// What becomes of a character of a name that cannot go on the wire: the file is refused, or the
// character goes as "_".
enum class Unsendable { Refuse, Replace };

// A bare name as it goes on the wire.
struct WireName
{
    enum class Status {
        Sendable,
        NotInCodePage,      // code page 932 cannot hold a character, or a byte is not UTF-8
        RefusedByReceivers, // a character below 32 or one of \ / : * ? " < > |, or "", ".", ".."
    };
    Status status = Status::Sendable;
    std::string bytes; // code page 932, when sendable
    std::string text;  // UTF-8, combining marks composed, "_" for each replaced character
};

// The name with its combining marks composed (see composeCombiningMarks), in code page 932.
WireName wireName(std::string_view name, Unsendable unsendable);

// The bare names of the paths that cannot go on the wire as they are but can with their
// unsendable characters replaced, in the paths' order.
std::vector<std::string> unsendableNames(const std::vector<std::string>& paths);

} // namespace vantrope
