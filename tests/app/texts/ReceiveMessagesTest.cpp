/*
 * Checks the title and text that receiveProblemMessage builds from a ReceiveProblem. Each problem
 * is written with designated initializers that set just the fields its case uses, and the rest
 * keep their defaults. The first test covers how amounts and reserves are written, the second how
 * names and details holding percent signs come through.
 */
#include "app/texts/ReceiveMessages.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

// The disk reserve's problems, in the tray's words.
TEST(ReceiveMessagesTest, TheDiskReserveIsSaidInJapanese)
{
    // The reserve is given in bytes and told in binary units: 512 << 20 is 536,870,912 bytes,
    // shown as 512 MiB.
    const ReceiveMessage refused = receiveProblemMessage({.kind = Kind::NameRefused,
                                                          .reason = Reason::BelowReserve,
                                                          .peer = "192.168.1.7",
                                                          .name = "big.iso",
                                                          .reserveBytes = 512ull << 20});
    EXPECT_EQ(refused.title.toStdString(), "受信を拒否しました");
    EXPECT_EQ(refused.text.toStdString(),
              "192.168.1.7 からのファイル名 \"big.iso\": 空き容量がディスクの予約 512 MiB "
              "を下回っています");
    // Received amounts use decimal units, unlike the reserve: 6,383,828,992 bytes is 6.38 GB,
    // rounded to 6.4 GB, where binary units would give about 5.9 GiB. Both kinds of unit stand in
    // this one message.
    const ReceiveMessage stopped = receiveProblemMessage({.kind = Kind::Incomplete,
                                                          .reason = Reason::ReserveReached,
                                                          .peer = "192.168.1.7",
                                                          .name = "big.iso",
                                                          .bytes = 6383828992,
                                                          .keptAs = "big.iso.part",
                                                          .reserveBytes = 512ull << 20});
    EXPECT_EQ(stopped.title.toStdString(), "受信が完了しませんでした");
    EXPECT_EQ(stopped.text.toStdString(),
              "big.iso: 6.4 GB を big.iso.part に残しました（ディスクの予約 512 MiB "
              "に達しました）");
    // The inode reserve is a count of files, not bytes, so it has its own field and is shown with
    // a thousands separator and no size unit.
    const ReceiveMessage noInodes = receiveProblemMessage({.kind = Kind::NameRefused,
                                                           .reason = Reason::BelowInodeReserve,
                                                           .peer = "192.168.1.7",
                                                           .name = "empty.txt",
                                                           .reserveInodes = 10000});
    EXPECT_EQ(noInodes.text.toStdString(),
              "192.168.1.7 からのファイル名 \"empty.txt\": 作成できるファイルの数 (空き iノード) "
              "が予約の 10,000 個を下回っています");
}

// A peer's file name is shown as it came, even where it holds what looks like a placeholder.
TEST(ReceiveMessagesTest, ANameWithPercentSignsIsShownAsItCame)
{
    // The name and the detail both hold markers that QString::arg would fill. With chained arg
    // calls, a name put in first would bring its own %1 into the text, and the next value would
    // land inside the name.
    const ReceiveMessage lost = receiveProblemMessage({.kind = Kind::Incomplete,
                                                       .reason = Reason::ConnectionLost,
                                                       .peer = "192.168.1.7",
                                                       .name = "100%2 %1.txt",
                                                       .bytes = 7,
                                                       .detail = "%3"});
    EXPECT_EQ(lost.text.toStdString(), "100%2 %1.txt: 7 B を失いました（接続が切れました: %3）");
    // For this kind the detail is the folder and opens the sentence, while above it was the cause
    // and came last. Markers are thus tried in values at both ends of a text.
    const ReceiveMessage removed = receiveProblemMessage({.kind = Kind::LeftoverRemoved,
                                                          .reason = Reason::LeftBehind,
                                                          .name = ".vantrope-%4.tmp",
                                                          .bytes = 9,
                                                          .detail = "/in/%2"});
    EXPECT_EQ(removed.text.toStdString(),
              "/in/%2 の .vantrope-%4.tmp: 9 B（途中で終了した受信の残りです）");
}

} // namespace
} // namespace vantrope
