/*
 * Translates between reason codes and the words the store keeps for them, through one table that
 * both directions search from the top. HistoryWriter binds the word when it writes a row, and
 * HistoryReader turns it back into a code. Rows already written hold these words, so changing one
 * makes older rows read back as an unknown code.
 */
#include "history/HistoryReason.h"

#include <array>
#include <utility>

namespace vantrope {

namespace {

using Code = HistoryReason::Code;

// The size is spelled out: an entry beyond it does not compile, while a missing one is filled with
// None and the empty word.
constexpr std::array<std::pair<Code, std::string_view>, 43> kCodes{{
    {Code::TimedOut, "timed-out"},
    {Code::NameTooSlow, "name-too-slow"},
    {Code::ConnectionLost, "connection-lost"},
    {Code::ReceiverStopped, "receiver-stopped"},
    {Code::WriteFailed, "write-failed"},
    {Code::CannotStore, "cannot-store"},
    {Code::NotBareName, "not-bare-name"},
    {Code::NameTooLong, "name-too-long"},
    {Code::CannotCreate, "cannot-create"},
    {Code::SaveFolderUnusable, "save-folder-unusable"},
    {Code::NoContent, "no-content"},
    {Code::RefusedNameContent, "refused-name-content"},
    {Code::LeftBehind, "left-behind"},
    {Code::BelowReserve, "below-reserve"},
    {Code::ReserveReached, "reserve-reached"},
    {Code::BelowInodeReserve, "below-inode-reserve"},
    {Code::SenderRefused, "sender-refused"},
    {Code::PlainFromPairedAddress, "plain-from-paired-address"},
    {Code::PairedOnly, "paired-only"},
    {Code::NotPaired, "not-paired"},
    {Code::PairingBusy, "pairing-busy"},
    {Code::PairingTooSoon, "pairing-too-soon"},
    {Code::TooManyHandshakes, "too-many-handshakes"},
    {Code::TlsFailed, "tls-failed"},
    {Code::PeerUnreachable, "peer-unreachable"},
    {Code::ContentUnreachable, "content-unreachable"},
    {Code::NameSendBroken, "name-send-broken"},
    {Code::ContentSendBroken, "content-send-broken"},
    {Code::ReadFailed, "read-failed"},
    {Code::Cancelled, "cancelled"},
    {Code::NotStored, "not-stored"},
    {Code::NameNotTaken, "name-not-taken"},
    {Code::ChangedWhileSent, "changed-while-sent"},
    {Code::CannotOpen, "cannot-open"},
    {Code::NameNotInCodePage, "name-not-in-code-page"},
    {Code::NameRefusedByPeers, "name-refused-by-receivers"},
    {Code::PortNotANumber, "port-not-a-number"},
    {Code::PortOutOfRange, "port-out-of-range"},
    {Code::PortZero, "port-zero"},
    {Code::CancelledBeforeStart, "cancelled-before-start"},
    {Code::Other, "other"},
    // Neither has a code in the store: a row of an older version is told by its words.
    {Code::None, ""},
    {Code::Sentence, ""},
}};

} // namespace

std::string_view reasonCodeName(Code code)
{
    // The view returned points at a string literal, so it stays valid after the call.
    for (const auto& [candidate, name] : kCodes)
        if (candidate == code)
            return name;
    // A code without an entry would be stored as the empty word and read back as None, or as
    // Sentence if it has text.
    return {};
}

std::optional<Code> parseReasonCode(std::string_view name)
{
    // The empty word matches None, which stands before Sentence; HistoryReader handles an empty
    // word itself, by whether the row has text.
    for (const auto& [code, candidate] : kCodes)
        if (candidate == name)
            return code;
    // HistoryReader turns this into Other and keeps the word: "new-code" with text "x" reads as
    // "new-code: x".
    return std::nullopt;
}

} // namespace vantrope
