#pragma once

#include <string>

namespace vantrope {

// The system's text for an errno value, without trailing blanks, line ends and periods.
std::string systemErrorText(int error);

// Makes systemErrorText speak the messages of the locale named, such as "ja_JP.UTF-8" or "C"
// (the C library's English), in UTF-8 whatever the process's own locale. Until then it follows
// the process's locale. False, and nothing changes, where the system lacks that locale. Called
// before other threads use systemErrorText.
bool setSystemErrorLocale(const char* name);

} // namespace vantrope
