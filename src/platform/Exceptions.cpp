/*
 * Builds the English what() texts of the exception kinds and keeps the raw details beside them for
 * callers.
 */
#include "platform/Exceptions.h"

#include "platform/SystemError.h"

#include <utility>

namespace vantrope {

namespace {

std::string numberMessage(InvalidNumberError::Problem problem, const std::string& text)
{
    switch (problem) {
    // Shares the return after the switch, which also covers a value outside the enumerators.
    case InvalidNumberError::Problem::NotAnInteger:
        break;
    case InvalidNumberError::Problem::PortOutOfRange:
        return "port number '" + text + "' is not between 0 and 65535";
    case InvalidNumberError::Problem::ZeroPort:
        return "the destination port is 0 ('" + text + "')";
    }
    return "'" + text + "' is not an integer";
}

} // namespace

// The base is initialised first, so the message reads text before it is moved into text_.
InvalidNumberError::InvalidNumberError(Problem problem, std::string text)
    : Exception(numberMessage(problem, text)), problem_(problem), text_(std::move(text))
{}

FileOpenError::FileOpenError(std::string path, int error)
    : Exception("cannot open " + path + ": " + systemErrorText(error)), path_(std::move(path)),
      error_(error)
{}

} // namespace vantrope
