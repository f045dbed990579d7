/*
 * Prints the fingerprint of this user's TLS identity, grouped for reading, and the path of the
 * file that holds it. Help and wrong arguments are dealt with before the identity is loaded, so
 * they never create one.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"
#include "platform/TlsIdentity.h"

#include <cstdio>

namespace vantrope::cli {

int runIdentity(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {}, {"--help"}, error);
    if (!parsed || !parsed->operands.empty())
        return usageError("identity", parsed ? "unexpected argument" : error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        // The first use makes the identity, as the window program's first start would.
        const std::string folder = TlsIdentity::defaultFolder();
        const TlsIdentity identity = TlsIdentity::loadOrCreate(folder);
        // The arguments are worked out before anything is written, so an Exception leaves standard
        // output empty and a script gets both lines or none.
        std::printf("fingerprint: %s\nidentity: %s\n",
                    groupedFingerprint(identity.fingerprint()).c_str(),
                    TlsIdentity::filePath(folder).c_str());
        return 0;
    } catch (const Exception& failure) {
        std::fprintf(stderr, "vantrope-cli identity: %s\n", failure.what());
        return 1;
    }
}

} // namespace vantrope::cli
