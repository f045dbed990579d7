#include "transfer/PairingAnswers.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace vantrope {
namespace {

using Answer = PairingAnswers::Answer;

// The session waits on its thread while the user answers on another, before or during the
// wait; each request gets its own answer.
TEST(PairingAnswersTest, AnAnswerFromAnotherThreadReachesItsWaitingRequest)
{
    PairingAnswers answers;
    const std::uint64_t early = answers.open();
    const std::uint64_t yes = answers.open();
    const std::uint64_t no = answers.open();
    EXPECT_NE(early, yes);
    answers.answer(early, true); // before anyone waits: kept
    auto waitYes = std::async(std::launch::async, [&] { return answers.await(yes, 1min); });
    auto waitNo = std::async(std::launch::async, [&] { return answers.await(no, 1min); });
    std::thread user([&] {
        answers.answer(no, false);
        answers.answer(yes, true);
    });
    EXPECT_EQ(answers.await(early, 1min), Answer::Match);
    EXPECT_EQ(waitYes.get(), Answer::Match);
    EXPECT_EQ(waitNo.get(), Answer::NoMatch);
    user.join();
}

// No answer in time declines; an answer after that, or to a request never opened, is dropped
// and trusts nothing later.
TEST(PairingAnswersTest, AnUnansweredRequestTimesOutAndALateAnswerIsDropped)
{
    PairingAnswers answers;
    const std::uint64_t id = answers.open();
    EXPECT_EQ(answers.await(id, 1ms), Answer::TimedOut);
    answers.answer(id, true);
    answers.answer(id + 100, true);
    EXPECT_EQ(answers.await(id, 1ms), Answer::TimedOut);
    EXPECT_EQ(answers.await(id + 100, 1ms), Answer::TimedOut);
}

// Quitting ends a wait under way on another thread and every later one, even one answered.
TEST(PairingAnswersTest, CancellingEndsEveryWaitNowAndLater)
{
    PairingAnswers answers;
    const std::uint64_t waiting = answers.open();
    std::promise<void> started;
    auto wait = std::async(std::launch::async, [&] {
        started.set_value();
        return answers.await(waiting, 10min);
    });
    started.get_future().wait();
    answers.cancelAll();
    EXPECT_EQ(wait.get(), Answer::Cancelled);
    const std::uint64_t later = answers.open();
    answers.answer(later, true);
    EXPECT_EQ(answers.await(later, 10min), Answer::Cancelled);
}

// How a session's end reads for the user, given this side's answer.
TEST(PairingAnswersTest, TheEndOfASessionSaysWhoDeclined)
{
    const auto result = [](Pairing::State state, bool byPeer) {
        PairingResult r;
        r.state = state;
        r.rejectedByPeer = byPeer;
        return r;
    };
    const struct
    {
        PairingResult result;
        std::optional<Answer> answer;
        PairingEnd end;
    } cases[] = {
        {result(Pairing::State::Paired, false), Answer::Match, PairingEnd::Paired},
        {result(Pairing::State::Rejected, true), Answer::Match, PairingEnd::DeclinedByPeer},
        {result(Pairing::State::Rejected, false), Answer::NoMatch, PairingEnd::DeclinedHere},
        {result(Pairing::State::Rejected, false), Answer::TimedOut, PairingEnd::TimedOut},
        {result(Pairing::State::Rejected, false), Answer::Cancelled, PairingEnd::Cancelled},
        {result(Pairing::State::Failed, false), std::nullopt, PairingEnd::Broken},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairingEnd(c.result, c.answer), c.end) << static_cast<int>(c.end);
}

} // namespace
} // namespace vantrope
