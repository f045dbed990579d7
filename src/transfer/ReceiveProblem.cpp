/*
 * Turns a ReceiveProblem into one English line. describeProblem() picks the sentence by kind and
 * appends the text that reasonText() picks by reason, while describeReason() gives that second
 * part alone. Which numeric and text fields are read depends on the kind and the reason, so
 * whoever fills in a problem must set the ones its case prints.
 */
#include "transfer/ReceiveProblem.h"

#include "platform/IniFile.h"
#include "transfer/ByteCount.h"
#include "transfer/PrintableText.h"

#include <algorithm>

namespace vantrope {

namespace {

// Covers the reasons without a default case, which lets a compiler with switch warnings point out
// an enumerator that was added but not handled. A value outside the enumeration gives an empty
// text.
std::string reasonText(const ReceiveProblem& problem)
{
    using Reason = ReceiveProblem::Reason;
    switch (problem.reason) {
    case Reason::TimedOut:
        return "nothing arrived for " + std::to_string(problem.seconds) + " s";
    case Reason::NameTooSlow:
        return "the name line was not complete " + std::to_string(problem.seconds) +
               " s after the connect";
    case Reason::ConnectionLost:
        return "connection lost: " + problem.detail;
    case Reason::Stopped:
        return "the receiver stopped";
    case Reason::WriteFailed:
        return "cannot write: " + problem.detail;
    case Reason::CannotStore:
        return "cannot store it under its name: " + problem.detail;
    case Reason::NotBareName:
        return "not a bare file name in code page 932";
    case Reason::NameTooLong:
        return "the name line is too long";
    case Reason::CannotCreate:
        return "cannot create the file: " + problem.detail;
    case Reason::SaveFolderUnusable:
        // The length is tested first because a setting that was cut short names a folder the user
        // never wrote; the longer text points to the cause instead of only calling the folder
        // unusable.
        if (saveFolderMayBeCut(problem.detail))
            return "the save folder (LocalDir) reaches the " +
                   std::to_string(IniFile::kMaxValueBytes) +
                   " bytes that the settings file keeps, and a longer one is cut there; '" +
                   printableName(problem.detail) +
                   "' is not an existing folder, so every file is refused";
        return "the save folder '" + printableName(problem.detail) +
               "' is not an absolute path of an existing folder";
    case Reason::NoContent:
        return "no content came within " + std::to_string(problem.seconds) + " s";
    case Reason::RefusedName:
        // The name appears here because the line for ContentDiscarded itself gives only the byte
        // count and the peer.
        return "content of the refused name \"" + printableName(problem.name) + "\"";
    case Reason::LeftBehind:
        return "left by a receiver that ended before it was done";
    case Reason::BelowReserve:
        return "the free space is below the disk reserve of " + reserveText(problem.reserveBytes);
    case Reason::ReserveReached:
        return "disk reserve of " + reserveText(problem.reserveBytes) + " reached";
    case Reason::BelowInodeReserve:
        return "the files the file system can still hold (its free inodes) are below the "
               "reserve of " +
               std::to_string(problem.reserveInodes);
    case Reason::PlainFromPairedAddress:
        // The detail is the paired peer's name, shown through printableText and so cut after 200
        // bytes, unlike the file names.
        return "an unpaired sender uses the address of the paired peer \"" +
               printableText(problem.detail) + "\"";
    case Reason::PairedOnly:
        return "only paired peers may send";
    case Reason::NotPaired:
        return "a peer that is not paired, while pairing requests are not accepted";
    case Reason::PairingBusy:
        return "another pairing request is under way";
    case Reason::PairingTooSoon:
        return "another pairing request from there came less than " +
               std::to_string(problem.seconds) + " s before";
    case Reason::TooManyHandshakes:
        return std::to_string(problem.connections) + " TLS handshakes are already under way";
    case Reason::TlsFailed:
        return "the TLS handshake failed: " + problem.detail;
    }
    return {};
}

} // namespace

bool saveFolderMayBeCut(const std::string& folder)
{
    // A value exactly at the limit counts too, since it cannot be told from one that was cut
    // there.
    return folder.size() >= IniFile::kMaxValueBytes;
}

std::string reserveText(unsigned long long bytes)
{
    constexpr unsigned long long kMiB = 1024 * 1024;
    // Whole MiB are written without a decimal: 536870912 bytes give "512 MiB", and 0 gives "0
    // MiB".
    if (bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    // To the nearest tenth, but never down to a reserve of 0.
    const unsigned long long tenths = std::max((bytes * 10 + kMiB / 2) / kMiB, 1ull);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

std::string describeProblem(const ReceiveProblem& problem)
{
    using Kind = ReceiveProblem::Kind;
    // Both texts came from outside and are escaped once here for all kinds. The name stays whole,
    // while the peer may be cut.
    const std::string name = printableName(problem.name);
    const std::string peer = printableText(problem.peer);
    switch (problem.kind) {
    case Kind::NameRefused:
        return "refused name \"" + name + "\" from " + peer + ": " + reasonText(problem);
    case Kind::NameBroken:
        return "no name from " + peer + ": " + reasonText(problem);
    case Kind::NameDropped:
        return "dropped name " + name + " from " + peer + ": " + reasonText(problem);
    case Kind::ContentDiscarded:
        return "discarded " + byteCount(problem.bytes) + " from " + peer + ": " +
               reasonText(problem);
    case Kind::Unserved:
        return "closed " + std::to_string(problem.connections) +
               (problem.connections == 1 ? " connection" : " connections") + " from " + peer +
               " unserved: " + reasonText(problem);
    case Kind::Incomplete:
        // An empty keptAs means that no partial file remains, so the bytes are told as lost.
        if (problem.keptAs.empty())
            return "incomplete " + name + ": " + byteCount(problem.bytes) +
                   " lost: " + reasonText(problem);
        return "incomplete " + name + ": " + byteCount(problem.bytes) + " kept in " +
               printableName(problem.keptAs) + ": " + reasonText(problem);
    case Kind::ConnectionRefused:
        return "refused connection from " + peer + ": " + reasonText(problem);
    case Kind::LeftoverRemoved:
        // For this kind the detail is the folder of the leftover, not an explanation of the
        // reason.
        return "removed " + name + " (" + byteCount(problem.bytes) + ") in " +
               printableName(problem.detail) + ": " + reasonText(problem);
    }
    return {};
}

std::string describeReason(const ReceiveProblem& problem)
{
    return reasonText(problem);
}

} // namespace vantrope
