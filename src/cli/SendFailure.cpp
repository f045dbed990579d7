#include "cli/SendFailure.h"

#include "platform/SystemError.h"

#include <cerrno>

namespace vantrope::cli {

namespace {

std::string errorText(int error)
{
    // Set by the client for a host text that gives no address.
    if (error == EDESTADDRREQ)
        return "no usable IPv4 address for the host";
    return systemErrorText(error);
}

std::string progressText(const FileTransfer& transfer)
{
    return std::to_string(transfer.bytes) + " / " + std::to_string(transfer.size);
}

} // namespace

std::string sendErrorReason(const SendError& error)
{
    using Kind = SendError::Kind;
    const std::string text = errorText(error.error());
    const std::string& destination = error.destination();
    const std::string progress = progressText(error.transfer());
    switch (error.kind()) {
    case Kind::NameConnect:
        return "peer " + destination + " unreachable, nothing sent: " + text;
    case Kind::ContentConnect:
        return "peer " + destination +
               " unreachable for the content after the name was sent: " + text;
    case Kind::NameSend:
        return "connection to " + destination + " broken while sending the name: " + text;
    case Kind::ContentSend:
        if (error.error() == ETIMEDOUT)
            return "no progress, gave up after " + progress + " bytes";
        return "connection broken after " + progress + " bytes: " + text;
    case Kind::Read:
        return "read failed after " + progress + " bytes: " + text;
    case Kind::Cancelled:
        return "cancelled after " + progress + " bytes";
    case Kind::NotStored:
        return "all " + progress + " bytes went out, but the receiver did not " +
               "store the file (it reset the connection)";
    case Kind::NameRefused:
        return "the receiver did not take the name (it reset the connection), content not sent: " +
               text;
    case Kind::Changed:
        return "the file changed while it was sent, cut off after " + progress + " bytes";
    }
    return text;
}

} // namespace vantrope::cli
