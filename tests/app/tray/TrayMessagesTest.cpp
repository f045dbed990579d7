/*
 * Posts through the real message object to a real tray icon, with the event loop running, and
 * checks the way from a post to a click. Two posts made close together come up as one merged
 * message, and the click hands that message's data on once.
 */
#include "app/tray/TrayMessages.h"

#include "app/texts/OptionMessages.h"

#include "QtPrinters.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

#include <chrono>
#include <vector>

namespace vantrope {
namespace {

TEST(TrayMessagesTest, AClickIsForTheMessageShownAndIsTakenOnce)
{
    QSystemTrayIcon icon;
    icon.show();
    TrayMessages messages;
    messages.setTrayIcon(&icon);
    std::vector<TrayMessage> clicked;
    QObject::connect(&messages, &TrayMessages::clicked,
                     [&](const TrayMessage& message) { clicked.push_back(message); });

    const auto noon = std::chrono::system_clock::from_time_t(1'700'000'000);
    // The time is given here alone; the refusal has none, so the clicked message must have taken
    // it over in the merge.
    TrayMessage received{TrayMessage::Level::Information, "received", "a.txt", noon};
    TrayMessage refused{TrayMessage::Level::Warning, "refused", "10.0.0.2"};
    refused.refusedSenders = {"10.0.0.2"};
    messages.post(received);
    messages.post(refused);

    ASSERT_TRUE(test::waitUntil([&] { return messages.shownOnIcon().has_value(); }));
    const TrayMessage& shown = *messages.shownOnIcon();
    EXPECT_EQ(shown.title, "refused ほか 1 件");
    // The icon's message is clickable, so it says what a click does.
    EXPECT_TRUE(shown.text.endsWith('\n' + allowSenderHint())) << shown.text.toStdString();

    emit icon.messageClicked();
    // The first click used the message up, so this one must not be reported.
    emit icon.messageClicked();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].refusedSenders, QStringList{"10.0.0.2"});
    EXPECT_EQ(clicked[0].since, noon);
}

} // namespace
} // namespace vantrope
