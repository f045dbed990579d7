/*
 * Serves the receiving side of one link, from the HELLO to the end of the connection. Each OFFER
 * is checked and answered with ACCEPT or REFUSE, and accepted files queue in accepted_ in the
 * order offered. Another frame, while files are queued, begins the content of the front one, which
 * passes through startContent, receiveContent and finish before the next frame is sorted.
 * acceptedBytes_ moves with the queue, so that the disk reserve counts files still to come. A
 * LinkBroken thrown on the way ends in run, which reports the queued files and the lost link.
 */
#include "transfer/LinkReceiverSession.h"

#include "platform/IncomingFile.h"
#include "platform/NumberedName.h"
#include "platform/Sha256.h"
#include "platform/SystemError.h"
#include "platform/UniqueFd.h"
#include "transfer/LinkTargetFolder.h"
#include "transfer/NameRules.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

RefuseMessage refusal(std::uint64_t id, const char* code, std::string reason)
{
    return {id, code, std::move(reason)};
}

// lstat does not follow links, so a symbolic link counts as taking the name even when it points
// nowhere.
bool exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0;
}

// The name a file will take as things stand: under Keep, the first free numbered one beside a
// file of its name. Publication decides; RESULT says what it decided.
std::string expectedName(const std::string& folder, const std::string& name, Collision collision)
{
    if (collision != Collision::Keep || !exists(folder + "/" + name))
        return name;
    // When the plain name and the first numbered one are taken, the second is returned. With all
    // 9999 taken the plain name is returned after all, which does no harm, as this is only a
    // forecast for ACCEPT.
    for (int number = 1; number < 10000; ++number) {
        std::string numbered = numberedName(name, number);
        if (!exists(folder + "/" + numbered))
            return numbered;
    }
    return name;
}

// Hashes the first length bytes of fd, and copies them to copy when there is one. False
// when fewer could be read, or a copy could not be written.
bool readPart(int fd, std::uint64_t length, Sha256& hash, IncomingFile* copy)
{
    std::vector<char> buffer(256 * 1024);
    std::uint64_t at = 0;
    while (at < length) {
        // The last read is cut to what is left, so that bytes beyond length are not hashed: 600000
        // bytes take reads of 262144, 262144 and 75712 when each comes back full.
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, buffer.size()));
        const ssize_t count = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the file ends before length. It has to fail here, or the loop would
        // go on for ever.
        if (count <= 0)
            return false;
        hash.update(buffer.data(), static_cast<std::size_t>(count));
        int error = 0;
        if (copy && !copy->write(buffer.data(), static_cast<std::size_t>(count), error))
            return false;
        at += static_cast<std::uint64_t>(count);
    }
    return true;
}

} // namespace

// One accepted file, from its OFFER to its RESULT. prepare fills in the paths, the open file and
// the resume offset; the hash is empty until startContent, so that queued files hold no hashing
// state.
struct LinkReceiverSession::Target
{
    std::uint64_t id = 0;
    std::uint64_t size = 0; // as announced
    std::int64_t mtime = 0;
    std::string folder; // the save folder, or the entry's folder under it
    std::string saveFolder;
    std::string name;
    std::unique_ptr<IncomingFile> file;
    NameLedger::Claim claim;
    LinkPartRecords::Key key;
    // A part kept for this key before, whether it matches or not.
    std::optional<LinkPartRecords::Record> oldPart;
    // Told in ACCEPT, then set to what the sender's RESUME says, which may be 0.
    std::uint64_t offset = 0; // bytes of a matching part that may be resumed
    std::string partSha256;
    std::optional<Sha256> hash;
    std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now();
    // This and the two fields below are copied from content_ at END, and finish judges the file by
    // them.
    int writeError = 0;
    bool reserveReached = false;
    std::uint64_t reserveBytes = 0;
};

LinkReceiverSession::LinkReceiverSession(LinkChannel& channel, LinkPeer peer,
                                         const LinkReceiving& receiving)
    : channel_(channel), writer_(channel), reader_(channel, &writer_), peer_(std::move(peer)),
      receiving_(receiving)
{}

// Defined here because the queue's unique_ptrs can delete a Target only where the type is
// complete.
LinkReceiverSession::~LinkReceiverSession() = default;

