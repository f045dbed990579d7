/*
 * Offers files to a receiver, streams the accepted ones and records what became of them. After the
 * HELLO exchange, send walks the paths; sendFile queues an offer in offered_, and once the window
 * is full serveOldestOffer takes the oldest answer and sends that content. A file then waits in
 * awaitingResult_ until takeResult settles it. Frames that arrive ahead of their turn are parked
 * in answers_, so they are used in the order they came. Queued offers refer to outcomes_ by index,
 * because that vector grows while they wait. A broken link surfaces as LinkBroken and ends in
 * failPending.
 */
#include "transfer/LinkSenderSession.h"

#include "platform/Sha256.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "transfer/FileReadAhead.h"
#include "transfer/FolderTree.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace vantrope {

std::size_t dropPathIndex(const std::vector<std::string>& paths, const std::string& file,
                          std::size_t last)
{
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        // The added slash keeps the match on whole path parts: "a/b" covers "a/b/c" but not
        // "a/bc". The first match wins when paths overlap.
        if (file == path || file.starts_with(path + "/"))
            return index;
    }
    return last;
}

namespace {

using Status = LinkSendOutcome::Status;

// Pieces this small are gathered with the frames around them; larger ones go through the
// channel's sendFile where the kernel sends files for it (no copy), else as read for the hash.
constexpr std::size_t kCoalesced = 64 * 1024;

// Files offered ahead of their answers toward a receiver that takes that: enough to keep both
// sides busy, few enough that the open files and the receiver's prepared ones stay small.
constexpr std::size_t kWindow = 64;

// After a piece this large the receiver's answers so far are taken; after smaller ones the next
// wait for an answer comes soon enough, and a look per small file would cost more than it does.
constexpr std::size_t kLookAfter = 256 * 1024;

// What a broken link may still hold of the receiver's answers: enough for a window's RESULTs
// and the answers to its offers, and a bound on a peer that keeps sending.
constexpr std::size_t kDrainedAtMost = 4 * kWindow;

std::int64_t mtimeNanoseconds(const struct stat& status)
{
    // Widened before the multiplication, so the product is 64 bits whatever the width of time_t: 2
    // s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

} // namespace

std::string describeOutcome(const LinkSendOutcome& outcome, const std::string& peerName)
{
    const std::string bytes = std::to_string(outcome.bytes) + " bytes";
    switch (outcome.status) {
    case Status::Stored:
        // A resumed file names its stored name just when it differs from the offered one; a file
        // sent whole names it either way.
        if (outcome.resumedAt > 0)
            return "sent " + outcome.name + " (" + bytes + ", resumed at " +
                   std::to_string(outcome.resumedAt) + ")" +
                   (outcome.storedAs != outcome.name ? ", stored as " + outcome.storedAs : "");
        return "sent " + outcome.name + " (" + bytes + "), stored as " + outcome.storedAs;
    case Status::Refused:
        return outcome.name + ": refused by " + peerName + ": " + outcome.reason;
    case Status::Failed:
        break;
    }
    return outcome.name + ": failed at " + peerName + ": " + outcome.reason;
}

LinkSenderSession::LinkSenderSession(LinkChannel& channel,
                                     std::function<void(const LinkSendOutcome&)> fileDone,
                                     std::function<void(const LinkProgress&)> progress,
                                     const std::atomic<bool>* cancel)
    : channel_(channel), writer_(channel), reader_(channel, &writer_),
      fileDone_(std::move(fileDone)), progress_(std::move(progress)), cancel_(cancel)
{}

bool LinkSenderSession::send(const std::vector<std::string>& paths)
{
    try {
        writer_.add(encode(HelloMessage{kLinkVersion, linkCapabilities()}));
        const Frame frame = reader_.expect();
        const std::optional<HelloMessage> hello = parseHello(frame);
        if (!hello)
            unexpectedFrame(frame);
        // A window of 1 makes sendFile wait for each answer before the next offer, which suits a
        // receiver without the capability.
        window_ = hasCapability(*hello, kOffersAhead) ? kWindow : 1;
        for (path_ = 0; path_ < paths.size(); ++path_)
            sendPath(paths[path_]);
        // The last offers never filled the window, so they are served here. RESULTs are waited for
        // afterwards, since a file enters awaitingResult_ only when it is accepted.
        while (!offered_.empty())
            serveOldestOffer();
        while (!awaitingResult_.empty())
            takeResult(reader_.expect());
        writer_.flush();
        channel_.endOutput();
        return true;
    } catch (const LinkBroken& broken) {
        // What came before the break still tells of the files stored.
        try {
            takeReadyAnswers(kDrainedAtMost);
        } catch (const LinkBroken&) {
            // Whatever broke the link keeps the rest.
        }
        // A cancelled drop comes through here too, as ECANCELED; a break without an errno is told
        // by its message.
        failPending(broken.error() ? "the link broke: " + systemErrorText(broken.error())
                                   : std::string("the link broke: ") + broken.what());
        return false;
    }
}

void LinkSenderSession::sendPath(const std::string& path)
{
    struct stat status
    {
    };
    // stat follows links, so a link to a folder is sent as a folder. When it fails, nothing is
    // reported yet: the open below fails as well or settles what the path is.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return sendFolder(path);
    const std::string name = std::filesystem::path(path).filename().string();
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // An open descriptor here means something other than a regular file, or a failed fstat,
        // and both are told as EINVAL. Otherwise errno is still the one open left.
        const int error = file ? EINVAL : errno;
        outcomes_.push_back(
            {.name = name, .path = path, .code = "unreadable", .reason = systemErrorText(error)});
        return done(outcomes_.size() - 1);
    }
    sendFile(file.get(), status, {}, name, path);
}

