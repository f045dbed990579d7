#pragma once

#include "transfer/TClientDataThread.h"

#include <memory>

namespace vantrope {

// Runs the receiver workers' steps on the GUI thread: a worker queues its step there and waits
// until it has run. cancel() releases every waiting worker, and steps still queued then never
// run, so a window that goes away never waits for a worker that waits for the window.
// Create, cancel and destroy it on the GUI thread.
class GuiStepRunner
{
public:
    GuiStepRunner();
    ~GuiStepRunner();
    GuiStepRunner(const GuiStepRunner&) = delete;
    GuiStepRunner& operator=(const GuiStepRunner&) = delete;

    // Callable from any thread; on the GUI thread the step runs at once. A failure of the step
    // comes back to the waiting thread.
    UiStepRunner runner() const;

    // Steps run on the GUI thread too, so none can be half way through.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vantrope
