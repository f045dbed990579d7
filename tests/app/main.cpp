#include "platform/BrokenPipes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists names and may run where no display is available.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Without a settings file beside the executable the program uses the user's config folder,
    // and it keeps its history in the user's state folder; the tests get their own, never the
    // real ones.
    QTemporaryDir config;
    QTemporaryDir state;
    if (!config.isValid() || !state.isValid())
        return 1;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    // Qt and the C library read the locale from these: the tests expect the program's Japanese
    // texts with the C library's English, whatever the locale of the machine that runs them.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("LANGUAGE");
    // The windows are shown on no screen of the user's: the tests expect Qt's offscreen
    // platform, whatever desktop (or none) the shell that runs them has.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the program does: a peer that goes away fails a transfer, not the tests.
    vantrope::catchBrokenPipes();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
