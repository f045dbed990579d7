#pragma once

#include <stdexcept>
#include <string>

namespace vantrope {

// Messages are UTF-8 and shown to the user as they stand.
class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A text that should have been an integer (port settings).
class InvalidNumberError : public Exception
{
public:
    using Exception::Exception;
};

// A file that could not be opened for reading.
class FileOpenError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace vantrope
