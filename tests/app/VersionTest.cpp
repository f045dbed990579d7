#include "app/window/AboutDialog.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>

#include <chrono>
#include <string>

namespace vantrope {
namespace {

using namespace std::chrono_literals;

// The version the build was configured with, handed over by the build as it stands in
// project(VERSION): every place that shows a version must show this one.
constexpr const char* configuredVersion = CONFIGURED_VERSION;

TEST(VersionTest, TheAboutBoxShowsTheConfiguredVersion)
{
    AboutDialog box;
    QStringList texts;
    for (const QLabel* label : box.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ver. ") + QString::fromUtf8(configuredVersion)))
        << texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(VersionTest, BothProgramsPrintTheConfiguredVersion)
{
    const struct
    {
        const char* program;
        const char* name;
    } programs[] = {{VANTROPE_PROGRAM, "vantrope"}, {VANTROPE_CLI, "vantrope-cli"}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        test::ChildProcess child({program.program, "--version"});
        EXPECT_EQ(child.wait(30s), 0) << child.err();
        EXPECT_EQ(child.out(), std::string(program.name) + " " + configuredVersion + "\n");
    }
}

} // namespace
} // namespace vantrope
