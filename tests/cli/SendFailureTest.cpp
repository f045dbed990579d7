/*
 * Turns one SendError per row into its message with sendErrorReason and compares the whole text.
 * The errors come from sendFailure, given a kind, an errno value and, for failures met once the
 * content is under way, the bytes done and the total.
 */
#include "cli/SendFailure.h"

#include "SendFailures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrope::cli {
namespace {

using Kind = SendError::Kind;

using test::sendFailure;

TEST(SendFailureTest, EachFailureSaysWhatBrokeAndHowFarItCame)
{
    struct Case
    {
        SendError error;
        std::string reason;
    };
    // The errno picks the wording within a kind as well: NameConnect quotes the system's text for
    // ECONNREFUSED but has its own for EDESTADDRREQ, and ContentSend says "no progress" for
    // ETIMEDOUT where ECONNRESET gives "connection broken". The counts 10 and 20 come out as "10 /
    // 20 bytes".
    const Case cases[] = {
        {sendFailure(Kind::NameConnect, ECONNREFUSED),
         "peer 127.0.0.1:5001 unreachable, nothing sent: Connection refused"},
        {sendFailure(Kind::NameConnect, EDESTADDRREQ),
         "peer 127.0.0.1:5001 unreachable, nothing sent: no usable address for the host"},
        {sendFailure(Kind::ContentConnect, ECONNREFUSED),
         "peer 127.0.0.1:5001 unreachable for the content after the name was sent: Connection "
         "refused"},
        {sendFailure(Kind::NameSend, EPIPE),
         "connection to 127.0.0.1:5001 broken while sending the name: Broken pipe"},
        {sendFailure(Kind::ContentSend, ETIMEDOUT, 10, 20),
         "no progress, gave up after 10 / 20 bytes"},
        {sendFailure(Kind::ContentSend, ECONNRESET, 10, 20),
         "connection broken after 10 / 20 bytes: Connection reset by peer"},
        {sendFailure(Kind::Read, EIO, 10, 20),
         "read failed after 10 / 20 bytes: Input/output error"},
        {sendFailure(Kind::Cancelled, ECANCELED, 10, 20), "cancelled after 10 / 20 bytes"},
        {sendFailure(Kind::NotStored, ECONNRESET, 204800, 204800),
         "all 204800 / 204800 bytes went out, but the receiver did not store the file (it reset "
         "the connection)"},
        {sendFailure(Kind::NameRefused, ECONNRESET),
         "the receiver did not take the name (it reset the connection), content not sent: "
         "Connection reset by peer"},
        {sendFailure(Kind::Changed, 0, 10, 20),
         "the file changed while it was sent, cut off after 10 / 20 bytes"},
    };
    for (const Case& c : cases) {
        // All rows share the one assertion below, so the trace tells which of them failed.
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(sendErrorReason(c.error), c.reason);
    }
}

} // namespace
} // namespace vantrope::cli
