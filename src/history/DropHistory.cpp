/*
 * Collects what the send queue reports about one drop and turns it into history rows. The
 * destination and the start times are stored as they arrive, and attempt() joins them with the
 * path whenever a row is made. Sent files and files over the link give their row at once;
 * finished() adds those for skipped, failed and cancelled files, leaving out skipped or failed
 * paths that linkFileDone() has marked.
 */
#include "history/DropHistory.h"

#include "platform/HostPortRules.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace vantrope {

namespace {

std::string absolute(const std::string& path)
{
    // The overload with an error code reports failure without a filesystem exception; the path is
    // then kept as it was given.
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

} // namespace

// The three vectors have one element per path, so one index serves them all.
DropHistory::DropHistory(const std::vector<std::string>& paths)
    : startedAt_(paths.size(), HistoryEntry::Time{}), linkRows_(paths.size(), false)
{
    std::transform(paths.begin(), paths.end(), std::back_inserter(paths_), absolute);
}

void DropHistory::setDestination(const std::string& host, const std::string& port)
{
    host_ = host;
    try {
        port_ = resolvePort(port);
    } catch (const std::exception&) {
        port_ = 0;
    }
}

void DropHistory::progress(const SendProgress& progress, HistoryEntry::Time at)
{
    if (progress.index >= startedAt_.size())
        return;
    HistoryEntry::Time& startedAt = startedAt_[progress.index];
    // A default time marks a file not yet started, so later reports leave the first time alone.
    if (startedAt == HistoryEntry::Time{})
        startedAt = at;
}

// Indexes without a check, so callers must first make sure that index is below paths_.size().
SendAttempt DropHistory::attempt(std::size_t index) const
{
    // A file never tried starts and ends when its row is made.
    return SendAttempt{startedAt_[index], paths_[index], host_, port_};
}

std::optional<HistoryEntry> DropHistory::fileSent(const FileTransfer& file, std::size_t index,
                                                  HistoryEntry::Time at) const
{
    if (index >= paths_.size())
        return std::nullopt;
    return sentEntry(attempt(index), file, at);
}

std::optional<HistoryEntry> DropHistory::linkFileDone(const LinkSendOutcome& outcome,
                                                      std::size_t index, HistoryEntry::Time at)
{
    if (index >= paths_.size())
        return std::nullopt;
    linkRows_[index] = true;
    return linkSentEntry(attempt(index), outcome, at);
}

std::vector<HistoryEntry> DropHistory::finished(const DropOutcome& outcome,
                                                HistoryEntry::Time at) const
{
    std::vector<HistoryEntry> rows;
    const std::size_t count = paths_.size();
    for (const SkippedFile& skipped : outcome.skipped)
        if (skipped.index < count && !linkRows_[skipped.index])
            rows.push_back(sendFailureEntry(attempt(skipped.index), skipped.reason, at));
    if (outcome.error && outcome.stoppedAt < count && !linkRows_[outcome.stoppedAt])
        rows.push_back(sendFailureEntry(attempt(outcome.stoppedAt), outcome.error, at));
    // With five paths and untriedFrom 3, this adds rows for indexes 3 and 4. The null error stands
    // for a file cancelled before its start, as in sendReason().
    if (outcome.result == DropOutcome::Result::Cancelled)
        for (std::size_t index = outcome.untriedFrom; index < count; ++index)
            rows.push_back(sendFailureEntry(attempt(index), nullptr, at));
    return rows;
}

} // namespace vantrope
