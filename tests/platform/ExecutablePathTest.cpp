/*
 * Checks the path, folder and title a program reports for itself, both as found at run time and as
 * replaced by the override. Replacing or removing a running program is tried on copies of a small
 * probe program, which reports its path only after the test has changed its file. The override is
 * shared by the whole process, so the fixture clears it after each test.
 */
#include "platform/ExecutablePath.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

class ExecutablePathTest : public ::testing::Test
{
protected:
    // An override left set would be what executablePath() returns in the next test of this
    // process.
    void TearDown() override { setExecutablePathOverride(std::nullopt); }
};

TEST_F(ExecutablePathTest, IsTheRunningProgram)
{
    std::filesystem::path path = executablePath();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "platform_tests");
    EXPECT_EQ(executableFolder(), path.parent_path().string() + "/");
    EXPECT_EQ(applicationTitle(), "platform_tests");
}

// Starts a copy of the probe under the name, lets the step run while it waits, and returns the
// path it then reports.
std::string pathReportedBy(const std::filesystem::path& program,
                           const std::function<void()>& whileRunning)
{
    namespace fs = std::filesystem;
    const fs::path go = program.parent_path() / "go";
    // The probe waits until this file exists, so one left from an earlier call would let it report
    // before the step has run.
    fs::remove(go);
    // The single quotes keep the shell from splitting or interpreting names such as "tool
    // (deleted)"; the paths themselves must hold no single quote.
    const std::string command = "'" + program.string() + "' '" + go.string() + "'";
    // pclose as the deleter waits for the probe to end on each way out of the function.
    std::unique_ptr<FILE, int (*)(FILE*)> child(::popen(command.c_str(), "r"), &::pclose);
    char line[4096] = {};
    // Reading the "started" line blocks until the probe runs, so the step changes the file of a
    // running program and not of one about to start.
    if (!child || !std::fgets(line, sizeof line, child.get()))
        return "<not started>";
    whileRunning();
    test::writeFile(go, "");
    if (!std::fgets(line, sizeof line, child.get()))
        return "<no output>";
    std::string path = line;
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

TEST_F(ExecutablePathTest, StaysThePathTheProgramWasStartedFrom)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    const fs::path program = dir / "vantrope";
    fs::copy_file(EXECUTABLE_PATH_PROBE, program);

    // A package upgrade puts a new file in place while the old program runs.
    EXPECT_EQ(pathReportedBy(program,
                             [&] {
                                 // The new file is renamed over the old one because Linux refuses
                                 // to open a running program's file for writing.
                                 fs::copy_file(EXECUTABLE_PATH_PROBE, dir / "vantrope.new");
                                 fs::rename(dir / "vantrope.new", program);
                             }),
              program.string());
    // For a removed program Linux appends " (deleted)" to the target of /proc/self/exe; the
    // reported path must come without it.
    EXPECT_EQ(pathReportedBy(program, [&] { fs::remove(program); }), program.string());

    // A program whose name really ends so keeps it.
    const fs::path odd = dir / "tool (deleted)";
    fs::copy_file(EXECUTABLE_PATH_PROBE, odd);
    EXPECT_EQ(pathReportedBy(odd, [] {}), odd.string());
}

TEST_F(ExecutablePathTest, OverrideStandsInUntilCleared)
{
    const std::string real = executablePath();
    setExecutablePathOverride("/opt/some.where/Tool.bin");
    EXPECT_EQ(executablePath(), "/opt/some.where/Tool.bin");
    EXPECT_EQ(executableFolder(), "/opt/some.where/");
    EXPECT_EQ(applicationTitle(), "Tool");
    setExecutablePathOverride(std::nullopt);
    EXPECT_EQ(executablePath(), real);
}

TEST_F(ExecutablePathTest, ApplicationTitle)
{
    struct Case
    {
        const char* path;
        const char* title;
    };
    // The title is the last path component up to its first dot, with the first letter kept and
    // later ASCII capitals lowered: "MyTool.Backup.tar.gz" gives "Mytool". Dots in folder names do
    // not count, and a name that starts with a dot gives an empty title.
    const Case cases[] = {
        {"/usr/bin/Vantrope.exe", "Vantrope"},
        {"/usr/bin/vantrope", "vantrope"},
        {"/opt/v1.2/VANTROPE", "Vantrope"},
        {"/x/MyTool.Backup.tar.gz", "Mytool"},
        {"Tool", "Tool"},
        {"/x/.hidden", ""},
        {"/x/", ""},
        // Only ASCII letters change case; multi-byte characters keep every byte.
        {"/x/ÄRGER", "Ärger"},
        {"/x/AÄÖB", "AÄÖb"},
        {"/x/転送ツールAB", "転送ツールab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(applicationTitle(c.path), c.title);
    }
}

TEST_F(ExecutablePathTest, OverrideIsSafeAcrossThreads)
{
    const std::string paths[] = {"/a/One", "/b/Two.exe"};
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    // Set before the readers start, or they would see the real path and count it as strange.
    setExecutablePathOverride(paths[0]);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                std::string path = executablePath();
                // A read must give one of the two paths whole; a mix of both or the real path
                // counts as a failure.
                if (path != paths[0] && path != paths[1])
                    ++strange;
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
        setExecutablePathOverride(paths[i % 2]);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(strange, 0);
}

} // namespace
} // namespace vantrope
