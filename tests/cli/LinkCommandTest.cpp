/*
 * Runs the pair, unpair, peers, send, history and receive commands as real processes over loopback
 * addresses and checks their output, exit status, stored pins and saved files. Each user has a
 * home folder that outlives single processes, so a pairing made with one receiver is still there
 * for the next one started over the same home. Helpers start a receiver, wait for its port, run
 * the other command against it and hand back its results. The later tests pair first and then send
 * directly, through a capturing or cutting relay, past a relay with a certificate of its own, or
 * over the plaintext wire.
 */
#include "config/PairedPeers.h"
#include "platform/Sha256.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"

#include "CapturingRelay.h"
#include "ChildProcess.h"
#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <sys/socket.h>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// The receiving machine; the sending one is 127.0.0.1, where loopback connections come from.
constexpr char kReceiverHost[] = "127.0.0.2";

// One user's installation: a home, data and state of its own.
class Side
{
public:
    // The variables go through env into the child alone, so two sides with different homes can run
    // at once from the same test process. Each argument stays an element of its own and no shell
    // splits it.
    std::vector<std::string> cli(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{"env",
                                      "HOME=" + home_.str(),
                                      "XDG_DATA_HOME=" + (home_ / "data").string(),
                                      "XDG_STATE_HOME=" + (home_ / "state").string(),
                                      "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                      VANTROPE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // Opens the pins file afresh on each call, so a test sees what the commands have left on disk
    // by then.
    std::vector<PairedPeer> pins() const
    {
        return PairedPeers((home_ / "data/vantrope/paired-peers.json").string()).list();
    }
    // Uses the folder that cli() gives the program as XDG_DATA_HOME plus "vantrope", so this is
    // the identity the side's own processes present.
    std::string fingerprint() const
    {
        return TlsIdentity::loadOrCreate((home_ / "data/vantrope").string()).fingerprint();
    }
    std::filesystem::path operator/(const std::string& name) const { return home_ / name; }

private:
    TempDir home_;
};

// Writes a fingerprint the way the commands print it, in groups of four with a space before each
// group but the first: "abcdef12" becomes "abcd ef12". A length that is no multiple of four leaves
// a shorter last group.
std::string grouped(const std::string& fingerprint)
{
    std::string text;
    for (std::size_t i = 0; i < fingerprint.size(); i += 4)
        text += (i == 0 ? "" : " ") + fingerprint.substr(i, 4);
    return text;
}

std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

// vantrope-cli receive, its standard input ours to answer pairing requests with.
class Receiving
{
public:
    // Returns once the receiver has printed its listening line or 10 s have passed, so a caller
    // can connect at once. Without that line port_ stays 0, which tests check before they go on.
    Receiving(const Side& side, const std::filesystem::path& dir,
              const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args{"receive", "--port", "", "--dir", dir.string()};
        args.insert(args.end(), options.begin(), options.end());
        // Standard error is piped as well, since some tests wait for a line there before their
        // next step.
        process_ = std::make_unique<ChildProcess>(side.cli(args), ChildProcess::StandardError::Pipe,
                                                  ChildProcess::StandardInput::Pipe);
        const auto listening = process_->readLine(10s);
        const std::string prefix = "listening on 0.0.0.0:";
        if (listening && listening->starts_with(prefix))
            port_ = static_cast<std::uint16_t>(std::stoi(listening->substr(prefix.size())));
    }
    // Waits for the process to end, so that another receiver can then be started over the same
    // home and save folder without the two overlapping.
    ~Receiving()
    {
        process_->signal(SIGTERM);
        process_->wait(10s);
    }
    std::uint16_t port() const { return port_; }
    ChildProcess& process() { return *process_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

struct PairingRun
{
    int status = -1;
    std::string out;
    std::string err;
    // The whole line as printed, such as "code: 123 456"; codeIn takes the digits out of it.
    std::string initiatorCode;
    // Empty when the initiator showed no code, or when the receiver printed no line in time.
    std::optional<std::string> requestLine;
};

// vantrope-cli pair toward the peer the arguments name, each user answering once the code is
// shown.
PairingRun pairWith(const Side& initiator, Receiving& responder,
                    const std::vector<std::string>& peer, const std::string& initiatorAnswer,
                    const std::string& responderAnswer)
{
    std::vector<std::string> args{"pair"};
    args.insert(args.end(), peer.begin(), peer.end());
    ChildProcess pairing(initiator.cli(args), ChildProcess::StandardError::Pipe,
                         ChildProcess::StandardInput::Pipe);
    PairingRun run;
    // Without a code line there is nothing to answer; the run then goes straight to the wait, and
    // status and err carry the reason.
    if (const auto code = pairing.readLine(20s)) {
        run.initiatorCode = *code;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(pairing.readLine(5s).value_or(""), "Do the codes match? [y/N]");
        // Read before either answer is written, so both users have their code on display before
        // anyone confirms.
        run.requestLine = responder.process().readLine(20s);
        // An empty answer sends just the newline, which is how a test presses Enter at the [y/N]
        // question.
        pairing.writeInput(initiatorAnswer + "\n");
        responder.process().writeInput(responderAnswer + "\n");
    }
    // Output is collected after the exit, so that lines printed after the answers are in it too.
    run.status = pairing.wait(30s);
    run.out = pairing.out();
    run.err = pairing.err();
    return run;
}

// The port is given apart from the responder because a relay may stand in front of it; the answers
// still go to the responder's own process.
PairingRun pair(const Side& initiator, Receiving& responder, const std::string& host,
                std::uint16_t port, const std::string& initiatorAnswer,
                const std::string& responderAnswer)
{
    return pairWith(initiator, responder, {"--host", host, "--port", std::to_string(port)},
                    initiatorAnswer, responderAnswer);
}

// The code out of "code: 123 456" or "...: code 123 456".
std::string codeIn(const std::string& line)
{
    // Takes the last seven characters, three digits, a space and three digits: of the 13 in "code:
    // 123 456" it keeps those from index 6. A shorter line gives an empty string instead of a
    // substr position out of range.
    return line.size() >= 7 ? line.substr(line.size() - 7) : "";
}

struct SendRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Blocks until the sender exits, up to 60 s. A test that plays the other end itself must therefore
// do so on another thread, started before this call.
SendRun send(const Side& side, const std::string& host, std::uint16_t port,
             const std::vector<std::string>& files, const std::vector<std::string>& options = {})
{
    std::vector<std::string> args{"send", "--host", host, "--port", std::to_string(port)};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    ChildProcess sender(side.cli(args));
    SendRun run;
    run.status = sender.wait(60s);
    run.out = sender.out();
    run.err = sender.err();
    return run;
}

TEST(LinkCommandTest, PairingThroughBothCommandsKeepsEachOthersPin)
{
    Side alice;
    Side bob;
    TempDir saveDir;
    Receiving receiver(bob, saveDir.path(), {"--pairing"});
    // Port 0 means that the receiver never reported that it was listening.
    ASSERT_NE(receiver.port(), 0);

    const PairingRun run = pair(alice, receiver, kReceiverHost, receiver.port(), "y", "y");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.requestLine);
    EXPECT_TRUE(run.initiatorCode.starts_with("code: ")) << run.initiatorCode;
    EXPECT_TRUE(run.requestLine->starts_with("pairing request from 127.0.0.1 ("))
        << *run.requestLine;
    // Only the codes are compared, since the text around them differs between the two commands.
    EXPECT_EQ(codeIn(*run.requestLine), codeIn(run.initiatorCode));
    EXPECT_NE(run.out.find("(" + grouped(bob.fingerprint()) + ")\n"), std::string::npos) << run.out;
    // The request line was already taken by pairWith, so this is the next one: the receiver's
    // report of the finished pairing.
    const auto paired = receiver.process().readLine(10s);
    ASSERT_TRUE(paired);
    EXPECT_TRUE(paired->starts_with("paired with "));
    EXPECT_TRUE(paired->ends_with("(" + grouped(alice.fingerprint()) + ")")) << *paired;

    const auto alicePins = alice.pins();
    const auto bobPins = bob.pins();
    ASSERT_EQ(alicePins.size(), 1u);
    ASSERT_EQ(bobPins.size(), 1u);
    // Each side holds the other's fingerprint. The addresses differ in origin: alice keeps the one
    // she connected to, bob the one her connection came from.
    EXPECT_EQ(alicePins[0].fingerprint, bob.fingerprint());
    EXPECT_EQ(alicePins[0].address, kReceiverHost);
    EXPECT_EQ(bobPins[0].fingerprint, alice.fingerprint());
    EXPECT_EQ(bobPins[0].address, "127.0.0.1");
}

TEST(LinkCommandTest, APeerSavedByNameIsPairedAndListedWithItsPin)
{
    Side alice;
    Side bob;
    TempDir saveDir;
    Receiving receiver(bob, saveDir.path(), {"--pairing"});
    std::filesystem::create_directories(alice / "config/vantrope");
    // Written only now because the port is known once the receiver listens. The entry gives the
    // name "bob" to the address and port that --to looks up below.
    writeFile(alice / "config/vantrope/vantrope.ini",
              "[Peers]\nCount=1\nName1=bob\nHost1=" + std::string(kReceiverHost) +
                  "\nPort1=" + std::to_string(receiver.port()) + "\n");
    ChildProcess before(alice.cli({"peers", "--json", "--wait", "0"}));
    ASSERT_EQ(before.wait(20s), 0) << before.err();
    // The saved peer is listed before it is paired, with a null fingerprint; this makes the later
    // "paired":true an effect of the pairing and not of the settings.
    EXPECT_NE(before.out().find("\"paired\":false"), std::string::npos) << before.out();
    EXPECT_NE(before.out().find("\"fingerprint\":null"), std::string::npos) << before.out();

    const PairingRun run = pairWith(alice, receiver, {"--to", "bob"}, "y", "y");
    ASSERT_EQ(run.status, 0) << run.err;
    ChildProcess after(alice.cli({"peers", "--json", "--wait", "0"}));
    ASSERT_EQ(after.wait(20s), 0) << after.err();
    EXPECT_NE(after.out().find("\"paired\":true"), std::string::npos) << after.out();
    // The JSON holds the fingerprint without spaces, unlike the lines meant for people, which
    // group it.
    EXPECT_NE(after.out().find("\"fingerprint\":\"" + bob.fingerprint() + "\""), std::string::npos)
        << after.out();
}

// A pin as pairing keeps it, for a peer that need not run: its own certificate, name and address.
PairedPeer pinFor(const std::string& name, const std::string& address)
{
    // A new identity on each call, so two pins made with the same name still differ in
    // fingerprint.
    const TlsIdentity peer = TlsIdentity::generate();
    return {name, peer.fingerprint(), peer.certificatePem(), address};
}

std::string upperCase(std::string text)
{
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char may hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct UnpairRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// The peer is passed as one argument, so a grouped fingerprint or a name such as "Desk PC" reaches
// the command with its spaces.
UnpairRun unpair(const Side& side, const std::string& peer)
{
    ChildProcess process(side.cli({"unpair", peer}));
    UnpairRun run;
    run.status = process.wait(20s);
    run.out = process.out();
    run.err = process.err();
    return run;
}

// "paired" of each peer that peers --json lists, by name.
std::map<std::string, bool> pairedByName(const Side& side)
{
    ChildProcess peers(side.cli({"peers", "--json", "--wait", "0"}));
    // Not fatal, as this function returns a value; should the command fail, whatever it printed is
    // still parsed.
    EXPECT_EQ(peers.wait(20s), 0) << peers.err();
    std::map<std::string, bool> paired;
    std::istringstream lines(peers.out());
    // Each output line is a JSON object of its own. A malformed line or a missing key throws and
    // so fails the calling test; of two peers with the same name the later one would win.
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line);
        paired[entry.at("name").get<std::string>()] = entry.at("paired").get<bool>();
    }
    return paired;
}

// Keeps the order of the pins, so comparing the result also checks that the remaining pins were
// not reordered.
std::vector<std::string> fingerprintsOf(const std::vector<PairedPeer>& pins)
{
    std::vector<std::string> fingerprints;
    for (const PairedPeer& pin : pins)
        fingerprints.push_back(pin.fingerprint);
    return fingerprints;
}

TEST(LinkCommandTest, UnpairRemovesThePinItsFingerprintOrNameMeansAndNoOther)
{
    const PairedPeer desk = pinFor("desk", "127.0.0.5");
    const PairedPeer laptop = pinFor("laptop", "127.0.0.6");
    const struct
    {
        const char* label;
        std::string peer;
    } cases[] = {
        {"grouped fingerprint", grouped(desk.fingerprint)},
        {"bare upper-case fingerprint", upperCase(desk.fingerprint)},
        {"name in the pins file", "desk"},
        {"saved name, as peers lists it", "Desk PC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new home for each case, since a successful unpair uses up the pin.
        Side alice;
        std::filesystem::create_directories(alice / "config/vantrope");
        writeFile(alice / "config/vantrope/vantrope.ini",
                  "[Peers]\nCount=2\nName1=Desk PC\nHost1=127.0.0.5\nPort1=9\n"
                  "Name2=laptop\nHost2=127.0.0.6\nPort2=9\n");
        // The pins are put straight into the file the command reads, so no receiver has to run.
        PairedPeers pins((alice / "data/vantrope/paired-peers.json").string());
        pins.add(desk);
        pins.add(laptop);

        const UnpairRun run = unpair(alice, c.peer);
        EXPECT_EQ(run.status, 0) << run.err;
        // The answer names the pin as it was stored, "desk", even when the request said "Desk PC".
        EXPECT_EQ(run.out, "unpaired desk (" + grouped(desk.fingerprint) + ")\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fingerprintsOf(alice.pins()), std::vector{laptop.fingerprint});
        // Both saved peers are still listed: unpairing takes the pin away and leaves the settings
        // entry, whose flag turns to false.
        EXPECT_EQ(pairedByName(alice),
                  (std::map<std::string, bool>{{"Desk PC", false}, {"laptop", true}}));
    }
}

TEST(LinkCommandTest, UnpairRemovesNothingWhereItsPeerIsUnknownOrAmbiguous)
{
    Side alice;
    const PairedPeer desk = pinFor("desk", "127.0.0.5");
    // The same name as desk with another fingerprint and address, which makes "desk" ambiguous.
    const PairedPeer otherDesk = pinFor("desk", "127.0.0.7");
    const PairedPeer laptop = pinFor("laptop", "127.0.0.6");
    PairedPeers pins((alice / "data/vantrope/paired-peers.json").string());
    for (const PairedPeer& pin : {desk, otherDesk, laptop})
        pins.add(pin);
    // The list as the command prints it, in the order the pins were added. It starts with a
    // newline because it follows the colon that ends the message's first line.
    const std::string all = "\n  desk  " + grouped(desk.fingerprint) + "\n  desk  " +
                            grouped(otherDesk.fingerprint) + "\n  laptop  " +
                            grouped(laptop.fingerprint) + "\n";
    // A well-formed fingerprint that no pin has, so the refusal comes from the lookup and not from
    // the argument's form.
    const std::string unpinned = TlsIdentity::generate().fingerprint();
    // An unknown peer gives status 1 and the list of all pins. An ambiguous name gives status 2
    // and lists only the pins it may mean, without laptop.
    const struct
    {
        std::string peer;
        int status;
        std::string err;
    } cases[] = {
        {"printer", 1,
         "vantrope-cli unpair: no paired peer is 'printer'; the paired peers are:" + all},
        {unpinned, 1,
         "vantrope-cli unpair: no paired peer is '" + unpinned + "'; the paired peers are:" + all},
        {"desk", 2,
         "vantrope-cli unpair: 'desk' may name several paired peers; give the fingerprint:\n"
         "  desk  " +
             grouped(desk.fingerprint) + "\n  desk  " + grouped(otherDesk.fingerprint) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        const UnpairRun run = unpair(alice, c.peer);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        // The cases share one home, so each also relies on the ones before it having left all
        // three pins.
        EXPECT_EQ(fingerprintsOf(alice.pins()),
                  (std::vector{desk.fingerprint, otherDesk.fingerprint, laptop.fingerprint}));
    }

    // A pins file that cannot be read is told and left as it is.
    const auto file = alice / "data/vantrope/paired-peers.json";
    // JSON that breaks off inside the array, as a half-written file would.
    writeFile(file, "{\"peers\": [");
    // The laptop pin was in the file until it was overwritten, so the failure is owed to the file
    // and not to an unknown peer.
    const UnpairRun broken = unpair(alice, grouped(laptop.fingerprint));
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_TRUE(broken.err.starts_with("vantrope-cli unpair: cannot read the paired peers " +
                                       file.string() + ": "))
        << broken.err;
    // An exact comparison: a command that wrote back an empty list after the failed read would
    // lose the user's data and fail here.
    EXPECT_EQ(readFile(file), "{\"peers\": [");
}

TEST(LinkCommandTest, ANoOnEitherSideStoresNothing)
{
    // The reason is what the initiator prints, and it tells whose answer was missing. In the last
    // case the initiator only presses Enter, which counts as a no.
    const struct
    {
        const char* initiator;
        const char* responder;
        const char* reason;
    } cases[] = {
        {"n", "y", "the codes were not confirmed here"},
        {"y", "n", "the peer's user did not confirm the codes"},
        {"", "y", "the codes were not confirmed here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.initiator) + "/" + c.responder);
        Side alice;
        Side bob;
        TempDir saveDir;
        Receiving receiver(bob, saveDir.path(), {"--pairing"});
        const PairingRun run =
            pair(alice, receiver, kReceiverHost, receiver.port(), c.initiator, c.responder);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("paired with"), std::string::npos);
        // The receiver is stopped before its output and the pins are checked, so that a late
        // "paired with" line or a late write cannot slip past.
        receiver.process().signal(SIGTERM);
        receiver.process().wait(10s);
        EXPECT_EQ(receiver.process().out().find("paired with"), std::string::npos);
        EXPECT_TRUE(alice.pins().empty());
        EXPECT_TRUE(bob.pins().empty());
    }
}

TEST(LinkCommandTest, PairingIsRefusedWhileTheReceiverDoesNotAllowIt)
{
    Side alice;
    Side bob;
    TempDir saveDir;
    Receiving receiver(bob, saveDir.path());
    // Started directly and not through pairWith, as there will be no code to answer.
    ChildProcess pairing(
        alice.cli({"pair", "--host", kReceiverHost, "--port", std::to_string(receiver.port())}),
        ChildProcess::StandardError::Pipe, ChildProcess::StandardInput::Pipe);
    EXPECT_EQ(pairing.wait(30s), 1);
    // Nothing on standard output means that no code was shown before the refusal.
    EXPECT_EQ(pairing.out(), "");
    EXPECT_NE(pairing.err().find("takes no pairing request"), std::string::npos) << pairing.err();
    EXPECT_TRUE(alice.pins().empty());
    EXPECT_TRUE(bob.pins().empty());
}

// Two installations paired once, the receiver then started with the options a test needs.
class PairedLinkTest : public ::testing::Test
{
protected:
    // Pairs through host:port of a receiver run for it (with a relay in between when given).
    void pairThrough(const std::string& host, std::optional<std::uint16_t> relayTarget = {})
    {
        // This receiver lives only as long as the method and is stopped at its end. What carries
        // over to the one from startReceiver is bob_'s home, with his identity and his pin of
        // alice.
        Receiving receiver(bob_, saveDir_.path(), {"--pairing"});
        std::unique_ptr<CapturingRelay> relay;
        std::uint16_t port = receiver.port();
        if (relayTarget) {
            relay = std::make_unique<CapturingRelay>(host.c_str(), receiver.port());
            port = relay->port();
        }
        const PairingRun run = pair(alice_, receiver, host, port, "y", "y");
        ASSERT_EQ(run.status, 0) << run.err;
        // Waits for the receiver's own report, so that the end of this scope does not stop it
        // before bob's side of the pairing is done.
        ASSERT_TRUE(receiver.process().readLine(10s));
    }
    void startReceiver(const std::vector<std::string>& options = {})
    {
        // With --sha256 the receiver's lines carry a digest, which the resume test looks for.
        std::vector<std::string> all{"--sha256"};
        all.insert(all.end(), options.begin(), options.end());
        receiver_ = std::make_unique<Receiving>(bob_, saveDir_.path(), all);
        ASSERT_NE(receiver_->port(), 0);
    }
    std::string file(const std::string& name, const std::string& content)
    {
        // The name may hold folders: "album/2024/a.jpg" first creates album/2024 below sendDir_.
        // The full path is returned, ready to be passed to send().
        const auto path = sendDir_ / name;
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, content);
        return path.string();
    }
    // alice's file to a receiver on 127.0.0.1 that speaks only the plaintext wire goes out on
    // it, byte for byte.
    void expectPlaintextSendFromAlice()
    {
        // Listens before the sender starts. The plaintext wire uses two connections, the name with
        // its CR LF on the first and the content on the second.
        RawListener plain;
        // On a thread of its own because send() blocks until the sender has exited, which needs
        // someone to accept its connections.
        auto received = std::async(std::launch::async, [&] {
            std::string name;
            std::string content;
            plain.acceptAll(name);
            plain.acceptAll(content);
            return name + "|" + content;
        });
        const SendRun run = send(alice_, "127.0.0.1", plain.port(), {file("note.txt", "hello")});
        EXPECT_EQ(received.get(), "note.txt\r\n|hello");
        EXPECT_EQ(run.status, 0) << run.err;
        // No ", stored as ..." here, unlike a send to the paired receiver.
        EXPECT_EQ(run.out, "sent note.txt (5 bytes)\n");
    }
    // The receiver's lines once it stopped.
    std::string receiverOutput()
    {
        // Ends the receiver and waits, so that the output is complete; a test can send it nothing
        // more afterwards.
        receiver_->process().signal(SIGTERM);
        receiver_->process().wait(10s);
        return receiver_->process().out();
    }

    Side alice_;
    Side bob_;
    TempDir sendDir_;
    TempDir saveDir_;
    // Declared last and so destroyed first: the receiver is stopped before the homes and folders
    // it works in go away.
    std::unique_ptr<Receiving> receiver_;
};

TEST_F(PairedLinkTest, FilesAndAFolderArriveUnderTheirExactNamesAndTheSenderHearsTheStoredName)
{
    pairThrough(kReceiverHost);
    startReceiver({"--collision", "keep"});
    // Occupies the name before the send, so --collision keep has to store the new file beside it
    // as "taken (1).txt".
    writeFile(saveDir_ / "taken.txt", "already here");
    const std::string wave = file("5〜10.txt", "wave dash");
    const std::string taken = file("taken.txt", "new one");
    // The returned paths are not needed, as the album folder itself is passed to send and its
    // files are found from there.
    file("album/2024/a.jpg", "picture a");
    file("album/b.jpg", "picture b");
    const std::string album = (sendDir_ / "album").string();

    const SendRun run = send(alice_, kReceiverHost, receiver_->port(), {wave, taken, album});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("sent 5〜10.txt (9 bytes), stored as 5〜10.txt\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sent taken.txt (7 bytes), stored as taken (1).txt\n"),
              std::string::npos)
        << run.out;
    // The stored name comes back without its folders, although the file lies in album/2024, as the
    // checks below show.
    EXPECT_NE(run.out.find("sent album/2024/a.jpg (9 bytes), stored as a.jpg"), std::string::npos)
        << run.out;

    EXPECT_EQ(readFile(saveDir_ / "5〜10.txt"), "wave dash");
    EXPECT_EQ(readFile(saveDir_ / "taken.txt"), "already here");
    EXPECT_EQ(readFile(saveDir_ / "taken (1).txt"), "new one");
    EXPECT_EQ(readFile(saveDir_ / "album/2024/a.jpg"), "picture a");
    EXPECT_EQ(readFile(saveDir_ / "album/b.jpg"), "picture b");
    // The folder arrives as separate files and not as one archive.
    EXPECT_FALSE(std::filesystem::exists(saveDir_ / "album.zip"));
    const std::string received = receiverOutput();
    EXPECT_NE(received.find("received album/2024/a.jpg (9 bytes) from "), std::string::npos)
        << received;

    // The sender's history keeps the name the file was stored under.
    ChildProcess history(alice_.cli({"history", "--json"}));
    ASSERT_EQ(history.wait(20s), 0) << history.err();
    EXPECT_NE(history.out().find("\"stored_as\":\"taken (1).txt\""), std::string::npos)
        << history.out();
}

TEST_F(PairedLinkTest, ARefusalIsToldWithItsReason)
{
    pairThrough(kReceiverHost);
    // Far more kept free than any disk has: the announced size is refused before a byte comes.
    startReceiver({"--reserve", "1000000000"});
    const SendRun run =
        send(alice_, kReceiverHost, receiver_->port(), {file("a.txt", "x"), file("b.txt", "y")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // One message for each file: the refusal of a.txt does not keep b.txt from being tried and
    // reported.
    EXPECT_NE(run.err.find("vantrope-cli send: a.txt: refused by "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vantrope-cli send: b.txt: refused by "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("reserve"), std::string::npos) << run.err;
    // No entry at all, so not even a .part file was begun.
    EXPECT_TRUE(entriesOf(saveDir_.path()).empty());
}

TEST_F(PairedLinkTest, WhatPassesOnThePathIsTlsAndHoldsNeitherNameNorContent)
{
    const char relayHost[] = "127.0.0.4";
    {
        // Pairs through the relay's address, so the pin is kept for that address.
        Receiving receiver(bob_, saveDir_.path(), {"--pairing"});
        CapturingRelay relay(relayHost, receiver.port());
        const PairingRun run = pair(alice_, receiver, relayHost, relay.port(), "y", "y");
        ASSERT_EQ(run.status, 0) << run.err;
    }
    startReceiver();
    // A new relay on the same address but a port of its own. The pin still applies, as it goes by
    // the address and not by the port used while pairing.
    CapturingRelay relay(relayHost, receiver_->port());
    // A fixed seed, so that a failure can be repeated with the same content.
    std::mt19937 random(7);
    const std::string content = randomContent(random, 256 * 1024);
    const SendRun run = send(alice_, relayHost, relay.port(), {file("secret-plans.txt", content)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(saveDir_ / "secret-plans.txt"), content);

    const std::string passed = relay.fromSender();
    ASSERT_GE(passed.size(), 3u);
    EXPECT_EQ(passed.substr(0, 2), std::string("\x16\x03", 2)); // a TLS handshake record
    // Of the two searches this one covers the name and the next the content, by a 32-byte piece
    // from the middle of the 262144 bytes, long enough not to turn up by chance.
    EXPECT_EQ(passed.find("secret-plans"), std::string::npos);
    EXPECT_EQ(passed.find(content.substr(100000, 32)), std::string::npos);
}

TEST_F(PairedLinkTest, ARelayWithItsOwnCertificateGetsNoTransferThrough)
{
    pairThrough(kReceiverHost);
    startReceiver();
    // The attacker sits where the paired peer was: its address, a port of its own.
    const auto attacker = TlsIdentity::generate();
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, kReceiverHost, &local.sin_addr);
    socklen_t length = sizeof local;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&local), length), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    // The port in local was zero at bind, so the system chose one. This call writes it back into
    // local, from which the send below takes it.
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    // Runs beside the sender, which waits for its handshake. The string it returns names each end
    // that accepted the foreign certificate, so an empty one means that both refused.
    auto relayed = std::async(std::launch::async, [&] {
        UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        std::string outcome;
        try {
            // The relay checks nobody itself, so a failed handshake is the doing of the other
            // end's check.
            TlsConnection::accept(std::move(client), attacker, TlsPeerCheck::unauthenticated());
            outcome += "sender accepted;";
        } catch (const TlsError&) {
        }
        // Tried even after the sender's refusal, so that the receiver's check of its client is
        // tested on its own.
        try {
            TlsConnection::connect(rawConnect(receiver_->port()), attacker,
                                   TlsPeerCheck::unauthenticated());
            outcome += "receiver accepted;";
        } catch (const TlsError&) {
        }
        return outcome;
    });
    const SendRun run = send(alice_, kReceiverHost, ntohs(local.sin_port),
                             {file("a.txt", "x"), file("b.txt", "y")});
    EXPECT_EQ(relayed.get(), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("a.txt: no private link"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("b.txt: no private link"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not the paired one"), std::string::npos) << run.err;
    EXPECT_TRUE(entriesOf(saveDir_.path()).empty());
}

TEST_F(PairedLinkTest, PlaintextFromThePairedAddressIsRefusedAndFromOthersStillStored)
{
    pairThrough(kReceiverHost);
    startReceiver();
    // The paired peer's address, on the plaintext wire: refused with a reset.
    UniqueFd name = rawConnect(receiver_->port(), "127.0.0.1");
    ASSERT_TRUE(name);
    // The result is not checked, since the receiver may have reset the connection before the bytes
    // are out.
    rawSendAll(name.get(), "forged.txt\r\n");
    char byte = 0;
    // A reset gives -1 and a plain close 0; a positive count would mean that the receiver
    // answered.
    EXPECT_LE(::recv(name.get(), &byte, 1, 0), 0);
    // Another machine, unpaired, whose sender no code of ours wrote.
    UniqueFd other = rawConnect(receiver_->port(), "127.0.0.3");
    ASSERT_TRUE(other);
    ASSERT_TRUE(rawSendAll(other.get(), "plain.txt\r\n"));
    rawClose(other);
    ASSERT_TRUE(receiver_->process().readErrLine(10s));
    UniqueFd content = rawConnect(receiver_->port(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(content.get(), "plain bytes"));
    rawClose(content);
    const auto stored = receiver_->process().readLine(10s);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->starts_with("received plain.txt (11 bytes)")) << *stored;
    EXPECT_FALSE(std::filesystem::exists(saveDir_ / "forged.txt"));
    EXPECT_EQ(readFile(saveDir_ / "plain.txt"), "plain bytes");
}

TEST_F(PairedLinkTest, ACutOffFileResumesAndArrivesWhole)
{
    const char relayHost[] = "127.0.0.4";
    {
        // Paired through the relay's address, since both sends below go to that address and need a
        // pin for it.
        Receiving receiver(bob_, saveDir_.path(), {"--pairing"});
        CapturingRelay relay(relayHost, receiver.port());
        ASSERT_EQ(pair(alice_, receiver, relayHost, relay.port(), "y", "y").status, 0);
    }
    startReceiver();
    std::mt19937 random(11);
    // 8 << 20 is 8388608 bytes, and the first relay is told to cut at 3 << 20, or 3145728, so the
    // break falls inside the content.
    const std::string content = randomContent(random, 8 << 20);
    const std::string path = file("big.bin", content);
    {
        CapturingRelay cutting(relayHost, receiver_->port(), 3 << 20);
        const SendRun cut = send(alice_, relayHost, cutting.port(), {path});
        EXPECT_EQ(cut.status, 1) << cut.out;
    }
    // The receiver has seen the end of the cut-off file before the next send.
    ASSERT_TRUE(receiver_->process().readErrLine(10s));
    CapturingRelay relay(relayHost, receiver_->port());
    const SendRun run = send(alice_, relayHost, relay.port(), {path}, {"--sha256"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The offset is left open, because it depends on how much the receiver had kept at the cut.
    EXPECT_TRUE(run.out.starts_with("sent big.bin (" + std::to_string(content.size()) +
                                    " bytes, resumed at "))
        << run.out;
    EXPECT_NE(run.out.find("sha256:" + sha256Of(content)), std::string::npos) << run.out;
    // Digests are compared in place of the contents, so that a failure prints two short strings
    // and not 8 MiB.
    EXPECT_EQ(sha256Of(readFile(saveDir_ / "big.bin")), sha256Of(content));
    EXPECT_NE(receiverOutput().find("sha256:" + sha256Of(content)), std::string::npos);
}

TEST_F(PairedLinkTest, TowardAnUnpairedReceiverTheSenderSpeaksThePlaintextWire)
{
    pairThrough(kReceiverHost);
    expectPlaintextSendFromAlice();
}

TEST_F(PairedLinkTest, OnceUnpairedTheSenderSpeaksThePlaintextWireToThatAddressAgain)
{
    // Paired at the address the plain listener below takes.
    pairThrough("127.0.0.1");
    // Only alice forgets the pairing; bob's home still holds his pin of her. Her own pins are thus
    // what decides which wire she speaks.
    const UnpairRun unpaired = unpair(alice_, grouped(bob_.fingerprint()));
    ASSERT_EQ(unpaired.status, 0) << unpaired.err;
    EXPECT_TRUE(alice_.pins().empty());

    expectPlaintextSendFromAlice();
}

} // namespace
