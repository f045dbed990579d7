/*
 * Ends a pairing dialog in four ways and checks what its answered signal reports. Each case builds
 * a fresh dialog, records the signal's arguments, acts on the dialog and waits for the first
 * answer. It then rejects the dialog once more, so that a second answer would show up in the
 * recorded list.
 */
#include "app/window/PairingDialog.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>

namespace vantrope {
namespace {

// The dialog shows the code and gives exactly one answer: the user's choice, or "no" when it is
// closed or left unanswered.
TEST(PairingDialogTest, AnswersOnceWithTheUsersChoiceOrNo)
{
    struct Case
    {
        const char* name;
        std::function<void(PairingDialog&)> act;
        bool expected;
    };
    const auto click = [](const char* button) {
        return [button](PairingDialog& dialog) { dialog.findChild<QPushButton*>(button)->click(); };
    };
    const std::vector<Case> cases{
        {"match", click("pairingMatchButton"), true},
        {"no match", click("pairingNoMatchButton"), false},
        {"closed", [](PairingDialog& dialog) { dialog.close(); }, false},
        {"left unanswered", [](PairingDialog&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This case has to run out of time, so it gets 50 ms. The others get a minute, so that an
        // expiry cannot pass for the click or the close.
        const bool waits = std::string(c.name) == "left unanswered";
        PairingDialog dialog({7, "laptop", "192.0.2.5", "123 456"},
                             waits ? std::chrono::milliseconds(50) : std::chrono::minutes(1));
        std::vector<std::pair<std::uint64_t, bool>> answers;
        QObject::connect(&dialog, &PairingDialog::answered,
                         [&](std::uint64_t id, bool match) { answers.emplace_back(id, match); });
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel*>("pairingCode")->text(), "123 456");
        EXPECT_TRUE(dialog.windowTitle().contains("123 456")) << dialog.windowTitle().toStdString();
        c.act(dialog);
        ASSERT_TRUE(test::waitUntil([&] { return !answers.empty(); }));
        // A later close or time-out says nothing more.
        dialog.reject();
        // Comparing the whole list makes a repeated answer fail as surely as a wrong one; 7 is the
        // id the dialog was built with.
        EXPECT_EQ(answers, (std::vector<std::pair<std::uint64_t, bool>>{{7, c.expected}}));
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
} // namespace vantrope
