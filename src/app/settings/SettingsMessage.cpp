#include "app/settings/SettingsMessage.h"

#include "platform/ExecutablePath.h"

#include <QCoreApplication>

#include <iostream>
#include <mutex>

namespace vantrope {

namespace {

std::mutex hookMutex;
SettingsMessageHook currentHook;

std::string caption()
{
    try {
        return applicationTitle();
    } catch (...) {
        // The message matters more than its caption.
        return {};
    }
}

} // namespace

void setSettingsMessageHook(SettingsMessageHook hook)
{
    std::lock_guard lock(hookMutex);
    currentHook = std::move(hook);
}

void showSettingsError(const std::string& detail)
{
    std::string text =
        QCoreApplication::translate("SettingsMessage", "パラメタファイルエラーです").toStdString();
    if (!detail.empty())
        text += "\n" + detail;
    SettingsMessageHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = currentHook;
    }
    // Called outside the lock: the hook may wait for the user, and other threads may need it.
    if (hook)
        hook(text, caption());
    else
        std::cerr << caption() << ": " << text << std::endl;
}

} // namespace vantrope
