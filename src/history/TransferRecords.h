#pragma once

#include "history/HistoryEntry.h"
#include "transfer/LinkSenderSession.h"
#include "transfer/ReceiveProblem.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include <exception>
#include <optional>
#include <string>

namespace vantrope {

// What the history needs to know of one file sent, besides how it ended.
// Looked up once per run by the caller: the hooks that build rows run on the transfer's thread.
struct SendAttempt
{
    HistoryEntry::Time startedAt{};
    std::string path; // as the user should see it: absolute
    std::string host;
    int port = 0;
};

HistoryEntry receivedEntry(const ReceivedFile& file, HistoryEntry::Time endedAt);

// The row of a receive that did not end complete; none for what is no transfer of a file (a
// temporary file left by an earlier run, connections closed unserved when the receiver stops).
// folder: the save folder, where an incomplete file's .part is kept.
std::optional<HistoryEntry> receiveProblemEntry(const ReceiveProblem& problem,
                                                const std::string& folder,
                                                HistoryEntry::Time endedAt);

// The row of a sender refused for not being one of the allowed senders: no name, no bytes.
// Recorded as the refusal is reported, at most once a minute per address.
HistoryEntry refusedSenderEntry(const std::string& address, HistoryEntry::Time at);

HistoryEntry sentEntry(const SendAttempt& attempt, const FileTransfer& file,
                       HistoryEntry::Time endedAt);

// The row of one file sent over the link, as the receiver answered it: stored (under what
// name), refused or failed, with the receiver's reason.
HistoryEntry linkSentEntry(const SendAttempt& attempt, const LinkSendOutcome& outcome,
                           HistoryEntry::Time endedAt);

// The row of a file that did not go out whole. error: what the send raised, or null for a file
// cancelled before it started.
HistoryEntry sendFailureEntry(const SendAttempt& attempt, const std::exception_ptr& error,
                              HistoryEntry::Time endedAt);

} // namespace vantrope
