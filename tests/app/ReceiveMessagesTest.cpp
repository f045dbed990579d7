/*
 * Checks the Japanese title and text made from a receive problem, for a file refused below the
 * disk reserve and for one cut short on reaching it. Both strings are compared in full, so any
 * change of wording or number format fails here.
 */
#include "app/ReceiveMessages.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

// The disk reserve's two problems, in the tray's words.
TEST(ReceiveMessagesTest, TheDiskReserveIsSaidInJapanese)
{
    // The reserve is given in bytes, 536870912 here, and must be shown as 512 MiB.
    const ReceiveMessage refused = receiveProblemMessage({.kind = Kind::NameRefused,
                                                          .reason = Reason::BelowReserve,
                                                          .peer = "192.168.1.7",
                                                          .name = "big.iso",
                                                          .reserveBytes = 512ull << 20});
    EXPECT_EQ(refused.title.toStdString(), "受信を拒否しました");
    EXPECT_EQ(refused.text.toStdString(),
              "192.168.1.7 からのファイル名 \"big.iso\": 空き容量がディスクの予約 512 MiB "
              "を下回っています");
    // Part of this file was kept, so the byte count and the kept name are set as well. The count
    // stays in plain bytes, and the peer, though given, does not appear in the text.
    const ReceiveMessage stopped = receiveProblemMessage({.kind = Kind::Incomplete,
                                                          .reason = Reason::ReserveReached,
                                                          .peer = "192.168.1.7",
                                                          .name = "big.iso",
                                                          .bytes = 1000,
                                                          .keptAs = "big.iso.part",
                                                          .reserveBytes = 512ull << 20});
    EXPECT_EQ(stopped.title.toStdString(), "受信が完了しませんでした");
    EXPECT_EQ(stopped.text.toStdString(),
              "big.iso: 1000 バイトを big.iso.part に残しました（ディスクの予約 512 MiB "
              "に達しました）");
}

} // namespace
} // namespace vantrope
