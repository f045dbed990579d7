#include "transfer/Pairing.h"

#include "platform/Sha256.h"
#include "transfer/LinkFrameIo.h"
#include "transfer/LinkMessages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sys/socket.h>
#include <thread>

namespace vantrope {
namespace {

using Role = Pairing::Role;
using State = Pairing::State;

const std::string kFingerprintA(32, 'A');
const std::string kFingerprintB(32, 'B');

struct Side
{
    PairingResult result;
    bool stored = false;
    std::string shown;
};

// Both sides over a socket pair, each user answering as told.
void pair(bool initiatorConfirms, bool responderConfirms, Side& a, Side& b)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    SocketChannel initiator{UniqueFd(ends[0])}, responder{UniqueFd(ends[1])};
    std::thread other([&] {
        b.result = runPairing(
            responder, Role::Responder, kFingerprintA, kFingerprintB,
            [&](const std::string& code) {
                b.shown = code;
                return responderConfirms;
            },
            [&] { b.stored = true; });
    });
    a.result = runPairing(
        initiator, Role::Initiator, kFingerprintA, kFingerprintB,
        [&](const std::string& code) {
            a.shown = code;
            return initiatorConfirms;
        },
        [&] { a.stored = true; });
    other.join();
}

TEST(PairingTest, BothSidesShowOneCodeAndPinOnlyWhenBothConfirm)
{
    const struct
    {
        bool a, b;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        Side a, b;
        pair(c.a, c.b, a, b);
        EXPECT_EQ(a.shown, b.shown);
        EXPECT_TRUE(std::regex_match(a.shown, std::regex("[0-9]{3} [0-9]{3}"))) << a.shown;
        const bool both = c.a && c.b;
        EXPECT_EQ(a.stored, both) << c.a << c.b;
        EXPECT_EQ(b.stored, both) << c.a << c.b;
        EXPECT_EQ(a.result.state, both ? State::Paired : State::Rejected);
        EXPECT_EQ(b.result.state, both ? State::Paired : State::Rejected);
    }
}

TEST(PairingTest, CodeIsTheHashOfBothCertificatesAndNoncesModAMillion)
{
    const std::string nonceA(32, '\x01'), nonceB(32, '\x02');
    const std::string code = Pairing::codeFor(kFingerprintA, kFingerprintB, nonceA, nonceB);
    // The same number read from the hex digest, digit by digit.
    Sha256 hash;
    const std::string input = "vantrope-sas-v1" + kFingerprintA + kFingerprintB + nonceA + nonceB;
    hash.update(input.data(), input.size());
    unsigned long number = 0;
    for (const char digit : hash.hexDigest())
        number = (number * 16 + std::stoul(std::string(1, digit), nullptr, 16)) % 1000000;
    char expected[8];
    std::snprintf(expected, sizeof expected, "%03lu %03lu", number / 1000, number % 1000);
    EXPECT_EQ(code, expected);
    EXPECT_NE(code, Pairing::codeFor(kFingerprintB, kFingerprintA, nonceA, nonceB));
    EXPECT_NE(code, Pairing::codeFor(kFingerprintA, kFingerprintB, nonceB, nonceA));
}

// The initiator's half of an exchange whose responder reveals a nonce it did not commit to.
TEST(PairingTest, ABrokenCommitmentFails)
{
    Pairing initiator(Role::Initiator, kFingerprintA, kFingerprintB, std::string(32, 'a'));
    Pairing honest(Role::Responder, kFingerprintA, kFingerprintB, std::string(32, 'b'));
    const std::vector<Frame> commit = honest.start();
    ASSERT_EQ(commit.size(), 1u);
    const std::vector<Frame> nonce = initiator.receive(commit[0]);
    ASSERT_EQ(nonce.size(), 1u);
    EXPECT_EQ(nonce[0].type, FrameType::PairNonce);
    // A different nonce than the one committed to, chosen after seeing nA.
    std::string forged(64, 'c');
    initiator.receive(encode(FrameType::PairReveal, PairValueMessage{forged}));
    EXPECT_EQ(initiator.state(), State::Failed);
    EXPECT_FALSE(initiator.code());
    EXPECT_TRUE(initiator.answer(true).empty());

    // Out of order, or malformed, fails as well.
    Pairing early(Role::Initiator, kFingerprintA, kFingerprintB);
    early.receive({FrameType::PairConfirm, "{}"});
    EXPECT_EQ(early.state(), State::Failed);
    Pairing shortNonce(Role::Responder, kFingerprintA, kFingerprintB);
    shortNonce.start();
    shortNonce.receive(encode(FrameType::PairNonce, PairValueMessage{"abcd"}));
    EXPECT_EQ(shortNonce.state(), State::Failed);
}

// A relay that ends each side's TLS with its own certificate: A sees (fA, fM), B sees (fM, fB).
// Whatever the relay does with the nonces, the two codes bind different certificates.
TEST(PairingTest, AManInTheMiddleWithItsOwnCertificatesGetsDifferentCodes)
{
    const std::string fingerprintM(32, 'M');
    Pairing a(Role::Initiator, kFingerprintA, fingerprintM);
    Pairing relayToA(Role::Responder, kFingerprintA, fingerprintM);
    Pairing relayToB(Role::Initiator, fingerprintM, kFingerprintB);
    Pairing b(Role::Responder, fingerprintM, kFingerprintB);
    // Each half runs honestly, the relay in the middle of both.
    const auto run = [](Pairing& initiator, Pairing& responder) {
        std::vector<Frame> toInitiator = responder.start();
        while (!toInitiator.empty()) {
            std::vector<Frame> toResponder;
            for (const Frame& f : toInitiator)
                for (Frame& g : initiator.receive(f))
                    toResponder.push_back(std::move(g));
            toInitiator.clear();
            for (const Frame& f : toResponder)
                for (Frame& g : responder.receive(f))
                    toInitiator.push_back(std::move(g));
        }
    };
    run(a, relayToA);
    run(relayToB, b);
    ASSERT_TRUE(a.code());
    ASSERT_TRUE(b.code());
    EXPECT_EQ(*a.code(), *relayToA.code());
    EXPECT_EQ(*b.code(), *relayToB.code());
    EXPECT_NE(*a.code(), *b.code());
}

} // namespace
} // namespace vantrope