void LinkSenderSession::sendFolder(const std::string& path)
{
    const FolderTree tree(path);
    tree.walk(
        tree.name(), true,
        [&](const FolderTree::Item& item) {
            if (item.folder)
                return true;
            const std::string& entry = item.archivePath;
            // For the path "/home/photos" and the entry "photos/2020/a.jpg", dir is "photos/2020",
            // name is "a.jpg" and the local path is "/home/photos/2020/a.jpg". The entry's first
            // part is cut because path already ends in that folder.
            const std::size_t slash = entry.rfind('/');
            sendFile(item.file, item.status, entry.substr(0, slash), entry.substr(slash + 1),
                     path + entry.substr(entry.find('/')));
            return true;
        },
        [&](const SkippedEntry& skipped) {
            outcomes_.push_back(
                {.name = skipped.path, .code = "unreadable", .reason = "left out of the folder"});
            done(outcomes_.size() - 1);
        });
}

void LinkSenderSession::sendFile(int fd, const struct stat& status, const std::string& dir,
                                 const std::string& name, const std::string& path)
{
    // Ids start at 1, because a REFUSE with id 0 speaks for the whole drop. Files that end before
    // their offer use one up too, so gaps are normal.
    const std::uint64_t id = nextId_++;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // Recorded before the checks, so a file that is never offered still has an outcome. Its status
    // starts as Failed, which is why the early returns below set just code and reason.
    outcomes_.push_back(
        {.name = dir.empty() ? name : dir + "/" + name, .path = path, .bytes = size});
    const std::size_t index = outcomes_.size() - 1;
    if (!isUtf8(name) || !isUtf8(dir)) {
        outcomes_[index].code = "name";
        outcomes_[index].reason = "its name is not UTF-8";
        return done(index);
    }
    // After a refusal of the whole drop, later files get the same refusal here and nothing is sent
    // for them.
    if (dropRefused_) {
        outcomes_[index].status = Status::Refused;
        outcomes_[index].code = dropRefusal_.code;
        outcomes_[index].reason = dropRefusal_.reason;
        return done(index);
    }
    // The caller's descriptor may be closed before this file's turn comes, so the queue holds a
    // duplicate of its own.
    UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own) {
        outcomes_[index].code = "unreadable";
        outcomes_[index].reason = systemErrorText(errno);
        return done(index);
    }
    writer_.add(encode(OfferMessage{id, name, dir, size, mtimeNanoseconds(status)}));
    offered_.push_back({id, std::move(own), size, index, path_});
    // With a window of 64, the 64th offer makes the first one be served, which leaves 63 waiting.
    // With a window of 1, the offer just made is served at once.
    if (offered_.size() >= window_)
        serveOldestOffer();
}

