#include "transfer/ReceiveProblem.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrope {
namespace {

using Reason = ReceiveProblem::Reason;

// A save folder that is no folder is said as it is; one as long as the settings file reads a
// value was cut there when longer, and the reason says so and that every file is refused.
TEST(ReceiveProblemTest, ASaveFolderCutByTheSettingsFileIsSaidAsCut)
{
    const std::string cut = "/srv/" + std::string(2042, 'd');
    const struct
    {
        std::string folder;
        std::string reason;
    } cases[] = {
        {"relative/in",
         "the save folder 'relative/in' is not an absolute path of an existing folder"},
        {cut.substr(0, 2046), "the save folder '" + cut.substr(0, 2046) +
                                  "' is not an absolute path of an existing folder"},
        {cut, "the save folder (LocalDir) reaches the 2047 bytes that the settings file keeps, and "
              "a longer one is cut there; '" +
                  cut + "' is not an existing folder, so every file is refused"},
    };
    for (const auto& c : cases) {
        ReceiveProblem problem;
        problem.reason = Reason::SaveFolderUnusable;
        problem.detail = c.folder;
        EXPECT_EQ(describeReason(problem), c.reason) << c.folder.size();
    }
}

} // namespace
} // namespace vantrope
