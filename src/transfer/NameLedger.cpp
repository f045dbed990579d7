#include "transfer/NameLedger.h"

#include "platform/IncomingFile.h"

#include <cerrno>

namespace vantrope {

namespace {

// Far more cut-off files than a user leaves; past it the oldest are forgotten.
constexpr std::size_t kMaxKeptParts = 1024;

} // namespace

NameLedger::NameLedger(Report report) : report_(std::move(report)) {}

NameLedger::Claim NameLedger::claim(const std::string& folder, const std::string& name,
                                    const PeerAddress& peer)
{
    Claim claim;
    bool sweep;
    {
        std::lock_guard lock(mutex_);
        // insert reports true only for the first claim of a folder, so a single thread sweeps it.
        // The sweep runs after the lock is dropped, so disk work and report_ do not hold up other
        // transfers.
        sweep = sweptFolders_.insert(folder).second;
        Overlap& overlap = names_[{folder, name}];
        ++overlap.inFlight;
        claim.ledger_ = this;
        claim.folder_ = folder;
        claim.name_ = name;
        claim.peer_ = peer;
        // publish compares this with the count at the end. If A and B both start at 0 and A
        // finishes first, the count becomes 1: B sees 1 against its 0 and takes a numbered name.
        claim.publishedBefore_ = overlap.published;
    }
    if (sweep) {
        for (const IncomingFile::Leftover& leftover : IncomingFile::removeLeftovers(folder)) {
            if (report_) {
                report_({.kind = ReceiveProblem::Kind::LeftoverRemoved,
                         .reason = ReceiveProblem::Reason::LeftBehind,
                         .name = leftover.name,
                         .bytes = leftover.bytes,
                         .detail = folder});
            }
        }
    }
    return claim;
}

// The name alone proves nothing, as the user may have put another file there. The pointer returned
// is valid until the entry is forgotten or overwritten.
const NameLedger::KeptPart* NameLedger::ownPart(const PartKey& key) const
{
    const auto found = parts_.find(key);
    if (found == parts_.end() ||
        identityAt(std::get<0>(key) + "/" + found->second.name) != found->second.identity)
        return nullptr;
    return &found->second;
}

void NameLedger::removeOwnPart(const PartKey& key)
{
    if (const KeptPart* part = ownPart(key))
        removeIfSame(std::get<0>(key) + "/" + part->name, part->identity);
    forgetPart(key);
}

void NameLedger::rememberPart(const PartKey& key, const std::string& name,
                              const FileIdentity& identity)
{
    // Drops the old age entry first; otherwise partsByAge_ would keep two orders for one key.
    forgetPart(key);
    parts_[key] = {name, identity, nextOrder_};
    partsByAge_[nextOrder_++] = key;
    if (parts_.size() > kMaxKeptParts) {
        // Copied, because forgetPart erases the element this key lives in. Only the record goes;
        // the file stays on disk.
        const PartKey oldest = partsByAge_.begin()->second;
        forgetPart(oldest);
    }
}

void NameLedger::forgetPart(const PartKey& key)
{
    const auto found = parts_.find(key);
    if (found == parts_.end())
        return;
    partsByAge_.erase(found->second.order);
    parts_.erase(found);
}

NameLedger::Claim& NameLedger::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        // The source loses its ledger, so its destructor does not count the same transfer down
        // twice.
        ledger_ = std::exchange(other.ledger_, nullptr);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        peer_ = other.peer_;
        publishedBefore_ = other.publishedBefore_;
    }
    return *this;
}

void NameLedger::Claim::release()
{
    if (!ledger_)
        return;
    std::lock_guard lock(ledger_->mutex_);
    const auto overlap = ledger_->names_.find({folder_, name_});
    // The last transfer out erases the entry, and with it the published count.
    if (--overlap->second.inFlight == 0)
        ledger_->names_.erase(overlap);
    ledger_ = nullptr;
}

std::string NameLedger::Claim::publish(IncomingFile& file, int& error, bool keep)
{
    // One publication at a time: two transfers finishing together must not both see the name
    // as theirs to replace.
    std::lock_guard lock(ledger_->mutex_);
    Overlap& overlap = ledger_->names_.at({folder_, name_});
    std::string stored;
    if (keep) {
        // Nothing is replaced, so the overlaps do not matter: whatever holds the name stays.
        error = file.publishNew(name_);
        if (error == 0)
            stored = name_;
        else if (error == EEXIST)
            stored = file.publishNumbered(name_, error);
        if (!stored.empty())
            ++overlap.published;
    } else if (overlap.published == publishedBefore_) {
        error = file.publish(name_);
        if (error == 0) {
            ++overlap.published;
            stored = name_;
        }
    } else {
        stored = file.publishNumbered(name_, error);
    }
    if (!stored.empty() && stored != name_) {
        // A numbered name taken while a transfer of that very name was in flight: to that
        // transfer it is a publication that overlapped it, as for a plain name.
        if (const auto taken = ledger_->names_.find({folder_, stored});
            taken != ledger_->names_.end())
            ++taken->second.published;
    }
    if (!stored.empty())
        ledger_->removeOwnPart({folder_, name_, peer_});
    return stored;
}

std::string NameLedger::Claim::keepPart(IncomingFile& file)
{
    std::lock_guard lock(ledger_->mutex_);
    const PartKey key{folder_, name_, peer_};
    const KeptPart* stale = ledger_->ownPart(key);
    // Stays empty when the file under the old name is no longer the part kept, so keepPart is not
    // told to replace a stranger's file.
    const std::string replace = stale ? stale->name : std::string();
    const std::string kept = file.keepPart(name_, replace);
    if (kept.empty())
        return kept;
    // The stale part could not be replaced in place, and the newer one is kept beside it.
    if (stale && kept != replace)
        removeIfSame(folder_ + "/" + stale->name, stale->identity);
    // Must follow the last use of stale, whose entry both branches erase. Without an identity the
    // new part could not be recognized later, so nothing is remembered.
    if (const std::optional<FileIdentity> identity = file.identity())
        ledger_->rememberPart(key, kept, *identity);
    else
        ledger_->forgetPart(key);
    return kept;
}

} // namespace vantrope
