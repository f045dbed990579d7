#include "transfer/TClientDataThread.h"

#include <utility>

namespace vantrope {

TClientDataThread::TClientDataThread(UiStepRunner runOnUi, std::vector<std::string>* target)
    : runOnUi_(std::move(runOnUi)), FTarget(target)
{}

TClientDataThread::~TClientDataThread()
{
    if (thread_.joinable())
        thread_.join();
}

void TClientDataThread::Start()
{
    thread_ = std::thread([this] { Execute(); });
}

void TClientDataThread::Execute()
{
    try {
        if (runOnUi_)
            runOnUi_([this] { AppendLines(); });
        else
            AppendLines();
    } catch (...) {
        // A failing step ends the worker; nobody waits for it and the receiver is not touched.
    }
    finished_ = true;
}

void TClientDataThread::AppendLines()
{
    if (FTarget)
        FTarget->insert(FTarget->end(), FLines.begin(), FLines.end());
}

} // namespace vantrope
