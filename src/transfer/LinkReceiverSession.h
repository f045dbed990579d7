#pragma once

#include "platform/AllowList.h"
#include "platform/DiskReserve.h"
#include "platform/PeerAddress.h"
#include "transfer/Collision.h"
#include "transfer/HashingWriter.h"
#include "transfer/LinkChannel.h"
#include "transfer/LinkFrameIo.h"
#include "transfer/LinkMessages.h"
#include "transfer/LinkPartRecords.h"
#include "transfer/LinkTargetFolder.h"
#include "transfer/NameLedger.h"
#include "transfer/Receiver.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace vantrope {

class IncomingFile;
class Sha256;

// The peer at the other end of an authenticated link.
struct LinkPeer
{
    std::string id;      // its certificate's fingerprint: what its kept parts are matched by
    std::string name;    // as paired, recorded with each file
    PeerAddress address; // checked against the allow list
};

// What a link receiver shares with the plaintext receiver of the same program: its hooks, the
// ledger of names, the disk reserve, and the rules in force.
struct LinkReceiving
{
    const ReceiverHooks& hooks;
    NameLedger& ledger;
    DiskReserve& reserve;
    LinkPartRecords& parts;
    Collision collision = Collision::Replace;
    AllowList allowFrom;
};

// The receiving side of one drop over a link: every file the peer offers is checked against
// the receiving rules (name, folder path, allow list, disk reserve against the announced size,
// collision) before a byte of it comes, written without a name, put under its name once its
// hash matches what the sender announced at END, or kept as NAME.part when it does not
// complete; each file gets ACCEPT or REFUSE, and a RESULT once its content is in. Offers may
// come ahead of the content of files accepted before them: each is answered as it comes, and
// the contents follow in the order of the accepted offers.
class LinkReceiverSession
{
public:
    LinkReceiverSession(LinkChannel& channel, LinkPeer peer, const LinkReceiving& receiving);
    ~LinkReceiverSession();

    // Serves the drop until the peer ends it; false when the link broke or the peer broke the
    // protocol (reported through the problem hook).
    bool run();

private:
    struct Target; // one accepted file on its way
    void hello();
    void serveOffer(const OfferMessage& offer);
    std::optional<RefuseMessage> prepare(const OfferMessage& offer, Target& target);
    void offerResume(const OfferMessage& offer, Target& target);
    // The oldest accepted file's content, which begins with first.
    void receiveFile(Frame first);
    // Consumes first when it is the file's RESUME.
    void startContent(Target& target, std::optional<Frame>& first);
    void receiveContent(Target& target, std::optional<Frame> first);
    void finish(const EndMessage& end, Target& target);
    // Accepted files whose content never began, when the link ends: the one that was due is
    // kept as a part, as a file cut off; of the others nothing is kept.
    void dropUnstarted(const std::string& detail, int error);
    void keepPart(Target& target, ReceiveProblem problem, bool resumable);
    ReceiveProblem problemFor(const Target& target, ReceiveProblem::Kind kind) const;
    void report(const ReceiveProblem& problem) const;

    LinkChannel& channel_;
    FrameWriter writer_;
    FrameReader reader_;
    LinkPeer peer_;
    const LinkReceiving& receiving_;
    TargetFolders folders_;
    std::deque<std::unique_ptr<Target>> accepted_; // in the order offered
    std::uint64_t acceptedBytes_ = 0;              // still to come for accepted_
    HashingWriter content_;                        // the file in hand's bytes
};

} // namespace vantrope
