/*
 * Checks how a TLS identity is created, kept in a private file, loaded again or refused, using
 * real files in a temporary folder. loadOrCreate is at the centre: its first call writes the file,
 * and later calls must give the same identity or throw without touching what they found.
 * Permissions are checked on disk through modeOf.
 */
#include "platform/TlsIdentity.h"

#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrope {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path)
{
    // lstat describes a symbolic link itself and not its target. The mask removes the file type
    // bits, so 0100600 comes back as 0600.
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Made once with private modes, whatever the umask, and the same identity from then on.
TEST(TlsIdentity, MadeOnceInPrivateFolder)
{
    test::TempDir dir;
    const fs::path folder = dir / "share" / "vantrope";
    // A umask of 0 removes nothing from the requested modes, so the private modes must come from
    // the calls that create the files. The umask belongs to the whole process and is put back
    // right after the call.
    const mode_t oldMask = ::umask(0);
    const TlsIdentity made = TlsIdentity::loadOrCreate(folder.string());
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The missing parent folder is created as well, and is just as private.
    EXPECT_EQ(modeOf(dir / "share"), 0700u);
    EXPECT_EQ(modeOf(TlsIdentity::filePath(folder.string())), 0600u);
    EXPECT_EQ(test::entriesOf(folder), std::vector<std::string>{"identity.pem"});

    const TlsIdentity loaded = TlsIdentity::loadOrCreate(folder.string());
    EXPECT_EQ(loaded.fingerprint(), made.fingerprint());
    EXPECT_TRUE(isFingerprint(made.fingerprint()));
    EXPECT_EQ(pemFingerprint(made.certificatePem()), made.fingerprint());
    EXPECT_EQ(EVP_PKEY_get_bits(made.key()), 256);
    EXPECT_NE(TlsIdentity::generate().fingerprint(), made.fingerprint());
}

TEST(TlsIdentity, ConcurrentFirstStartsAgreeOnOne)
{
    test::TempDir dir;
    const std::string folder = (dir / "vantrope").string();
    std::vector<std::future<std::string>> starts;
    // All eight threads may find the folder missing and generate an identity of their own, but
    // they must all return the one that ends up stored.
    for (int i = 0; i < 8; ++i)
        starts.push_back(std::async(std::launch::async, [&folder] {
            return TlsIdentity::loadOrCreate(folder).fingerprint();
        }));
    const std::string first = starts[0].get();
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i].get(), first);
    EXPECT_EQ(TlsIdentity::loadOrCreate(folder).fingerprint(), first);
    // No temporary file is left behind.
    EXPECT_EQ(test::entriesOf(folder), std::vector<std::string>{"identity.pem"});
}

// A file that is not this user's own private file is refused, never replaced: a damaged
// identity kept as it is keeps its pairings recoverable.
TEST(TlsIdentity, RefusesWhatItCannotTrustAndKeepsIt)
{
    test::TempDir dir;
    const fs::path folder = dir / "vantrope";
    const std::string path = TlsIdentity::filePath(folder.string());
    const std::string pem = TlsIdentity::loadOrCreate(folder.string()).toPem();

    // Neither overwritten nor replaced by a new identity: the content has to be the same after the
    // throw.
    test::writeFile(path, "damaged");
    EXPECT_THROW(TlsIdentity::loadOrCreate(folder.string()), Exception);
    EXPECT_EQ(test::readFile(path), "damaged");

    fs::remove(path);
    // The link leads to a valid identity, so the refusal is due to the link and not to the
    // content.
    test::writeFile(dir / "elsewhere.pem", pem);
    fs::create_symlink(dir / "elsewhere.pem", path);
    EXPECT_THROW(TlsIdentity::loadOrCreate(folder.string()), Exception);

    fs::remove(path);
    test::writeFile(path, pem);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(TlsIdentity::loadOrCreate(folder.string()).toPem(), pem);
    EXPECT_EQ(modeOf(path), 0600u); // narrowed, not refused

    // Only root can give a file to another user, so this part is left out otherwise. Mode and
    // content are still right, which leaves the owner as the reason to refuse.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        EXPECT_THROW(TlsIdentity::loadOrCreate(folder.string()), Exception);
    }
}

TEST(TlsIdentity, FingerprintIsGroupedByFour)
{
    EXPECT_EQ(groupedFingerprint("0123456789abcdef"), "0123 4567 89ab cdef");
    const std::string grouped = groupedFingerprint(TlsIdentity::generate().fingerprint());
    // 64 hex digits make 16 groups of four, with 15 spaces between them.
    EXPECT_EQ(grouped.size(), 64u + 15u);
}

} // namespace
} // namespace vantrope