void LinkSenderSession::serveOldestOffer()
{
    // Taken off the queue first, so that refuseAll below covers just the later offers and this
    // file is not reported twice.
    Offered offered = std::move(offered_.front());
    offered_.pop_front();
    LinkSendOutcome& outcome = outcomes_[offered.index];
    const Frame answer = awaitAnswer(offered.id);
    if (const std::optional<RefuseMessage> refused = parseRefuse(answer)) {
        outcome.status = Status::Refused;
        outcome.code = refused->code;
        outcome.reason = refused->reason;
        done(offered.index);
        // A refusal of the whole drop answers no offer after it.
        if (dropRefused_)
            refuseAll(*refused);
        return;
    }
    const std::optional<AcceptMessage> accept = parseAccept(answer);
    // awaitAnswer compares the id of a REFUSE but not that of an ACCEPT, so the match is made
    // here, before content goes under the wrong id.
    if (!accept || accept->id != offered.id)
        unexpectedFrame(answer);
    outcome.storedAs = accept->storedAs;
    // Entered before the content goes: if the link breaks midway, failPending finds the file here.
    awaitingResult_[offered.id] = offered.index;
    sendContent(offered, *accept, outcome);
}

void LinkSenderSession::refuseAll(const RefuseMessage& refusal)
{
    for (const Offered& offered : offered_) {
        LinkSendOutcome& outcome = outcomes_[offered.index];
        outcome.status = Status::Refused;
        outcome.code = refusal.code;
        outcome.reason = refusal.reason;
        done(offered.index);
    }
    // Emptied so that send does not wait for answers that will not come.
    offered_.clear();
}

void LinkSenderSession::takeReadyAnswers(std::size_t atMost)
{
    for (std::size_t taken = 0; taken < atMost; ++taken) {
        std::optional<Frame> frame = reader_.ready();
        if (!frame)
            return;
        if (frame->type == FrameType::Result)
            takeResult(*frame);
        else
            answers_.push_back(std::move(*frame));
    }
}

Frame LinkSenderSession::awaitAnswer(std::uint64_t id)
{
    for (;;) {
        // Parked frames go before new ones from the link, which keeps the answers in the order
        // they arrived. The queue can yield a RESULT as well, since frames from expect pass
        // through it.
        if (answers_.empty())
            answers_.push_back(reader_.expect());
        Frame frame = std::move(answers_.front());
        answers_.pop_front();
        if (frame.type == FrameType::Result) {
            takeResult(frame);
            continue;
        }
        if (frame.type == FrameType::Refuse) {
            const std::optional<RefuseMessage> refused = parseRefuse(frame);
            // Id 0 refuses the whole drop: this file, and every one after it.
            if (refused && refused->id == 0) {
                dropRefused_ = true;
                dropRefusal_ = *refused;
                return frame;
            }
            if (!refused || refused->id != id)
                unexpectedFrame(frame);
            return frame;
        }
        if (frame.type != FrameType::Accept)
            unexpectedFrame(frame);
        return frame;
    }
}

void LinkSenderSession::takeResult(const Frame& frame)
{
    const std::optional<ResultMessage> result = parseResult(frame);
    if (!result)
        unexpectedFrame(frame);
    // Looked up by id, so RESULTs may come in another order than the files. The entry goes once
    // used, so a second RESULT for the same file counts as unexpected.
    const auto found = awaitingResult_.find(result->id);
    if (found == awaitingResult_.end())
        unexpectedFrame(frame);
    LinkSendOutcome& outcome = outcomes_[found->second];
    // Copied out because the erase below invalidates found.
    const std::size_t index = found->second;
    awaitingResult_.erase(found);
    if (result->stored) {
        outcome.status = Status::Stored;
        outcome.storedAs = result->storedAs;
        outcome.sha256 = result->sha256;
    } else {
        outcome.status = Status::Failed;
        outcome.code = result->code;
        outcome.reason = result->reason;
        outcome.resumedAt = 0;
    }
    done(index);
}

