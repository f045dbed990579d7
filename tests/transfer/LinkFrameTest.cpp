/*
 * Tests the link's wire format at three levels: bytes to frames through FrameDecoder, frame
 * payloads to messages through the parse functions, and the names and folder paths that messages
 * carry. A frame is a type byte, a four-byte big-endian payload length and the payload. Tables of
 * malformed headers, JSON and paths pin down what is refused, with some cases right at a limit or
 * one past it.
 */
#include "transfer/LinkFrame.h"

#include "transfer/LinkMessages.h"
#include "transfer/NameRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrope {
namespace {

// The form of a SHA-256 digest in lower-case hex: 64 digits.
const std::string kHash(64, 'a');

// Frames fed a byte at a time come out whole, in order, and parse back to what was encoded.
TEST(LinkFrameTest, MessagesSurviveTheWireInAnyPieces)
{
    // The explicit length of 4 in the Data frame keeps its leading zero byte, which would
    // otherwise end the string at once. The order matters too: the checks at the end of the test
    // pick frames by index.
    const std::vector<Frame> frames = {
        encode(HelloMessage{1, {"resume", "folders"}}),
        encode(OfferMessage{7, "5〜10.txt", "Photos/2024", 4096, -12}),
        encode(AcceptMessage{7, "5〜10 (1).txt", 100, kHash}),
        encode(RefuseMessage{8, "name", "not a bare file name"}),
        {FrameType::Data, std::string("\0\x16\x03\x01", 4)},
        encode(EndMessage{7, 4096, kHash}),
        encode(ResultMessage{7, true, "x.txt", kHash, {}, {}}),
        encode(ResultMessage{9, false, {}, {}, "hash-mismatch", "why"}),
    };
    std::string wire;
    for (const Frame& frame : frames)
        wire += wireBytes(frame);
    FrameDecoder decoder;
    std::vector<Frame> decoded;
    for (const char byte : wire) {
        decoder.feed(&byte, 1);
        while (std::optional<Frame> frame = decoder.next())
            decoded.push_back(*frame);
    }
    ASSERT_FALSE(decoder.failed()) << decoder.error();
    // An assertion rather than an expectation, because the loop and the checks after it index into
    // decoded.
    ASSERT_EQ(decoded.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(decoded[i].type, frames[i].type);
        EXPECT_EQ(decoded[i].payload, frames[i].payload);
    }
    // Index 1 is the Offer in the list above and index 7, further down, the failed Result.
    const std::optional<OfferMessage> offer = parseOffer(decoded[1]);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->name, "5〜10.txt");
    EXPECT_EQ(offer->dir, "Photos/2024");
    EXPECT_EQ(offer->size, 4096u);
    EXPECT_EQ(offer->mtime, -12);
    const std::optional<ResultMessage> failed = parseResult(decoded[7]);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->stored);
    EXPECT_EQ(failed->code, "hash-mismatch");
}

TEST(LinkFrameTest, LayoutIsTypeThenBigEndianLength)
{
    // Seven bytes: type 5, length 00 00 00 02, then the two of the payload. The literal is split
    // because a and b are hex digits and would be read as part of the \x02 escape.
    EXPECT_EQ(encodeFrame(FrameType::Data, "ab"), std::string("\x05\x00\x00\x00\x02"
                                                              "ab",
                                                              7));
    // Control frames have a smaller cap than Data frames: one byte over it throws, while a Data
    // payload of exactly its own cap passes.
    EXPECT_THROW(encodeFrame(FrameType::Offer, std::string(kMaxControlPayload + 1, 'x')),
                 std::length_error);
    EXPECT_NO_THROW(encodeFrame(FrameType::Data, std::string(kMaxDataPayload, 'x')));
}

