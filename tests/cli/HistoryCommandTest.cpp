/*
 * Runs the real command-line program as child processes and checks the history it leaves behind.
 * Each test points XDG_STATE_HOME at a temporary folder, so that receivers, senders and the
 * history command meet in one private store. The usual path is to start a receiver, read its port
 * from its first line, send to it, stop it with SIGTERM and wait for its exit. The rows are read
 * after that, when the receiver can write no more.
 */
#include "ChildProcess.h"
#include "RawPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;
using json = nlohmann::json;

namespace {

std::uint16_t listeningPort(ChildProcess& receiver)
{
    const auto listening = receiver.readLine(10s);
    const std::string prefix = "listening on 0.0.0.0:";
    if (!listening || listening->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << listening.value_or("no output");
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(listening->substr(prefix.size())));
}

// Runs "history --json" with any extra options and parses one JSON object per output line, keeping
// the order printed. A non-zero exit is recorded as a failure, but the output is still parsed.
std::vector<json> historyRows(const std::vector<std::string>& options = {})
{
    std::vector<std::string> argv{VANTROPE_CLI, "history", "--json"};
    argv.insert(argv.end(), options.begin(), options.end());
    ChildProcess history(argv);
    EXPECT_EQ(history.wait(10s), 0) << history.err();
    std::vector<json> rows;
    std::size_t start = 0;
    // Each pass takes the text up to the next newline. Text after the last newline would be left
    // out, so a row counts only when its line is complete.
    for (std::size_t end; (end = history.out().find('\n', start)) != std::string::npos;
         start = end + 1)
        rows.push_back(json::parse(history.out().substr(start, end - start)));
    return rows;
}

// The order of the fields matters: stateHome_ is initialised from state_, and it is destroyed
// before state_, so the variable is never set from a folder that does not exist yet.
class HistoryCommandTest : public ::testing::Test
{
protected:
    TempDir state_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", state_.str()};
    TempDir files_;
};

// Two senders on two machines send at once to one receiver; the three programs write the same
// store, and every file shows once as sent and once as received. A file that cannot be opened
// is a failed row, and a sender with --no-history leaves no row.
TEST_F(HistoryCommandTest, SendAndReceiveRecordEveryFile)
{
    TempDir saveDir;
    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--sha256"});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);

    constexpr int kFiles = 8;
    std::vector<std::unique_ptr<ChildProcess>> senders;
    // Different loopback source addresses make the two senders look like two machines to the
    // receiver.
    for (const std::string source : {"127.0.0.2", "127.0.0.3"}) {
        std::vector<std::string> argv{VANTROPE_CLI, "send",   "--host",
                                      "127.0.0.1",  "--port", std::to_string(port),
                                      "--source",   source,   "--sha256"};
        for (int i = 0; i < kFiles; ++i) {
            const auto path = files_ / (source + "-" + std::to_string(i) + ".txt");
            writeFile(path, std::string(100 + i, 'x'));
            argv.push_back(path.string());
        }
        senders.push_back(std::make_unique<ChildProcess>(argv));
    }
    for (auto& sender : senders)
        EXPECT_EQ(sender->wait(60s), 0) << sender->err();
    // The receiver prints a line per stored file, 16 here. Reading them all now also means that
    // the readLine after the unrecorded file waits for that file's own line.
    for (int i = 0; i < 2 * kFiles; ++i)
        ASSERT_TRUE(receiver.readLine(10s)) << receiver.err();

    // The file was never created, so the sender exits with 1 and the receiver gets nothing to
    // record.
    ChildProcess missing({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port",
                          std::to_string(port), (files_ / "missing.txt").string()});
    EXPECT_EQ(missing.wait(10s), 1);
    writeFile(files_ / "unrecorded.txt", "nobody keeps this");
    ChildProcess unrecorded({VANTROPE_CLI, "send", "--no-history", "--host", "127.0.0.1", "--port",
                             std::to_string(port), (files_ / "unrecorded.txt").string()});
    EXPECT_EQ(unrecorded.wait(10s), 0) << unrecorded.err();
    ASSERT_TRUE(receiver.readLine(10s));
    receiver.signal(SIGTERM);
    // Waiting for the exit lets the receiver finish its rows before they are read.
    EXPECT_EQ(receiver.wait(10s), 0);

    const std::vector<json> rows = historyRows();
    std::map<std::string, int> sent;
    std::map<std::string, int> received;
    for (const json& row : rows) {
        const std::string name = row["name"];
        if (name == "unrecorded.txt") {
            // Its sender kept no history; its receiver did.
            EXPECT_EQ(row["direction"], "received");
            continue;
        }
        if (name == "missing.txt") {
            EXPECT_EQ(row["result"], "failed");
            EXPECT_EQ(row["direction"], "sent");
            // The file was never opened, so there is no size to expect; null keeps that apart from
            // a size of 0.
            EXPECT_TRUE(row["expected"].is_null());
            EXPECT_NE(row["reason"].get<std::string>().find("cannot open"), std::string::npos);
            continue;
        }
        ASSERT_EQ(row["result"], "complete") << row.dump();
        const std::string source = name.substr(0, name.find('-'));
        // stoi stops at the dot, so "3.txt" gives 3 and a size of 103.
        const int size = 100 + std::stoi(name.substr(name.find('-') + 1));
        EXPECT_EQ(row["bytes"], size);
        EXPECT_EQ(row["sha256"].get<std::string>().size(), 64u);
        if (row["direction"] == "sent") {
            ++sent[name];
            EXPECT_EQ(row["peer"], "127.0.0.1");
            EXPECT_EQ(row["port"], port);
            EXPECT_EQ(row["expected"], size);
            EXPECT_EQ(row["path"], (files_ / name).string());
        } else {
            ++received[name];
            EXPECT_EQ(row["peer"], source);
            // The sender's port is whatever its system picked, so it can only be checked for being
            // present.
            EXPECT_NE(row["port"], 0);
            // A receiver's row has no expected size, even for a complete file, while the sender's
            // row has the file's size.
            EXPECT_TRUE(row["expected"].is_null());
            EXPECT_EQ(row["path"], (saveDir / name).string());
        }
    }
    EXPECT_EQ(sent.size(), std::size_t{2 * kFiles});
    EXPECT_EQ(received.size(), std::size_t{2 * kFiles});
    // The sizes of the maps show that no name is missing; the counts show that no file was
    // recorded twice in one direction.
    for (const auto& counts : {sent, received})
        for (const auto& [name, count] : counts)
            EXPECT_EQ(count, 1) << name;
    // 34 rows: 16 sent, 16 received, the failed send of missing.txt, and the received row of
    // unrecorded.txt.
    EXPECT_EQ(rows.size(), std::size_t{4 * kFiles + 2});

    // Newest first, and --limit takes the newest.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1]["started"].get<std::string>(), rows[i]["started"].get<std::string>());
    const std::vector<json> newest = historyRows({"--limit", "1"});
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0], rows[0]);
    // One date after every row and one before them all: the first must leave nothing and the
    // second must drop nothing.
    EXPECT_TRUE(historyRows({"--since", "2999-01-01"}).empty());
    EXPECT_EQ(historyRows({"--since", "2000-01-01T00:00Z"}).size(), rows.size());
}

