#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {

// Runs a step on the UI thread and returns once it has run (or was cancelled at shutdown).
// Without a UI (tests, the command-line tool) the step is simply called.
using UiStepRunner = std::function<void(const std::function<void()>& step)>;

// Hands the lines of one name connection to a list owned by the UI. Created suspended with an
// empty FLines; Start() runs AppendLines on the UI thread once. The owner joins it (the
// destructor does), and may reap it as soon as Finished().
class TClientDataThread
{
public:
    TClientDataThread(UiStepRunner runOnUi, std::vector<std::string>* target);
    ~TClientDataThread();
    TClientDataThread(const TClientDataThread&) = delete;
    TClientDataThread& operator=(const TClientDataThread&) = delete;

    void Start();
    bool Finished() const { return finished_; }

    // Runs on the UI thread: appends FLines to FTarget, if one is bound.
    void AppendLines();

    std::vector<std::string> FLines;

private:
    void Execute();

    UiStepRunner runOnUi_;
    std::vector<std::string>* FTarget;
    std::atomic<bool> finished_ = false;
    std::thread thread_;
};

} // namespace vantrope
