// A folder sent as a zip built on the fly against one file of the same size, both by
// vantrope-cli into the same draining loopback listener: the speed, and the peak memory of the
// sending process. A smaller folder shows whether the memory grows with the folder's size, and
// folders of 1,000 and 100,000 small files whether it grows with the number of entries.
// Usage: folder_bench [BYTES] (default 2 GiB; the folder holds files of 1 MiB)

#include "BenchSupport.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

struct Run
{
    double seconds = 0;
    long peakKiB = 0;
};

// Best time of three runs, and the highest peak memory among them.
Run sendWithCli(const std::string& path, std::uint16_t port)
{
    Run run;
    run.seconds = bench::bestOf(3, [&] {
        test::ChildProcess cli(
            {VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", std::to_string(port), path},
            test::ChildProcess::StandardError::Inherit);
        bench::finish(cli);
        run.peakKiB = std::max(run.peakKiB, cli.peakMemoryKiB());
    });
    return run;
}

std::string makeFolder(const std::string& path, std::uint64_t bytes)
{
    const std::uint64_t piece = 1u << 20;
    fs::create_directories(path + "/sub");
    for (std::uint64_t i = 0; i * piece < bytes; ++i)
        bench::writePatternFile(path + (i % 2 ? "/sub/" : "/") + "part" + std::to_string(i),
                                std::min(piece, bytes - i * piece));
    return path;
}

// count files of 100 bytes, 1,000 to a sub-folder.
std::string makeManyFiles(const std::string& path, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string sub = path + "/d" + std::to_string(i / 1000);
        if (i % 1000 == 0)
            fs::create_directories(sub);
        bench::writePatternFile(sub + "/file" + std::to_string(i) + ".txt", 100);
    }
    return path;
}

void printMemory(const std::string& what, long kib, long baseline)
{
    std::printf("%-44s peak RSS %8.1f MiB   ratio to baseline %.2f\n", what.c_str(),
                static_cast<double>(kib) / 1024.0,
                static_cast<double>(kib) / static_cast<double>(baseline));
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t bytes = bench::sizeArgument(argc, argv, 2ull << 30);
    const std::string dir = bench::makeTempDir();
    const std::string file = dir + "/payload";
    bench::writePatternFile(file, bytes);
    const std::string folder = makeFolder(dir + "/folder", bytes);
    const std::string small = makeFolder(dir + "/small", bytes / 8);
    bench::DrainingListener listener;

    std::printf("vantrope-cli send, %llu bytes over loopback, best of 3\n",
                static_cast<unsigned long long>(bytes));
    const Run single = sendWithCli(file, listener.port());
    const Run zipped = sendWithCli(folder, listener.port());
    const Run smaller = sendWithCli(small, listener.port());
    const double size = static_cast<double>(bytes);
    bench::printRatio("one file (baseline)", single.seconds, single.seconds, size);
    bench::printRatio("folder of 1 MiB files, as a zip", zipped.seconds, single.seconds, size);
    printMemory("one file (baseline)", single.peakKiB, single.peakKiB);
    printMemory("folder of 1 MiB files, as a zip", zipped.peakKiB, single.peakKiB);
    printMemory("folder of an eighth of the size, as a zip", smaller.peakKiB, single.peakKiB);

    // The archive's central directory holds one record per entry; nothing else grows with them.
    const Run few = sendWithCli(makeManyFiles(dir + "/few", 1000), listener.port());
    const Run many = sendWithCli(makeManyFiles(dir + "/many", 100000), listener.port());
    printMemory("folder of 1,000 small files (baseline)", few.peakKiB, few.peakKiB);
    printMemory("folder of 100,000 small files", many.peakKiB, few.peakKiB);
    fs::remove_all(dir);
    return 0;
}
