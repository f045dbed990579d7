/*
 * Checks the store of paired peers, a JSON file that several programs may read and change at once.
 * Each peer is built from a newly generated TLS identity, so its fingerprint and certificate
 * belong together unless a test mixes them. Several PairedPeers objects on one path stand in for
 * separate programs: they share nothing but the file.
 */
#include "config/PairedPeers.h"

#include "platform/Exceptions.h"
#include "platform/TlsIdentity.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantrope {
namespace {

PairedPeer peerNamed(const std::string& name, const std::string& address)
{
    // Each call makes a new identity, so two peers differ in fingerprint even under the same name.
    const TlsIdentity identity = TlsIdentity::generate();
    return {name, identity.fingerprint(), identity.certificatePem(), address};
}

bool operator==(const PairedPeer& a, const PairedPeer& b)
{
    return a.name == b.name && a.fingerprint == b.fingerprint &&
           a.certificatePem == b.certificatePem && a.address == b.address;
}

TEST(PairedPeers, RoundTripReplaceFindAndUnpair)
{
    test::TempDir dir;
    // Nothing has made the vantrope folder yet, so the first add must cope with that.
    const std::string path = (dir / "vantrope" / "paired-peers.json").string();
    PairedPeers store(path);
    EXPECT_TRUE(store.list().empty());

    const PairedPeer desk = peerNamed("desk", "192.168.1.5");
    PairedPeer laptop = peerNamed("ノート", "192.168.1.9");
    store.add(desk);
    store.add(laptop);
    laptop.address = "192.168.1.10"; // seen elsewhere later: the same pin, replaced
    // Peers are matched by fingerprint, so this takes the place of the earlier laptop entry: the
    // list still has two, in the same order, and the old address finds nobody.
    store.add(laptop);

    const PairedPeers other(path); // the other program reads the same file
    ASSERT_EQ(other.list().size(), 2u);
    EXPECT_TRUE(other.list()[0] == desk);
    EXPECT_TRUE(other.list()[1] == laptop);
    EXPECT_TRUE(other.findByFingerprint(laptop.fingerprint).value() == laptop);
    EXPECT_EQ(other.findByAddress("192.168.1.5").value().name, "desk");
    EXPECT_FALSE(other.findByAddress("192.168.1.9"));
    EXPECT_FALSE(other.findByAddress(""));

    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask leaves the permission bits: only the owner may read or write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_TRUE(store.remove(desk.fingerprint));
    EXPECT_FALSE(store.remove(desk.fingerprint));
    // This object was made before the removal, so it must look at the file again, not at a
    // remembered list.
    EXPECT_FALSE(other.findByFingerprint(desk.fingerprint));
    EXPECT_EQ(other.list().size(), 1u);
}

TEST(PairedPeers, RefusesPinsThatDoNotMatchAndKeepsAnUnreadableFile)
{
    test::TempDir dir;
    PairedPeers store((dir / "paired-peers.json").string());
    PairedPeer forged = peerNamed("forged", "");
    // A well-formed fingerprint, but of another certificate.
    forged.fingerprint = peerNamed("other", "").fingerprint;
    EXPECT_THROW(store.add(forged), Exception);
    forged.fingerprint = "not a fingerprint";
    EXPECT_THROW(store.add(forged), Exception);

    // A list cut short must raise an error, not count as empty, or the next add would overwrite
    // the user's pins.
    test::writeFile(store.path(), "{\"peers\": [");
    EXPECT_THROW(store.list(), Exception);
    EXPECT_THROW(store.add(peerNamed("new", "")), Exception);
    EXPECT_EQ(test::readFile(store.path()), "{\"peers\": [");
}

// Two programs pairing at once both keep their peer, and a reader meanwhile always sees a
// whole list.
TEST(PairedPeers, ConcurrentChangesKeepEveryPeerAndReadersSeeWholeLists)
{
    test::TempDir dir;
    const std::string path = (dir / "paired-peers.json").string();
    std::vector<PairedPeer> peers;
    for (int i = 0; i < 12; ++i)
        peers.push_back(peerNamed("peer " + std::to_string(i), "10.0.0." + std::to_string(i)));
    std::atomic<bool> done{false};
    auto reader = std::async(std::launch::async, [&] {
        int failures = 0;
        while (!done) {
            try {
                PairedPeers(path).list();
            } catch (const Exception&) {
                ++failures;
            }
        }
        return failures;
    });
    std::vector<std::future<void>> writers;
    for (int w = 0; w < 4; ++w)
        writers.push_back(std::async(std::launch::async, [&, w] {
            PairedPeers store(path);
            // Steps of four share out the peers without overlap: writer 1 adds 1, 5 and 9.
            for (std::size_t i = static_cast<std::size_t>(w); i < peers.size(); i += 4)
                store.add(peers[i]);
        }));
    for (auto& writer : writers)
        writer.get();
    // The reader loops until this is set, so it must come before the wait for its result.
    done = true;
    EXPECT_EQ(reader.get(), 0);
    const PairedPeers store(path);
    // Had one writer saved over another's change, fewer than twelve would be left.
    EXPECT_EQ(store.list().size(), peers.size());
    for (const PairedPeer& peer : peers)
        EXPECT_TRUE(store.findByFingerprint(peer.fingerprint)) << peer.name;
}

} // namespace
} // namespace vantrope