bool LinkReceiverSession::run()
{
    try {
        hello();
        // Asked after the HELLO exchange and before an OFFER is read. The REFUSE has id 0, as
        // there is no offer it could answer, and the true returned means the link did not break.
        if (!receiving_.allowFrom.admits(peer_.address)) {
            if (receiving_.hooks.senderRefused)
                receiving_.hooks.senderRefused(peer_.address.text());
            writer_.add(encode(refusal(0, "not-allowed", "not an allowed sender")));
            writer_.flush();
            return true;
        }
        while (std::optional<Frame> frame = reader_.next()) {
            // A RESUME, a DATA or the END of an empty file belongs to the front of the queue. With
            // an empty queue the same frame goes on to parseOffer, which refuses it for its type.
            if (frame->type != FrameType::Offer && !accepted_.empty()) {
                receiveFile(std::move(*frame));
                continue;
            }
            const std::optional<OfferMessage> offer = parseOffer(*frame);
            // offer is read right after this, so unexpectedFrame must not return.
            if (!offer)
                unexpectedFrame(*frame);
            serveOffer(*offer);
        }
        // Even an orderly end is a break while the content of accepted files is still due.
        if (!accepted_.empty())
            throw LinkBroken("the link ended", 0);
        writer_.flush();
        return true;
    } catch (const LinkBroken& broken) {
        // An error of 0 means that no system call failed, so the exception's own text becomes the
        // detail.
        ReceiveProblem problem{.kind = Kind::NameBroken,
                               .reason = Reason::ConnectionLost,
                               .peer = peer_.address.text(),
                               .detail = broken.error() ? systemErrorText(broken.error())
                                                        : std::string(broken.what()),
                               .error = broken.error()};
        dropUnstarted(problem.detail, problem.error);
        report(problem);
        // What is held back may still tell the sender of the files stored before the break.
        try {
            writer_.flush();
        } catch (const LinkBroken&) {
        }
        return false;
    }
}

// Reports the files still queued when the link broke. One cut off inside receiveFile has left the
// queue and was reported there, so it is not told twice.
void LinkReceiverSession::dropUnstarted(const std::string& detail, int error)
{
    for (const std::unique_ptr<Target>& target : accepted_) {
        ReceiveProblem problem = problemFor(*target, Kind::Incomplete);
        problem.detail = detail;
        problem.error = error;
        if (target != accepted_.front()) {
            report(problem);
            continue;
        }
        // The file whose content was due is cut off like one whose content had begun: the link
        // may have ended inside its first frame.
        target->claim = receiving_.ledger.claim(target->folder, target->name, peer_.address);
        keepPart(*target, problem, true);
    }
    accepted_.clear();
    acceptedBytes_ = 0;
}

void LinkReceiverSession::hello()
{
    const Frame frame = reader_.expect();
    const std::optional<HelloMessage> hello = parseHello(frame);
    if (!hello)
        unexpectedFrame(frame);
    // The answer is the same for each sender whose HELLO parses. No name is given, so encode
    // leaves that key out.
    writer_.add(encode(HelloMessage{kLinkVersion, linkCapabilities()}));
}

void LinkReceiverSession::serveOffer(const OfferMessage& offer)
{
    auto target = std::make_unique<Target>();
    target->id = offer.id;
    target->size = offer.size;
    target->mtime = offer.mtime;
    // On a refusal the target goes out of scope here, with the file it may have opened, and the
    // link carries on with the next frame.
    if (const std::optional<RefuseMessage> refused = prepare(offer, *target)) {
        writer_.add(encode(*refused));
        return;
    }
    // The offset also sets what the sender does next: above 0 this side expects a RESUME first, at
    // 0 the content starts at once.
    writer_.add(encode(
        AcceptMessage{offer.id, expectedName(target->folder, target->name, receiving_.collision),
                      target->offset, target->partSha256}));
    // Only what is still to come counts: 1000 bytes offered with 400 kept add 600.
    acceptedBytes_ += offer.size - target->offset;
    accepted_.push_back(std::move(target));
}

