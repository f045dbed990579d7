#include "app/GuiStepRunner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace vantrope {

struct GuiStepRunner::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
};

namespace {

struct Call
{
    bool done = false;
    std::exception_ptr failure;
};

} // namespace

GuiStepRunner::GuiStepRunner() : state_(std::make_shared<State>()) {}

GuiStepRunner::~GuiStepRunner()
{
    cancel();
}

UiStepRunner GuiStepRunner::runner() const
{
    return [state = state_](const std::function<void()>& step) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            step();
            return;
        }
        auto call = std::make_shared<Call>();
        {
            std::lock_guard lock(state->mutex);
            if (state->cancelled)
                return;
        }
        // The step is copied: once cancelled, the worker that owns the original may be gone.
        QMetaObject::invokeMethod(
            app,
            [state, call, step] {
                {
                    std::lock_guard lock(state->mutex);
                    if (state->cancelled)
                        return;
                }
                std::exception_ptr failure;
                try {
                    step();
                } catch (...) {
                    failure = std::current_exception();
                }
                {
                    std::lock_guard lock(state->mutex);
                    call->done = true;
                    call->failure = failure;
                }
                state->changed.notify_all();
            },
            Qt::QueuedConnection);

        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return call->done || state->cancelled; });
        if (call->failure)
            std::rethrow_exception(call->failure);
    };
}

void GuiStepRunner::cancel()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->changed.notify_all();
}

} // namespace vantrope
