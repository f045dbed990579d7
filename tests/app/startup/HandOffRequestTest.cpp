/*
 * Checks the bytes that one start of the program sends to another: what the encoders produce, that
 * parse gets the same files back, and that it tells a request still arriving (Incomplete) from one
 * that can never become valid (Invalid).
 */
#include "app/startup/HandOffRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrope {
namespace {

using namespace std::string_literals;
using Kind = HandOffRequest::Kind;

TEST(HandOffRequestTest, FilesAreLengthPrefixedBytesAfterAVersionedHeader)
{
    // The header holds the version, 1, and the number of files, 2. Each length is four bytes,
    // highest first, so "/bc" has 0 0 0 3 before it. The s suffix keeps the NUL bytes, at which a
    // plain literal would end.
    EXPECT_EQ(HandOffRequest::encodeSendFiles({"/a", "/bc"}),
              "send-files 1 2\n\0\0\0\x02/a\0\0\0\x03/bc"s);
    EXPECT_EQ(HandOffRequest::encodeShow(), "show\n");
    EXPECT_EQ(HandOffRequest::answerTo(Kind::Show), "shown\n");
    EXPECT_EQ(HandOffRequest::answerTo(Kind::SendFiles), "queued\n");
    EXPECT_EQ(HandOffRequest::answerTo(Kind::Invalid), "");
}

TEST(HandOffRequestTest, EveryRequestReadsBackWholeAndEachPrefixWaitsForMore)
{
    // Only the lengths may separate the files: these hold a line break, bytes that are not UTF-8
    // and a text that looks like a header. The last is 1 + 4095 = 4096 bytes, the longest path
    // tried here that must pass.
    const std::vector<std::string> files = {"/home/u/資料 4月〜6月.xlsx", "/tmp/line\nbreak",
                                            "/tmp/\xff\xfe not UTF-8", "/tmp/send-files 1 1\n",
                                            "/" + std::string(4095, 'x')};
    const std::string sendBytes = HandOffRequest::encodeSendFiles(files);
    const std::string showBytes = HandOffRequest::encodeShow();

    const HandOffRequest send = HandOffRequest::parse(sendBytes);
    EXPECT_EQ(send.kind, Kind::SendFiles);
    EXPECT_EQ(send.files, files);
    const HandOffRequest show = HandOffRequest::parse(showBytes);
    EXPECT_EQ(show.kind, Kind::Show);
    EXPECT_TRUE(show.files.empty());

    for (const std::string* bytes : {&sendBytes, &showBytes})
        for (std::size_t n = 0; n < bytes->size(); ++n)
            ASSERT_EQ(HandOffRequest::parse(bytes->substr(0, n)).kind, Kind::Incomplete) << n;
}

TEST(HandOffRequestTest, WhatIsNoRequestIsRefused)
{
    const std::string one = HandOffRequest::encodeSendFiles({"/a"});
    // Some of these are refused before they are complete: the seven-digit count has no line end
    // yet, and the last length, 0x1001 = 4097, is too long whatever follows. The "a" of the
    // relative path stands apart because "\x01a" would read as one hex escape.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another program", "GET / HTTP/1.0\r\n"},
        {"show with more", "show\nshow\n"},
        {"another version", "send-files 2 1\n\0\0\0\x02/a"s},
        {"no files", "send-files 1 0\n"},
        {"a leading zero", "send-files 1 01\n\0\0\0\x02/a"s},
        {"a count that is no number", "send-files 1 x\n"},
        {"an empty count", "send-files 1 \n"},
        {"a count too long to be real", "send-files 1 1234567"},
        {"bytes after the last file", one + "x"},
        {"a relative path", "send-files 1 1\n\0\0\0\x01"s + "a"},
        {"an empty path", "send-files 1 1\n\0\0\0\0"s},
        {"a NUL in a path", "send-files 1 1\n\0\0\0\x03/a\0"s},
        {"a path longer than Linux allows", "send-files 1 1\n\0\0\x10\x01/"s},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(HandOffRequest::parse(bytes).kind, Kind::Invalid) << name;
}

} // namespace
} // namespace vantrope
