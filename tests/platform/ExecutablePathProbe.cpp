// Says it has started, then prints the program's own path once the file named by its argument
// exists, so that a test can replace the program's file in between.
#include "platform/ExecutablePath.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::cout << "started" << std::endl;
    for (int i = 0; i < 1000 && !std::filesystem::exists(argv[1]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::cout << vantrope::executablePath() << std::endl;
    return 0;
}
