#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrope {

// Why a transfer did not end complete, as the history keeps it: what happened and its details,
// never words. Each front end words it in its own language when it shows the row; the byte
// counts are the row's own.
struct HistoryReason
{
    enum class Code {
        None,     // the transfer ended complete
        Sentence, // a row of an older version, which kept its reason as words: text holds them
        // A receive that did not end complete.
        TimedOut,           // number: seconds without data
        NameTooSlow,        // number: the seconds a name line has from the connect
        ConnectionLost,     // error
        ReceiverStopped,    //
        WriteFailed,        // error
        CannotStore,        // error
        NotBareName,        //
        NameTooLong,        //
        CannotCreate,       // error
        SaveFolderUnusable, // text: the save folder's setting
        NoContent,          // number: the seconds a name waited for its content
        RefusedNameContent, // the row's name is the refused name
        LeftBehind,         //
        BelowReserve,       // number: the disk reserve in bytes
        ReserveReached,     // number: the disk reserve in bytes
        BelowInodeReserve,  // number: the inodes kept free
        SenderRefused,      // a sender that the allowed senders do not hold
        // A connection refused before anything of it was taken.
        PlainFromPairedAddress, // text: the paired peer's name
        PairedOnly,             //
        NotPaired,              //
        PairingBusy,            //
        PairingTooSoon,         // number: the seconds between two attempts of one address
        TooManyHandshakes,      // number: the handshakes under way
        TlsFailed,              // text: why, in English
        // A send that did not go out whole: error, and text the destination as given.
        PeerUnreachable,
        ContentUnreachable,
        NameSendBroken,
        ContentSendBroken, // error ETIMEDOUT: no progress
        ReadFailed,
        Cancelled,
        NotStored,
        NameNotTaken,
        ChangedWhileSent,
        // A file that could not be tried.
        CannotOpen,           // error
        NameNotInCodePage,    //
        NameRefusedByPeers,   // holds a character receivers refuse
        PortNotANumber,       // text: the port as given
        PortOutOfRange,       // text: the port as given
        PortZero,             // text: the port as given
        CancelledBeforeStart, //
        Other,                // text: what the failure said, in English
    };

    Code code = Code::None;
    int error = 0;           // errno, where the system said why
    std::int64_t number = 0; // seconds, or a disk reserve in bytes
    std::string text;

    bool operator==(const HistoryReason&) const = default;
};

// The words the store and `history --json` use for the codes; stable, for scripts. None and
// Sentence are the empty word.
std::string_view reasonCodeName(HistoryReason::Code code);
// nullopt for a word this version does not know.
std::optional<HistoryReason::Code> parseReasonCode(std::string_view name);

} // namespace vantrope