void LinkSenderSession::sendContent(const Offered& offered, const AcceptMessage& accept,
                                    LinkSendOutcome& outcome)
{
    const int fd = offered.file.get();
    const std::uint64_t id = offered.id;
    const std::uint64_t size = offered.size;
    // Optional so that it can be started afresh when the receiver's part turns out not to match.
    std::optional<Sha256> hash(std::in_place);
    std::string piece;
    std::uint64_t at = 0;
    if (accept.offset > 0) {
        // The receiver's part is resumed only when it is this file's beginning; otherwise it
        // starts over. Either way these bytes begin the hash of the whole file.
        Sha256 prefix;
        std::uint64_t hashed = 0;
        // An offset beyond the file's size skips the loop, leaves hashed at 0 and so cannot match.
        // A read that fails or ends early falls short of the offset in the same way.
        while (hashed < accept.offset && accept.offset <= size) {
            const long long count = readFilePiece(fd, hashed,
                                                  static_cast<std::size_t>(std::min<std::uint64_t>(
                                                      accept.offset - hashed, kMaxDataPayload)),
                                                  piece);
            if (count <= 0)
                break;
            prefix.update(piece.data(), piece.size());
            hash->update(piece.data(), piece.size());
            hashed += static_cast<std::uint64_t>(count);
        }
        const bool matches = hashed == accept.offset && prefix.hexDigest() == accept.partSha256;
        // With a size of 10000 and an offset of 4000, a match sends the last 6000 bytes and hash
        // already holds the first 4000. Without one, at is 0, hash is emptied and all 10000 go.
        at = matches ? accept.offset : 0;
        if (!matches)
            hash.emplace();
        outcome.resumedAt = at;
        // Sent even when at is 0, which tells the receiver that its part is not being continued.
        writer_.add(encode(ResumeMessage{id, at}));
    }
    reportProgress(offered, at, true);
    // Read and hashed ahead; the pieces come with room for the frame's header, so each frame
    // goes out as it was read.
    FileReadAhead content(fd, at, size, kFrameHeaderBytes, *hash);
    while (content.next(piece)) {
        if (cancel_ && cancel_->load())
            throw LinkBroken("cancelled", ECANCELED);
        // The piece begins with room for the header, which must not count as content in the
        // frame's length or in at.
        const std::size_t length = piece.size() - kFrameHeaderBytes;
        // Here the kernel takes the bytes from the file by offset, while the hash covers what was
        // read. A change in between shows as a mismatch when the receiver compares hashes.
        if (length > kCoalesced && channel_.sendsFilesInKernel()) {
            writer_.addFileData(fd, at, length);
        } else {
            std::string header;
            appendFrameHeader(header, FrameType::Data, length);
            piece.replace(0, kFrameHeaderBytes, header);
            writer_.addEncoded(piece);
        }
        at += length;
        reportProgress(offered, at, false);
        if (length >= kLookAfter)
            takeReadyAnswers(kWindow);
    }
    // The content ended before the offered size. END still goes out with the count actually sent,
    // and the receiver's RESULT settles the status.
    if (at < size) {
        outcome.code = "changed";
        outcome.reason = "the file changed or could not be read while it was sent";
    }
    writer_.add(encode(EndMessage{id, at, hash->hexDigest()}));
}

void LinkSenderSession::done(std::size_t index)
{
    if (fileDone_)
        fileDone_(outcomes_[index]);
}

void LinkSenderSession::reportProgress(const Offered& offered, std::uint64_t bytes, bool start)
{
    // The pointer to the outcome holds for this call only, as later files appended to outcomes_
    // may move it.
    if (progress_)
        progress_(LinkProgress{offered.path, &outcomes_[offered.index], bytes, start});
}

void LinkSenderSession::failPending(const std::string& reason)
{
    // Unanswered offers join the accepted files in one map keyed by id, so the failures are
    // reported in the order the files were offered.
    for (const Offered& offered : offered_)
        awaitingResult_[offered.id] = offered.index;
    offered_.clear();
    for (const auto& [id, index] : awaitingResult_) {
        outcomes_[index].status = Status::Failed;
        outcomes_[index].code = "link";
        outcomes_[index].reason = reason;
        done(index);
    }
    awaitingResult_.clear();
}

} // namespace vantrope
