#pragma once

#include <functional>
#include <string>

namespace vantrope {

// Shows a settings failure to the user: text and caption (the application title). The program
// sets a hook that shows a message box; it may be called from any thread and returns once the
// user has seen the message (or at once, when the message is queued). Without a hook the
// message goes to stderr.
using SettingsMessageHook =
    std::function<void(const std::string& text, const std::string& caption)>;

void setSettingsMessageHook(SettingsMessageHook hook);
// Shows 「パラメタファイルエラーです」; a detail (the file and the system's reason) goes on a
// second line.
void showSettingsError(const std::string& detail = {});

} // namespace vantrope