void LinkReceiverSession::receiveFile(Frame first)
{
    const std::unique_ptr<Target> target = std::move(accepted_.front());
    accepted_.pop_front();
    // Has to take off just what serveOffer added, so it comes before startContent, which may set
    // the offset to 0. In the case of 1000 and 400, taking off 1000 instead of 600 could wrap the
    // unsigned sum.
    acceptedBytes_ -= target->size - target->offset;
    // Declared after target and so destroyed before it, while the file and the hash that content_
    // was given still exist.
    const HashingWriter::Settling settling(content_);
    std::optional<Frame> next(std::move(first));
    try {
        startContent(*target, next);
        receiveContent(*target, std::move(next));
    } catch (const LinkBroken& broken) {
        // What was read before the break is written first: the part keeps all of it.
        content_.settle();
        ReceiveProblem problem = problemFor(*target, Kind::Incomplete);
        problem.detail =
            broken.error() ? systemErrorText(broken.error()) : std::string(broken.what());
        problem.error = broken.error();
        keepPart(*target, problem, true);
        // Passed on so that run can drop the files still queued and report the lost link.
        throw;
    }
}

// Fills target, or returns the refusal to send. The order matters: the names are checked before
// they become part of a path, and the file is created before the reserve is asked, because that is
// asked through its descriptor.
std::optional<RefuseMessage> LinkReceiverSession::prepare(const OfferMessage& offer, Target& target)
{
    ReceiveProblem problem{.kind = Kind::NameRefused,
                           .reason = Reason::NotBareName,
                           .peer = peer_.address.text(),
                           .name = offer.dir.empty() ? offer.name : offer.dir + "/" + offer.name};
    // Captures problem by reference, so each check sets its reason and detail first; the local
    // report and the REFUSE then leave together.
    const auto refuse = [&](const char* code, std::string reason) {
        report(problem);
        return refusal(offer.id, code, std::move(reason));
    };
    if (!acceptedUtf8Name(offer.name))
        return refuse("name", "not a bare file name");
    if (!acceptedRelativeFolder(offer.dir))
        return refuse("path", "not a relative folder path");
    // Asked anew for each offer, so a changed save folder holds from the next file on.
    target.saveFolder = receiving_.hooks.saveFolder ? receiving_.hooks.saveFolder() : std::string();
    // A folder an earlier file went in that is still at its path is in a usable save folder.
    const TargetFolders::Folder* folder = folders_.find(target.saveFolder, offer.dir);
    if (!folder && !usableSaveFolder(target.saveFolder)) {
        problem.reason = Reason::SaveFolderUnusable;
        problem.detail = target.saveFolder;
        return refuse("save-folder", "the save folder is not usable");
    }
    problem.reason = Reason::CannotCreate;
    int error = 0;
    if (!folder)
        folder = folders_.open(target.saveFolder, offer.dir, error);
    // Without a folder checkName is skipped, and error keeps what open put there.
    if (!folder ||
        (error = IncomingFile::checkName(folder->fd.get(), offer.name, folder->nameMax)) != 0) {
        problem.detail = systemErrorText(error);
        problem.error = error;
        return refuse("cannot-create", problem.detail);
    }
    target.folder = folder->path;
    target.name = offer.name;
    try {
        target.file = std::make_unique<IncomingFile>(folder->fd.get(), folder->path);
    } catch (const std::system_error& e) {
        problem.detail = systemErrorText(e.code().value());
        problem.error = e.code().value();
        return refuse("cannot-create", problem.detail);
    }
    // Comes before the reserve check, which counts only bytes beyond the offset set here: 1000
    // offered with 400 kept and 500 queued asks for 1100.
    offerResume(offer, target);
    std::uint64_t reserve = 0;
    // The files accepted before it and still to come take their room first.
    if (receiving_.reserve.below(target.file->fd(), reserve,
                                 offer.size - target.offset + acceptedBytes_) !=
        DiskReserve::Shortage::None) {
        problem.reason = Reason::BelowReserve;
        problem.reserveBytes = reserve;
        return refuse("disk-reserve", "the file would take the free space below the disk "
                                      "reserve of " +
                                          reserveText(reserve));
    }
    return std::nullopt;
}

