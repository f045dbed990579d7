/*
 * Checks that a worker thread can have a step run on the GUI thread and wait for it, get its
 * exception back, and be released by cancel(). The test body is the GUI thread, so it has to
 * process events before it joins a worker whose step should run.
 */
#include "app/GuiStepRunner.h"

#include "WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace vantrope {
namespace {

TEST(GuiStepRunner, AWorkerWaitsUntilItsStepHasRunOnTheGuiThread)
{
    GuiStepRunner steps;
    QThread* ranOn = nullptr;
    std::atomic<bool> returned = false;
    std::thread worker([&, run = steps.runner()] {
        run([&] { ranOn = QThread::currentThread(); });
        returned = true;
    });
    // Joining first would deadlock: the worker waits for a step that only this thread can run.
    ASSERT_TRUE(test::waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, qApp->thread());
}

TEST(GuiStepRunner, AFailureOfTheStepComesBackToTheWorker)
{
    GuiStepRunner steps;
    std::atomic<bool> caught = false;
    std::thread worker([&, run = steps.runner()] {
        try {
            run([] { throw std::runtime_error("step failed"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return caught.load(); }));
    worker.join();
}

TEST(GuiStepRunner, CancellingReleasesAWaitingWorkerAndItsStepNeverRuns)
{
    bool ran = false;
    {
        GuiStepRunner steps;
        // The GUI thread processes no events here, so the step stays queued.
        std::thread worker([&, run = steps.runner()] { run([&] { ran = true; }); });
        // Cancelling comes before join(), since this thread runs no events and the worker would
        // otherwise wait for ever.
        steps.cancel();
        worker.join();
    }
    // Gives a step left in the queue its chance to run, so that the check below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vantrope
