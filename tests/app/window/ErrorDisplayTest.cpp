/*
 * Checks how errors become message boxes: the wording, the closing period, the icon and caption,
 * and the thread the box opens on. A fixture puts a recorder in place of the real box, so those
 * tests never block; the last test opens a real one and presses its button. Errors enter by three
 * ways, the settings message, showError and handleErrors, and the fixture's tests read the result
 * from the same list.
 */
#include "app/window/ErrorDisplay.h"

#include "app/settings/SettingsMessage.h"
#include "platform/Exceptions.h"
#include "platform/ExecutablePath.h"

#include "QtPrinters.h"
#include "SendFailures.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

struct Shown
{
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    // The thread on which the box was asked for; the queued case compares it with the
    // application's own.
    QThread* thread;
};

class SettingsMessageBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setExecutablePathOverride("/opt/tools/VANTROPE.exe");
        installSettingsMessageBox();
        // Stands in for the real box and returns at once, so nothing has to be clicked away. The
        // list it fills belongs to the fixture.
        setMessageBoxSeam(
            [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
                shown_.push_back({icon, caption, text, QThread::currentThread()});
            });
    }

    void TearDown() override
    {
        // The recorder holds a pointer to this fixture, so it has to go before the fixture does;
        // the hook and the path are process-wide and would reach later tests.
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    std::vector<Shown> shown_;
};

TEST_F(SettingsMessageBoxTest, OnTheGuiThreadTheBoxIsShownBeforeTheCallReturns)
{
    showSettingsError();
    // No event loop has run since the call, so a box that was merely queued would still be missing
    // here.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown_[0].caption, "Vantrope");
    EXPECT_EQ(shown_[0].text, "パラメタファイルエラーです");
}

TEST_F(SettingsMessageBoxTest, FromAnotherThreadTheBoxIsQueuedToTheGuiThread)
{
    // join() returning at all shows the worker did not wait for the GUI thread.
    std::thread worker([] { showSettingsError(); });
    worker.join();
    EXPECT_TRUE(shown_.empty());

    ASSERT_TRUE(test::waitUntil([&] { return !shown_.empty(); }));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].thread, qApp->thread());
    EXPECT_EQ(shown_[0].text, "パラメタファイルエラーです");
}

TEST_F(SettingsMessageBoxTest, ErrorsShowAStopBoxWithAPeriodWhereTheLastCharacterAsksForOne)
{
    struct Case
    {
        std::string message;
        std::string shown;
    };
    // A last letter, digit, slash or kana gets a period. Closing marks such as ")", "]", "」", "。"
    // or "?", a dash and a trailing space get none, and an empty message stays empty. The
    // backslash in '?\?' keeps the compiler from reading a trigraph.
    const std::vector<Case> cases = {
        {"'?\?' は整数ではありません", "'?\?' は整数ではありません."},
        {"port 5000", "port 5000."},
        {"no such file", "no such file."},
        {"a/b/", "a/b/."}, // 0x2F is the first byte above 0x2E
        {"done.", "done."},
        {"stop!", "stop!"},
        {"(paren)", "(paren)"},
        {"ends in dash-", "ends in dash-"},
        {"終わりました。", "終わりました。"},
        {"送りますか？", "送りますか？"},
        {"really?", "really?"},
        {"「名前」", "「名前」"},
        {"[list]", "[list]"},
        {"ファイル /tmp/x は開けません。Is a directory ",
         "ファイル /tmp/x は開けません。Is a directory "},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        shown_.clear();
        showError(Exception(c.message));
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].icon, QMessageBox::Critical);
        EXPECT_EQ(shown_[0].caption, "Vantrope");
        EXPECT_EQ(shown_[0].text.toStdString(), c.shown);
    }
}

// Below the window failures carry their details and English words; the window words them.
TEST_F(SettingsMessageBoxTest, TheFailuresTheWindowKnowsAreWordedInItsLanguage)
{
    using Problem = InvalidNumberError::Problem;
    struct Case
    {
        std::exception_ptr error;
        std::string shown;
    };
    // Exceptions of different types share one table as exception_ptr, which keeps the concrete
    // type. The zero port's text ends in ")" and so takes no period.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(InvalidNumberError(Problem::NotAnInteger, "??")),
         "'?\?' は整数ではありません."},
        {std::make_exception_ptr(InvalidNumberError(Problem::PortOutOfRange, "70000")),
         "ポート番号 '70000' は 0 から 65535 の範囲にありません."},
        {std::make_exception_ptr(InvalidNumberError(Problem::ZeroPort, "")),
         "送信先のポート番号が 0 です ('')"},
        // Ending in the system's words, these take no period.
        {std::make_exception_ptr(FileOpenError("/tmp/x", EISDIR)),
         "ファイル /tmp/x は開けません。Is a directory"},
        {std::make_exception_ptr(test::sendFailure(SendError::Kind::NameConnect, ECONNREFUSED)),
         "ファイル /home/u/a.txt は送れません。送信先 127.0.0.1:5001 に接続できません。"
         "Connection refused"},
    };
    for (const Case& c : cases) {
        shown_.clear();
        // Rethrowing inside the callback lets handleErrors catch the error with its own type, as
        // if the work itself had failed.
        handleErrors([&] { std::rethrow_exception(c.error); });
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0].text.toStdString(), c.shown);
    }
}

TEST(MessageBox, IsModalWithCaptionTextAndOneOkButton)
{
    QString title, text;
    // No box can have this count, so the checks below also fail if the timer's callback never ran.
    int buttons = -1;
    bool modal = false;
    // The call below blocks in the box's own event loop, so the inspection is queued first and
    // runs there. Its last step presses OK, which lets showMessageBox return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    showMessageBox(QMessageBox::NoIcon, "Vantrope", "パラメタファイルエラーです");
    EXPECT_EQ(title, "Vantrope");
    EXPECT_EQ(text, "パラメタファイルエラーです");
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
}

} // namespace
} // namespace vantrope
