#include "app/GuiStepRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

namespace vantrope {

namespace {

// One waiting worker's step; it lives on that worker's stack while the worker waits.
struct Call
{
    explicit Call(const std::function<void()>& toRun) : step(&toRun) {}

    const std::function<void()>* step;
    bool done = false;
    std::exception_ptr failure;
};

// Wakes the GUI thread with an event that carries no data: the steps themselves pass through
// the runner's mutex, where ThreadSanitizer sees every hand-over, which it cannot do through
// Qt's own event queue.
class Pump : public QObject
{
public:
    explicit Pump(std::function<void()> drain) : drain_(std::move(drain)) {}

protected:
    void customEvent(QEvent*) override { drain_(); }

private:
    std::function<void()> drain_;
};

} // namespace

struct GuiStepRunner::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::deque<Call*> queued;
    std::unique_ptr<Pump> pump;

    // GUI thread.
    void drain()
    {
        std::unique_lock lock(mutex);
        while (!cancelled && !queued.empty()) {
            Call* call = queued.front();
            queued.pop_front();
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*call->step)();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            call->failure = failure;
            call->done = true;
            changed.notify_all();
        }
    }
};

GuiStepRunner::GuiStepRunner() : state_(std::make_shared<State>())
{
    state_->pump = std::make_unique<Pump>([state = state_.get()] { state->drain(); });
}

GuiStepRunner::~GuiStepRunner()
{
    cancel();
    // No worker posts once cancelled, so the pump can go.
    state_->pump.reset();
}

UiStepRunner GuiStepRunner::runner() const
{
    return [state = state_](const std::function<void()>& step) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            step();
            return;
        }
        Call call(step);
        std::unique_lock lock(state->mutex);
        if (state->cancelled)
            return;
        state->queued.push_back(&call);
        QCoreApplication::postEvent(state->pump.get(), new QEvent(QEvent::User));
        state->changed.wait(lock, [&] { return call.done || state->cancelled; });
        if (call.failure)
            std::rethrow_exception(call.failure);
    };
}

void GuiStepRunner::cancel()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        state_->queued.clear();
    }
    state_->changed.notify_all();
}

} // namespace vantrope
