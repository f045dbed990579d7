/*
 * Turns the errors of a send into the reason texts that SendRun prints after a path.
 * SendRun::failed hands a stored exception to failureText, which passes a SendError on to
 * sendErrorReason and takes what() from other standard exceptions. Entries left out of a folder
 * that was itself sent go through skippedEntryReason instead. The texts are returned without
 * escaping; SendRun puts them through printableName before they reach the terminal.
 */
#include "cli/SendFailure.h"

#include "platform/SystemError.h"
#include "transfer/ByteCount.h"

#include <cerrno>

namespace vantrope::cli {

namespace {

std::string errorText(int error)
{
    // Set by the client for a host text that gives no address.
    if (error == EDESTADDRREQ)
        return "no usable address for the host";
    return systemErrorText(error);
}

std::string progressText(const FileTransfer& transfer)
{
    return std::to_string(transfer.bytes) + " / " + byteCount(transfer.size);
}

} // namespace

// The pointer must not be null, since rethrowing a null one is undefined; dropFinished checks
// outcome.error before it calls failed. An exception not derived from std::exception leaves this
// function.
std::string failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SendError& e) {
        return sendErrorReason(e);
    } catch (const std::exception& e) {
        return e.what();
    }
}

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
        // A timeout is worded as lack of progress, without the system's text; with ETIMEDOUT, the
        // other kinds that show an error still append that text.
        if (error.error() == ETIMEDOUT)
            return "no progress, gave up after " + progress;
        return "connection broken after " + progress + ": " + text;
    case Kind::Read:
        return "read failed after " + progress + ": " + text;
    case Kind::Cancelled:
        return "cancelled after " + progress;
    case Kind::NotStored:
        return "all " + progress + " went out, but the receiver did not " +
               "store the file (it reset the connection)";
    case Kind::NameRefused:
        return "the receiver did not take the name (it reset the connection), content not sent: " +
               text;
    case Kind::Changed:
        return "the file changed while it was sent, cut off after " + progress;
    }
    // Reached only by a kind without a case above, which then still gives the bare error text.
    return text;
}

std::string skippedEntryReason(const SkippedEntry& entry)
{
    using Reason = SkippedEntry::Reason;
    switch (entry.reason) {
    case Reason::LinkOutside:
        return "symbolic link leading out of the folder, not followed";
    case Reason::LinkLoop:
        return "symbolic link to a folder that holds it, not followed";
    case Reason::Unreadable:
        // The one reason here that uses entry.error.
        return "cannot read: " + systemErrorText(entry.error);
    case Reason::Special:
        return "not a file or folder (socket, FIFO or device)";
    case Reason::NameNotUtf8:
        return "name is not UTF-8";
    }
    return {};
}

} // namespace vantrope::cli