// A bad header is an error as soon as its five bytes are in: an oversized length is never
// waited for, let alone buffered.
TEST(LinkFrameTest, BadHeadersFailAtOnce)
{
    // The length is the last four bytes: 00 01 00 01 is 65537, one past 64 KiB, and 00 10 00 01 is
    // 1048577, one past 1 MiB. The strings need their explicit size of 5 because they contain zero
    // bytes.
    const struct
    {
        std::string header;
        const char* why;
    } cases[] = {
        {std::string("\x00\x00\x00\x00\x00", 5), "type 0"},
        {std::string("\x09\x00\x00\x00\x00", 5), "type 9"},
        {std::string("\xff\x00\x00\x00\x00", 5), "type 255"},
        {std::string("\x02\x00\x01\x00\x01", 5), "control over 64 KiB"},
        {std::string("\x05\x00\x10\x00\x01", 5), "data over 1 MiB"},
        {std::string("\x05\xff\xff\xff\xff", 5), "4 GiB"},
    };
    for (const auto& c : cases) {
        FrameDecoder decoder;
        decoder.feed(c.header.data(), c.header.size());
        EXPECT_FALSE(decoder.next()) << c.why;
        EXPECT_TRUE(decoder.failed()) << c.why;
        // The failure lasts: further bytes do not bring the decoder back to giving frames.
        decoder.feed("more", 4);
        EXPECT_FALSE(decoder.next()) << c.why;
    }
    // A length of 00 01 00 00 is exactly 65536 and allowed, so next() is empty here just because
    // the payload has not come yet.
    FrameDecoder atCap;
    const std::string header("\x02\x00\x01\x00\x00", 5);
    atCap.feed(header.data(), header.size());
    EXPECT_FALSE(atCap.next());
    EXPECT_FALSE(atCap.failed());
}

TEST(LinkFrameTest, PayloadsWithWrongFieldsAreRefused)
{
    const auto offer = [](const std::string& json) { return parseOffer({FrameType::Offer, json}); };
    // From the fourth entry on, each is a valid offer but for one field: first mtime is absent,
    // then one value is negative, fractional, of the wrong type or too large. 18446744073709551615
    // is 2^64 - 1, which an unsigned 64-bit integer could hold, yet it is refused. The last entry
    // is no raw literal because it needs the escape for the byte 0xff, which is not valid UTF-8.
    const char* bad[] = {
        "",
        "not json",
        "[1,2]",
        R"({"id":1,"name":"a","dir":"","size":1})",
        R"({"id":-1,"name":"a","dir":"","size":1,"mtime":0})",
        R"({"id":1,"name":7,"dir":"","size":1,"mtime":0})",
        R"({"id":1,"name":"a","dir":"","size":-5,"mtime":0})",
        R"({"id":1,"name":"a","dir":"","size":1.5,"mtime":0})",
        R"({"id":1,"name":"a","dir":"","size":18446744073709551615,"mtime":0})",
        "{\"id\":1,\"name\":\"\xff\",\"dir\":\"\",\"size\":1,\"mtime\":0}",
    };
    for (const char* json : bad)
        EXPECT_FALSE(offer(json)) << json;
    // A field the parser does not know is no reason to refuse the offer.
    EXPECT_TRUE(offer(R"({"id":1,"name":"a","dir":"","size":1,"mtime":0,"later":true})"));
    // A payload of the wrong frame type is not taken either.
    EXPECT_FALSE(
        parseOffer({FrameType::Accept, R"({"id":1,"name":"a","dir":"","size":1,"mtime":0})"}));
    EXPECT_FALSE(parseEnd({FrameType::End, R"({"id":1,"bytes":1,"sha256":"ABC"})"}));
    EXPECT_FALSE(
        parseAccept({FrameType::Accept, R"({"id":1,"storedAs":"a","offset":5,"partSha256":""})"}));
    EXPECT_FALSE(parseResult({FrameType::Result, R"({"id":1,"stored":true,"storedAs":"a"})"}));
}

TEST(LinkFrameTest, NamesAndFolderPathsOfTheLink)
{
    // The empty string and a/b are folder paths but not names. Dots are refused just where they
    // make up a whole component, so ..hidden passes as both.
    const struct
    {
        const char* text;
        bool name;
        bool folder;
    } cases[] = {
        {"5〜10.txt", true, true},   {"表.txt", true, true},     {"", false, true},
        {".", false, false},         {"..", false, false},       {"a/b", false, true},
        {"a/../b", false, false},    {"/etc", false, false},     {"a//b", false, false},
        {"a/", false, false},        {"a:b", false, false},      {"a\\b", false, false},
        {"tab\there", false, false}, {"\xff\xfe", false, false}, {"..hidden", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(acceptedUtf8Name(c.text), c.name) << c.text;
        EXPECT_EQ(acceptedRelativeFolder(c.text), c.folder) << c.text;
    }
}

} // namespace
} // namespace vantrope
