#pragma once

#include "platform/FileIdentity.h"
#include "platform/PeerAddress.h"
#include "transfer/ReceiveProblem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace vantrope {

class IncomingFile;

// What the receiver remembers, across its peers, about the names it stores files under, so
// that received files never silently replace each other and its own leftovers do not pile up:
// - Transfers of one name that overlap in time: the first to finish takes the name, replacing
//   a file that was there before it began (a re-sent, updated file); one that finishes after
//   another of its name was published while it was in flight takes the next free numbered name.
//   A numbered name so taken counts as published for the transfers of that name in flight.
// - A part kept for a cut-off transfer is the receiver's own only while it is the file kept:
//   it is removed when the same peer's file of that name arrives complete, and replaced by that
//   peer's next cut-off one. Anything else under a part's name stays. Remembered for this run,
//   and for the latest parts only (a peer may cut off any number of names); a part from an
//   earlier run, or one forgotten, is neither removed nor replaced.
// - Hidden temporary files that a crashed receiver left in a folder are removed the first time
//   this receiver stores into that folder.
// Every member may be called from any thread.
class NameLedger
{
public:
    using Report = std::function<void(const ReceiveProblem& problem)>;

    // report hears of removed leftovers (on the thread that claims).
    explicit NameLedger(Report report);
    NameLedger(const NameLedger&) = delete;
    NameLedger& operator=(const NameLedger&) = delete;

    // One transfer of a name into a folder, from its name to its end; it ends when released.
    class Claim
    {
    public:
        Claim() = default;
        ~Claim() { release(); }
        Claim(Claim&& other) noexcept { *this = std::move(other); }
        Claim& operator=(Claim&& other) noexcept;

        // Puts the complete file under its name or a numbered one. Returns the name taken, or
        // empty with the errno in error. keep: a file already under the name stays, and this one
        // takes the first free numbered name, chosen atomically.
        std::string publish(IncomingFile& file, int& error, bool keep = false);
        // Keeps an incomplete file beside the others. Returns the name it is kept under,
        // empty when it could not be kept.
        std::string keepPart(IncomingFile& file);

    private:
        friend class NameLedger;
        void release();

        NameLedger* ledger_ = nullptr;
        std::string folder_;
        std::string name_;
        PeerAddress peer_;
        std::uint64_t publishedBefore_ = 0;
    };

    Claim claim(const std::string& folder, const std::string& name, const PeerAddress& peer);

private:
    // Publications under a name (plain or numbered) while any transfer of it was in flight.
    struct Overlap
    {
        int inFlight = 0;
        std::uint64_t published = 0;
    };
    struct KeptPart
    {
        std::string name;
        FileIdentity identity;
        std::uint64_t order = 0; // in partsByAge_
    };
    using NameKey = std::pair<std::string, std::string>;               // folder, name
    using PartKey = std::tuple<std::string, std::string, PeerAddress>; // and peer

    // With mutex_ held: the kept part of key, when the file under its name is still that part.
    const KeptPart* ownPart(const PartKey& key) const;
    void removeOwnPart(const PartKey& key);
    void rememberPart(const PartKey& key, const std::string& name, const FileIdentity& identity);
    void forgetPart(const PartKey& key);

    Report report_;
    std::mutex mutex_;
    std::map<NameKey, Overlap> names_;
    std::map<PartKey, KeptPart> parts_;
    std::map<std::uint64_t, PartKey> partsByAge_;
    std::uint64_t nextOrder_ = 0;
    std::set<std::string> sweptFolders_;
};

} // namespace vantrope
