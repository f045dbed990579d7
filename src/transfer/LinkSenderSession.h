#pragma once

#include "transfer/LinkChannel.h"
#include "transfer/LinkFrameIo.h"
#include "transfer/LinkMessages.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantrope {

// How one file of a drop ended at the receiver.
struct LinkSendOutcome
{
    enum class Status { Stored, Refused, Failed };

    std::string name{}; // as offered: "NAME", or "FOLDER/sub/NAME" for a folder's file
    std::string path{}; // here
    std::uint64_t bytes = 0;
    Status status = Status::Failed;
    std::string storedAs{};      // Stored: the name the receiver gave it in its folder
    std::uint64_t resumedAt = 0; // Stored: the bytes a kept part had of it, 0 when sent whole
    std::string sha256{};        // Stored: of the stored file
    std::string code{};          // Refused, Failed: why, as a word ("name", "hash-mismatch")
    std::string reason{};        // Refused, Failed: why, in English
};

// How far the content of the file in flight has come.
struct LinkProgress
{
    std::size_t path = 0;                  // the drop's path the file is, or is in
    const LinkSendOutcome* file = nullptr; // its name as offered, and its size (bytes)
    std::uint64_t bytes = 0;               // of its content that went, a resumed part's included
    bool start = false;                    // the first report of this file's content
};

// "sent NAME (N bytes), stored as STORED", "sent NAME (N bytes, resumed at M)", or
// "NAME: refused by PEER: REASON" / "NAME: failed at PEER: REASON".
std::string describeOutcome(const LinkSendOutcome& outcome, const std::string& peerName);

// The drop's path that a file over the link is, or is in; last when none is (a folder's file
// whose path was resolved differently).
std::size_t dropPathIndex(const std::vector<std::string>& paths, const std::string& file,
                          std::size_t last);

// The sending side of one drop over a link: every file (a folder's files with their relative
// paths) is offered, sent once accepted (from where a kept part of it ends, when the part
// matches), and ended with its byte count and SHA-256; the receiver's RESULT for it is its
// outcome. Toward a receiver that takes offers ahead, a window of files is offered before the
// first one's content goes, so the receiver's answers never cost a round trip per file.
class LinkSenderSession
{
public:
    // fileDone hears of each outcome as it is known; progress of each file's content as it
    // starts and after each piece of it (the caller spaces out what it shows). cancel, when
    // set, cuts the drop off between pieces, as a link broken with ECANCELED.
    explicit LinkSenderSession(LinkChannel& channel,
                               std::function<void(const LinkSendOutcome&)> fileDone = {},
                               std::function<void(const LinkProgress&)> progress = {},
                               const std::atomic<bool>* cancel = nullptr);

    // Sends files and folders. False when the link broke before every file had its outcome:
    // those without one are Failed, and files not yet reached are left out.
    bool send(const std::vector<std::string>& paths);
    const std::vector<LinkSendOutcome>& outcomes() const { return outcomes_; }

private:
    // A file offered and not yet answered.
    struct Offered
    {
        std::uint64_t id = 0;
        UniqueFd file;
        std::uint64_t size = 0;
        std::size_t index = 0; // its outcome
        std::size_t path = 0;  // the drop's path it is, or is in
    };

    void sendPath(const std::string& path);
    void sendFolder(const std::string& path);
    // One open file, offered as dir/name.
    void sendFile(int fd, const struct stat& status, const std::string& dir,
                  const std::string& name, const std::string& path);
    // Takes the answer to the oldest offer, and sends its content once it is accepted.
    void serveOldestOffer();
    void refuseAll(const RefuseMessage& refusal);
    // Reads frames until the answer to the offer id, taking RESULTs of earlier files on the way.
    Frame awaitAnswer(std::uint64_t id);
    // Takes what the receiver has said already, without waiting: RESULTs now, the answers to
    // later offers kept for awaitAnswer. atMost bounds the frames taken.
    void takeReadyAnswers(std::size_t atMost);
    void takeResult(const Frame& frame);
    void sendContent(const Offered& offered, const AcceptMessage& accept, LinkSendOutcome& outcome);
    void done(std::size_t index);
    void reportProgress(const Offered& offered, std::uint64_t bytes, bool start);
    void failPending(const std::string& reason);

    LinkChannel& channel_;
    FrameWriter writer_;
    FrameReader reader_;
    std::function<void(const LinkSendOutcome&)> fileDone_;
    std::function<void(const LinkProgress&)> progress_;
    const std::atomic<bool>* cancel_;
    std::vector<LinkSendOutcome> outcomes_;
    std::deque<Offered> offered_;
    std::deque<Frame> answers_; // ACCEPTs and REFUSEs that came ahead of their awaitAnswer
    std::size_t window_ = 1;    // offers ahead of the answers
    std::map<std::uint64_t, std::size_t> awaitingResult_; // id to outcome
    std::uint64_t nextId_ = 1;
    std::size_t path_ = 0; // the drop's path being offered
    bool dropRefused_ = false;
    RefuseMessage dropRefusal_;
};

} // namespace vantrope
