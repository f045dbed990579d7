/*
 * Runs the identity command as child processes against a temporary data folder, then checks exit
 * status, output and the key file. One test takes the fingerprint from the file left behind and
 * holds four concurrent outputs against it; the other expects status 1 for an unusable data folder
 * and 2 for an extra argument.
 */
#include "platform/Fingerprint.h"
#include "platform/TlsIdentity.h"

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Several first starts at once (the window program and scripts) print one and the same
// identity: the one in the file, which only its user may read.
TEST(IdentityCommand, ConcurrentFirstUsesPrintTheOneIdentity)
{
    TempDir data;
    ScopedEnv dataHome("XDG_DATA_HOME", data.str());
    std::vector<std::unique_ptr<ChildProcess>> runs;
    // All four start before the first wait, so that their first uses can overlap.
    for (int i = 0; i < 4; ++i)
        runs.push_back(
            std::make_unique<ChildProcess>(std::vector<std::string>{VANTROPE_CLI, "identity"}));
    for (auto& run : runs)
        ASSERT_EQ(run->wait(20s), 0) << run->err();
    const std::string path = (data / "vantrope" / "identity.pem").string();
    // Read after all four have exited, so an identity printed and later replaced would show up.
    const std::string fingerprint = TlsIdentity::fromPem(readFile(path)).fingerprint();
    for (auto& run : runs) {
        EXPECT_EQ(run->out(),
                  "fingerprint: " + groupedFingerprint(fingerprint) + "\nidentity: " + path + "\n");
    }
    struct stat status
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(IdentityCommand, FailuresAndWrongArguments)
{
    TempDir data;
    writeFile(data / "vantrope", "a file where the folder should be");
    ScopedEnv dataHome("XDG_DATA_HOME", data.str());
    ChildProcess blocked({VANTROPE_CLI, "identity"});
    EXPECT_EQ(blocked.wait(20s), 1);
    EXPECT_EQ(blocked.out(), "");
    EXPECT_NE(blocked.err().find("vantrope-cli identity: "), std::string::npos) << blocked.err();

    ChildProcess extra({VANTROPE_CLI, "identity", "now"});
    EXPECT_EQ(extra.wait(20s), 2);
    EXPECT_NE(extra.err().find("Usage: vantrope-cli identity"), std::string::npos);
}

} // namespace