void LinkReceiverSession::offerResume(const OfferMessage& offer, Target& target)
{
    target.key = {peer_.id, target.folder, target.name};
    // Stays set even when a check below fails, so that startContent can clear away a part that is
    // of no more use.
    target.oldPart = receiving_.parts.find(target.key);
    // Another size or time means the sender's file has changed, so its part is not offered.
    if (!target.oldPart || target.oldPart->size != offer.size ||
        target.oldPart->mtime != offer.mtime)
        return;
    const std::string path = target.folder + "/" + target.oldPart->part;
    // Opened once and then checked and hashed through the descriptor, so that identity, size and
    // hash belong to one file even if the name is taken over meanwhile. A symbolic link at the
    // name is not followed.
    UniqueFd part(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status
    {
    };
    // Only the part this receiver kept: a file that took its name since is not it.
    if (!part || identityOf(part.get()) != target.oldPart->identity ||
        ::fstat(part.get(), &status) != 0 || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > offer.size)
        return;
    Sha256 hash;
    if (!readPart(part.get(), static_cast<std::uint64_t>(status.st_size), hash, nullptr))
        return;
    // Set only after the whole part has been read, so each early return above leaves 0 and the
    // file is sent from its start. A part as long as the file itself is allowed; then no content
    // is missing.
    target.offset = static_cast<std::uint64_t>(status.st_size);
    target.partSha256 = hash.hexDigest();
}

// Makes target ready for its DATA. If a part was offered, first must be the RESUME and is used up
// here; otherwise it is left for receiveContent.
void LinkReceiverSession::startContent(Target& target, std::optional<Frame>& first)
{
    // Claimed only now, so that files of one name in one drop follow each other as they would
    // one by one.
    target.claim = receiving_.ledger.claim(target.folder, target.name, peer_.address);
    // Covers the whole file, resumed bytes included, because END carries the hash of the whole.
    target.hash.emplace();
    if (target.offset > 0) {
        const Frame frame = std::move(*first);
        // Emptied so that receiveContent reads a new frame instead of taking the RESUME for
        // content.
        first.reset();
        // Only the offered offset or 0 will do: after an offer of 400, a RESUME at 200 is an
        // unexpected frame.
        const std::optional<ResumeMessage> resume = parseResume(frame);
        if (!resume || resume->id != target.id ||
            (resume->offset != 0 && resume->offset != target.offset))
            unexpectedFrame(frame);
        target.offset = resume->offset;
    }
    if (target.oldPart) {
        const std::string path = target.folder + "/" + target.oldPart->part;
        if (target.offset > 0) {
            UniqueFd part(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            // Copies the part into the new file and hashes it again, so that both stand at the
            // offset when DATA comes. A failure has to break the link, as the sender has already
            // settled on this offset and will not send those bytes.
            if (!part || !readPart(part.get(), target.offset, *target.hash, target.file.get()))
                throw LinkBroken("the kept part could not be read again", EIO);
        }
        // Its bytes are in the new file now, or it did not match: either way it has had its
        // day, and the new file is kept under its name should this one be cut off too.
        removeIfSame(path, target.oldPart->identity);
        // Goes with the part it described. If this file is cut off too, keepPart writes a new
        // record under the same key.
        receiving_.parts.forget(target.key);
    }
}

void LinkReceiverSession::receiveContent(Target& target, std::optional<Frame> first)
{
    content_.begin(*target.file, *target.hash, receiving_.reserve, target.size - target.offset);
    // Starts at the offset, as those bytes are in the file already: with size 1000 and offset 400,
    // 600 bytes of DATA fill it and one more breaks the link.
    std::uint64_t received = target.offset;
    for (;;) {
        Frame frame = first ? std::move(*first) : reader_.expect();
        first.reset();
        if (frame.type == FrameType::End) {
            const std::optional<EndMessage> end = parseEnd(frame);
            if (!end || end->id != target.id)
                unexpectedFrame(frame);
            // content_ is ended before finish runs, because finish reads the size of the file and
            // the hash that content_ was working on.
            const HashingWriter::Outcome written = content_.end();
            target.writeError = written.writeError;
            target.reserveReached = written.reserveReached;
            target.reserveBytes = written.reserveBytes;
            return finish(*end, target);
        }
        if (frame.type != FrameType::Data)
            unexpectedFrame(frame);
        received += frame.payload.size();
        // Checked before the payload is handed on, so the excess is not written.
        if (received > target.size)
            throw LinkBroken("more content than the file announced", 0);
        // Read to its END even once the writes stopped, so the link serves the next file.
        reader_.recycle(content_.put(std::move(frame.payload)));
    }
}

// Answers END with one RESULT, stored or failed. A failure here concerns this file alone: nothing
// is thrown for it, and the link goes on.
void LinkReceiverSession::finish(const EndMessage& end, Target& target)
{
    ReceiveProblem problem = problemFor(target, Kind::Incomplete);
    // "io-error" stays the code for a failed write or publication; the reserve and hash cases put
    // their own word in its place.
    ResultMessage result{target.id, false, {}, {}, "io-error", {}};
    // Reads problem when it is called, so the reason has to be set first. resumable decides only
    // whether a record is remembered; keepPart runs in either case.
    const auto fail = [&](bool resumable) {
        result.reason = describeReason(problem);
        writer_.add(encode(result));
        keepPart(target, problem, resumable);
    };
    // This and the write error are judged before the hash: a file whose writes stopped is short,
    // and would otherwise be told as a mismatch and lose its chance to resume.
    if (target.reserveReached) {
        problem.reason = Reason::ReserveReached;
        problem.reserveBytes = target.reserveBytes;
        result.code = "disk-reserve";
        return fail(true);
    }
    if (target.writeError) {
        problem.reason = Reason::WriteFailed;
        problem.detail = systemErrorText(target.writeError);
        problem.error = target.writeError;
        return fail(true);
    }
    const std::string digest = target.hash->hexDigest();
    // The sender's count, the size on this disk and the hash must all agree with what was
    // announced and received.
    if (end.bytes != target.size ||
        static_cast<std::uint64_t>(target.file->size()) != target.size || digest != end.sha256) {
        // What came is not the file the sender has: nothing to resume from.
        problem.reason = Reason::CannotStore;
        problem.detail = "its SHA-256 does not match the sender's";
        result.code = "hash-mismatch";
        return fail(false);
    }
    int error = 0;
    const std::string stored =
        target.claim.publish(*target.file, error, receiving_.collision == Collision::Keep);
    // An empty name means that publication failed. The content itself has passed the checks, so it
    // is kept for a resume.
    if (stored.empty()) {
        problem.reason = Reason::CannotStore;
        problem.detail = systemErrorText(error);
        problem.error = error;
        return fail(true);
    }
    // No record has to be forgotten on success, since startContent already dropped the old one.
    writer_.add(encode(ResultMessage{target.id, true, stored, digest, {}, {}}));
    const ReceivedFile received{stored,
                                target.folder + "/" + stored,
                                target.file->size(),
                                digest,
                                peer_.address.text(),
                                0,
                                target.startedAt,
                                peer_.name};
    if (receiving_.hooks.fileReceived)
        receiving_.hooks.fileReceived(received);
}

// Takes problem by value and completes it with the size and the kept name before reporting it.
void LinkReceiverSession::keepPart(Target& target, ReceiveProblem problem, bool resumable)
{
    problem.bytes = target.file->size();
    problem.keptAs = target.claim.keepPart(*target.file);
    // Read after the part has been given its name: the identity includes the time of the last
    // change, which naming a file can move, and an earlier one might then fail the comparison in
    // offerResume.
    const std::optional<FileIdentity> identity = target.file->identity();
    // A record is of use only with a name, an identity and at least one byte. In the other cases
    // the key is forgotten, so that a later offer does not find an outdated part.
    if (resumable && !problem.keptAs.empty() && identity && problem.bytes > 0) {
        receiving_.parts.remember(target.key,
                                  {problem.keptAs, target.size, target.mtime, *identity});
    } else {
        receiving_.parts.forget(target.key);
    }
    report(problem);
}

// ConnectionLost is the starting reason, which the paths for a broken link leave as it is; finish
// sets another one before each failure.
ReceiveProblem LinkReceiverSession::problemFor(const Target& target,
                                               ReceiveProblem::Kind kind) const
{
    return {.kind = kind,
            .reason = Reason::ConnectionLost,
            .peer = peer_.address.text(),
            .name = target.name,
            .startedAt = target.startedAt};
}

// The hook is optional, and without it the problem is dropped.
void LinkReceiverSession::report(const ReceiveProblem& problem) const
{
    if (receiving_.hooks.problem)
        receiving_.hooks.problem(problem);
}

} // namespace vantrope