// A store that is no database: the file still goes, the user is told once, and the store is
// left as it was; reading it is an error, not an empty history.
TEST_F(HistoryCommandTest, CorruptStoreIsReportedOnceAndTheTransferGoesOn)
{
    std::filesystem::create_directories(state_ / "vantrope");
    // Bytes of 0x7f lack the header that a SQLite file starts with, so opening the file as a
    // database has to fail.
    const std::string garbage(4096, '\x7f');
    writeFile(state_ / "vantrope/history.sqlite", garbage);
    TempDir saveDir;
    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    std::vector<std::string> argv{VANTROPE_CLI, "send",     "--host",
                                  "127.0.0.1",  "--port",   std::to_string(port),
                                  "--source",   "127.0.0.2"};
    // Three files in one run give each program three chances to repeat its warning.
    for (int i = 0; i < 3; ++i) {
        writeFile(files_ / (std::to_string(i) + ".txt"), "content");
        argv.push_back((files_ / (std::to_string(i) + ".txt")).string());
    }
    ChildProcess sender(argv);
    EXPECT_EQ(sender.wait(30s), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(receiver.readLine(10s));
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);

    for (const ChildProcess* program : {&sender, &receiver}) {
        const std::string& err = program->err();
        EXPECT_NE(err.find("history not recorded: "), std::string::npos) << err;
        // The first and the last place found are the same only if the text occurs once. The check
        // before it is needed, because two failed searches would also compare equal.
        EXPECT_EQ(err.find("history not recorded: "), err.rfind("history not recorded: ")) << err;
    }
    EXPECT_EQ(entriesOf(saveDir.path()), (std::vector<std::string>{"0.txt", "1.txt", "2.txt"}));
    // Compared inside EXPECT_TRUE, so a failure does not print 4096 bytes of garbage.
    EXPECT_TRUE(readFile(state_ / "vantrope/history.sqlite") == garbage);

    ChildProcess history({VANTROPE_CLI, "history"});
    // An unreadable store exits with 1, whereas a store that does not exist yet exits with 0 and
    // prints nothing.
    EXPECT_EQ(history.wait(10s), 1);
    EXPECT_NE(history.err().find("cannot read"), std::string::npos) << history.err();
}

