#pragma once

#include <QCoreApplication>
#include <QString>

namespace vantrope {

// The login entry made to follow the Autostart key, with its failures in the user's words.
class AutostartEntryFile
{
    Q_DECLARE_TR_FUNCTIONS(AutostartEntryFile)

public:
    // Makes the entry for the running program, or removes ours; an entry that is not ours is
    // left alone, and leftAlone, where given, then says so. Returns what went wrong, empty when
    // nothing did.
    static QString follow(bool on, QString* leftAlone = nullptr);
};

} // namespace vantrope
