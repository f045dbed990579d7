#pragma once

#include <stdexcept>
#include <string>

namespace vantrope {

// What a failure says, in English, for logs and the command line. The window has words of its
// own for the kinds it knows, built from the details each kind keeps.
class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A text that should have given a number (port settings and arguments).
class InvalidNumberError : public Exception
{
public:
    enum class Problem {
        NotAnInteger,   // no number at all
        PortOutOfRange, // a number outside 0..65535
        ZeroPort,       // port 0 for a destination, where it cannot be connected to
    };

    InvalidNumberError(Problem problem, std::string text);

    Problem problem() const { return problem_; }
    // The text as it was given.
    const std::string& text() const { return text_; }

private:
    Problem problem_;
    std::string text_;
};

// A file that could not be opened for reading.
class FileOpenError : public Exception
{
public:
    FileOpenError(std::string path, int error);

    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_;
};

} // namespace vantrope