// A refused sender leaves a row on the receiver, as often as it is reported: once a minute per
// address, however often it tries.
TEST_F(HistoryCommandTest, RefusedSendersAreRecordedAsTheyAreReported)
{
    TempDir saveDir;
    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--allow", "127.0.0.2"});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    // Each connection is a temporary, closed at the end of its statement without a byte sent. The
    // address alone has to be enough for the refusal.
    for (const char* source : {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4"})
        ASSERT_TRUE(rawConnect(port, source));
    for (const char* source : {"127.0.0.3", "127.0.0.4"})
        EXPECT_EQ(receiver.readErrLine(10s),
                  "refused connection from " + std::string(source) + ": not an allowed sender");
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);

    const std::vector<json> rows = historyRows();
    // Four connections but two rows, one for each address.
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> peers;
    for (const json& row : rows) {
        peers.insert(row["peer"].get<std::string>());
        EXPECT_EQ(row["direction"], "received");
        EXPECT_EQ(row["result"], "refused");
        EXPECT_EQ(row["reason_code"], "sender-refused");
        EXPECT_EQ(row["reason"], "refused: not one of the allowed senders");
        EXPECT_EQ(row["bytes"], 0);
    }
    EXPECT_EQ(peers, (std::set<std::string>{"127.0.0.3", "127.0.0.4"}));
}

// The history's folder removed while a receiver runs (by hand, by a cleaner): the next file
// makes it again, private as ever, and its row is there.
TEST_F(HistoryCommandTest, AStoreDeletedWhileReceivingIsMadeAgain)
{
    TempDir saveDir;
    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    // Sends one file and waits until the receiver reports it. The sender keeps no history, so the
    // receiver is the one program that writes to the store; "content" is the 7 bytes in the
    // expected line.
    auto send = [&](const std::string& name) {
        writeFile(files_ / name, "content");
        ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port",
                             std::to_string(port), "--source", "127.0.0.2", "--no-history",
                             (files_ / name).string()});
        EXPECT_EQ(sender.wait(30s), 0) << sender.err();
        EXPECT_EQ(receiver.readLine(10s), "received " + name + " (7 bytes)");
    };
    send("before.txt");
    // Its row may be written before, during or after, and the receiver may still be making the
    // store it opens at the start: the removal meets the store at any point. A file made while
    // the folder is emptied leaves it not empty, as `rm -r` would, and it is removed again.
    std::error_code error;
    // remove_all returns the largest uintmax_t on an error. The loop then tries again if the
    // folder was not empty, and any other error ends the test. A folder that is already gone
    // returns 0 and also ends the loop.
    while (std::filesystem::remove_all(state_ / "vantrope", error) ==
           static_cast<std::uintmax_t>(-1))
        ASSERT_EQ(error, std::errc::directory_not_empty) << error.message();
    send("after.txt");
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    // Losing the store must not give the "history not recorded" warning, because the receiver
    // makes a new one.
    EXPECT_EQ(receiver.err(), "");

    const std::vector<json> rows = historyRows();
    // The row of before.txt may or may not have outlived the removal, so the number of rows is
    // left open and just the newest is checked.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["name"], "after.txt");
    // Exact equality: the folder made again must have mode 0700, with no right for group or
    // others.
    EXPECT_EQ(std::filesystem::status(state_ / "vantrope").permissions(),
              std::filesystem::perms::owner_all);
}

// Covers the history command with no store behind it. An empty history is a success with exit code
// 0, while arguments it cannot use exit with 2 and leave standard output empty, so a script never
// takes an error for rows.
TEST_F(HistoryCommandTest, NoStoreYetPrintsNothingAndWrongArgumentsAreRefused)
{
    ChildProcess empty({VANTROPE_CLI, "history"});
    EXPECT_EQ(empty.wait(10s), 0);
    EXPECT_EQ(empty.out(), "");
    // Reading must not create the store's folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(state_ / "vantrope"));

    // Besides malformed values, the list has a day and an hour that do not exist, an option
    // without its value, an unknown option and a stray word.
    const std::vector<std::vector<std::string>> wrong{
        {"--limit", "0"},
        {"--limit", "-3"},
        {"--limit", "ten"},
        {"--since", "yesterday"},
        {"--since", "2026-02-30"},
        {"--since", "2026-12-31T25:00"},
        {"--since"},
        {"--verbose"},
        {"rows"},
    };
    for (const auto& options : wrong) {
        std::vector<std::string> argv{VANTROPE_CLI, "history"};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess history(argv);
        EXPECT_EQ(history.wait(10s), 2) << options[0];
        EXPECT_EQ(history.out(), "");
    }
}

} // namespace
