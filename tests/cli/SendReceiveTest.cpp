#include "ChildProcess.h"
#include "TempDir.h"

#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

struct Reported
{
    std::string name;
    std::string bytes;
    std::string sha256;
};

// "<verb> NAME (N bytes) sha256:HEX"
std::optional<Reported> parseReport(const std::string& verb, const std::string& line)
{
    const std::string prefix = verb + " ";
    const std::string middle = " bytes) sha256:";
    const std::size_t open = line.rfind(" (");
    const std::size_t close = open == std::string::npos ? open : line.find(middle, open);
    if (line.rfind(prefix, 0) != 0 || close == std::string::npos || open < prefix.size())
        return std::nullopt;
    Reported reported{line.substr(prefix.size(), open - prefix.size()),
                      line.substr(open + 2, close - open - 2), line.substr(close + middle.size())};
    if (reported.sha256.size() != 64)
        return std::nullopt;
    return reported;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

TEST(CliSendReceiveTest, FilesArriveByteIdenticalAndAMissingOneFailsTheRun)
{
    TempDir sendDir;
    TempDir saveDir;
    std::string binary(4u << 20, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 2654435761u) >> 11);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "first line\r\nsecond line\n"},
        {"表 data.bin", binary},
        {"empty", ""},
    };
    for (const auto& [name, content] : files)
        writeFile(sendDir / name, content);
    const std::string missing = (sendDir / "missing.txt").string();

    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--sha256"});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string prefix = "listening on 0.0.0.0:";
    ASSERT_EQ(listening->rfind(prefix, 0), 0u) << *listening;
    const std::string port = listening->substr(prefix.size());

    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port, "--sha256",
                         (sendDir / files[0].first).string(), missing,
                         (sendDir / files[1].first).string(), (sendDir / files[2].first).string()});
    EXPECT_EQ(sender.wait(60s), 1);
    EXPECT_EQ(sender.err(), "vantrope-cli send: " + missing + ": cannot open: ファイル " + missing +
                                " は開けません。 No such file or directory\n");
    const std::vector<std::string> sent = lines(sender.out());
    ASSERT_EQ(sent.size(), files.size()) << sender.out();

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, content] = files[i];
        SCOPED_TRACE(name);
        const auto sentReport = parseReport("sent", sent[i]);
        const auto receivedLine = receiver.readLine(10s);
        ASSERT_TRUE(sentReport) << sent[i];
        ASSERT_TRUE(receivedLine);
        const auto receivedReport = parseReport("received", *receivedLine);
        ASSERT_TRUE(receivedReport) << *receivedLine;

        EXPECT_EQ(sentReport->name, name);
        EXPECT_EQ(receivedReport->name, name);
        EXPECT_EQ(sentReport->bytes, std::to_string(content.size()));
        EXPECT_EQ(receivedReport->bytes, sentReport->bytes);
        EXPECT_EQ(sentReport->sha256, sha256Of(content));
        EXPECT_EQ(receivedReport->sha256, sentReport->sha256);
        EXPECT_TRUE(readFile(saveDir / name) == content);
    }

    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

} // namespace
