/*
 * Checks how ReceivingRules turns the [Options] section of the ini file into rules for a
 * TransferService, and what it tells the user on the way. The fixture writes an ini file, reloads
 * the settings model and records tray messages, questions and message boxes. The tests cover
 * adding a refused sender to AllowFrom, reporting values that cannot be read, and looking up host
 * names in the background. The last of these opens real loopback connections from several source
 * addresses to see which list is in force.
 */
#include "app/engine/ReceivingRules.h"

#include "app/engine/TransferService.h"
#include "app/settings/AllowListResolver.h"
#include "app/settings/SettingsMessage.h"
#include "app/settings/SettingsModel.h"
#include "app/window/ErrorDisplay.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

#include "QtPrinters.h"
#include "RawPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

class ReceivingRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The ini file that writeOptions writes has this path's name and directory. The members
        // are built before SetUp runs, so a test's options count from the reload in writeOptions.
        setExecutablePathOverride((dir_ / "vantrope").string());
        installSettingsMessageBox();
        setMessageBoxSeam([this](QMessageBox::Icon, const QString&, const QString& text) {
            boxes_.push_back(text);
        });
        // Reads answer_ when the question is asked, so a test can change its mind between two
        // offers.
        rules_.setQuestion([this](const QString& text) {
            questions_.push_back(text);
            return answer_;
        });
    }

    // The hooks and the path override are process-wide, and the seam's lambda holds this, so they
    // must not outlast the fixture.
    void TearDown() override
    {
        setMessageBoxSeam({});
        setSettingsMessageHook({});
        setExecutablePathOverride(std::nullopt);
    }

    // Replaces the whole file, so options from an earlier call are gone unless they are given
    // again.
    void writeOptions(const std::string& lines)
    {
        test::writeFile(dir_ / "vantrope.ini", "[TCPINF]\nLocalPort=\n[Options]\n" + lines);
        settings_.reload();
    }
    // Reads the file itself and not settings_, so that it shows what was really saved.
    std::string allowFrom() const
    {
        return IniFile((dir_ / "vantrope.ini").string()).readString("Options", "AllowFrom", "");
    }

    // Comes first because configHome_ is built from it.
    test::TempDir dir_;
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    SettingsModel settings_;
    TransferService transfers_{settings_};
    std::vector<QString> messages_;
    std::vector<QString> questions_;
    std::vector<QString> boxes_;
    bool answer_ = false;
    std::vector<TrayMessage> shown_;
    // Declared last, as it refers to transfers_ and settings_ and its callback fills messages_ and
    // shown_; it is therefore destroyed before them.
    ReceivingRules rules_{transfers_, settings_, [this](TrayMessage message) {
                              messages_.push_back(message.title + "|" + message.text);
                              shown_.push_back(std::move(message));
                          }};
};

TEST_F(ReceivingRulesTest, ARefusalOffersTheSenderAndOnYesAddsIt)
{
    writeOptions("AllowFrom=127.0.0.3\n");
    rules_.apply();

    // The refusal only produces a message that carries the address; the list changes through
    // offerToAllow, and only after a yes.
    rules_.senderRefused(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].level, TrayMessage::Level::Warning);
    EXPECT_EQ(shown_[0].text,
              QStringLiteral("127.0.0.2 からの接続を拒否しました (許可されていない送信元)"));
    EXPECT_EQ(shown_[0].refusedSenders, QStringList{"127.0.0.2"});

    // No: nothing changes.
    rules_.offerToAllow(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].contains(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(allowFrom(), "127.0.0.3");

    answer_ = true;
    rules_.offerToAllow(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(questions_.size(), 2u);
    // The new address is appended, and the one already listed stays.
    EXPECT_EQ(allowFrom(), "127.0.0.3, 127.0.0.2");
    EXPECT_EQ(shown_.back().text, "127.0.0.2 からの受信を許可しました");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ReceivingRulesTest, AListEmptiedMeanwhileIsNotNarrowedToTheOneSender)
{
    writeOptions("AllowFrom=127.0.0.3\n");
    rules_.apply();
    rules_.senderRefused(QStringLiteral("127.0.0.2"));
    writeOptions("AllowFrom=\n");
    answer_ = true;
    rules_.offerToAllow(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(allowFrom(), "");
}

TEST_F(ReceivingRulesTest, ValuesThatCannotBeReadAreToldOnceWithKeyValueAndWhatIsAllowed)
{
    writeOptions("Collision=maybe\nReserveMiB=lots\nOpenFolder=0\nLanguage=english\n");
    rules_.update();
    // Three unreadable values share one message, which is why the count is 1 and not 3.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("Collision=maybe: 使える値は replace")));
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("ReserveMiB=lots: 使える値は 0")));
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("Language=english: 使える値は ja (日本語)")));
    // The values that could be read count.
    EXPECT_FALSE(rules_.options().openFolder);
    // An unreadable Collision falls back to Replace.
    EXPECT_EQ(rules_.options().collision, Collision::Replace);

    rules_.update();
    EXPECT_EQ(messages_.size(), 1u) << "told again";

    // A readable value clears the problem from what was already told. The count of messages goes
    // 1, 1 for the repeat, 1 here, and 2 when the same bad value returns.
    writeOptions("Collision=keep\n");
    rules_.update();
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(rules_.options().collision, Collision::Keep);

    writeOptions("Collision=maybe\n");
    rules_.update();
    EXPECT_EQ(messages_.size(), 2u) << "a problem that came back is news";
}

// A name service that answers only when the test lets it: a lookup that takes as long as it
// takes. Shared, as the lookup's thread may outlive the test.
struct SlowNameService
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void setOpen(bool value)
    {
        // The mutex guards open, which the test sets while a lookup on another thread may be
        // waiting for it.
        std::lock_guard lock(mutex);
        open = value;
        opened.notify_all();
    }
    std::vector<PeerAddress> lookUp(const std::string& host)
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and also lets a lookup through at once if the
        // service is already open.
        opened.wait(lock, [this] { return open; });
        if (host == "peer.test")
            return {PeerAddress::fromIpv4(htonl(0x7f000004))}; // 127.0.0.4
        // Any other host resolves to nothing, which the test uses for nowhere.test.
        return {};
    }
};

TEST_F(ReceivingRulesTest, HostNamesAreLookedUpOffTheGuiThreadWhileTheListInForceHolds)
{
    const auto names = std::make_shared<SlowNameService>();
    // The lambda holds the shared_ptr by value, which keeps the service alive for a lookup that is
    // still waiting.
    rules_.resolver().setResolver([names](const std::string& host) { return names->lookUp(host); });
    transfers_.listen("");
    ASSERT_TRUE(transfers_.receiving().isListening());
    QSignalSpy refused(&transfers_, &TransferService::senderRefused);
    // Each is let in or refused, in order: the refusals that arrive tell which. A refusal is told
    // once a minute per address, so each is expected from an address not refused before.
    const auto tryFrom = [&](std::vector<const char*> sources, std::vector<QString> expected) {
        const int before = static_cast<int>(refused.count());
        for (const char* source : sources) {
            UniqueFd fd = test::rawConnect(transfers_.receiving().port(), source);
            ASSERT_TRUE(fd);
            test::rawClose(fd);
        }
        ASSERT_TRUE(test::waitUntil(
            [&] { return refused.count() == before + static_cast<int>(expected.size()); }));
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(refused.at(before + static_cast<int>(i)).at(0).toString(), expected[i]);
    };

    // The first list: while its name is looked up, its addresses alone get in.
    writeOptions("AllowFrom=127.0.0.3, peer.test\n");
    // No apply() or update() comes in between: the reload in writeOptions is enough to start the
    // lookup.
    EXPECT_TRUE(rules_.resolving());
    tryFrom({"127.0.0.3", "127.0.0.4", "127.0.0.5"}, {"127.0.0.4", "127.0.0.5"});
    names->setOpen(true);
    ASSERT_TRUE(test::waitUntil([&] { return !rules_.resolving(); }));
    tryFrom({"127.0.0.3", "127.0.0.4", "127.0.0.6"}, {"127.0.0.6"});

    // A changed list: the one in force holds until the new one is known.
    names->setOpen(false);
    writeOptions("AllowFrom=peer.test\n");
    EXPECT_TRUE(rules_.resolving());
    tryFrom({"127.0.0.3", "127.0.0.7"}, {"127.0.0.7"});
    names->setOpen(true);
    ASSERT_TRUE(test::waitUntil([&] { return !rules_.resolving(); }));
    tryFrom({"127.0.0.4", "127.0.0.3"}, {"127.0.0.3"});

    // Addresses alone count at once; a name that resolves to nothing is told once it is known.
    writeOptions("AllowFrom=127.0.0.3\n");
    EXPECT_FALSE(rules_.resolving());
    tryFrom({"127.0.0.3", "127.0.0.8"}, {"127.0.0.8"});
    EXPECT_TRUE(messages_.empty());
    // The name service is still open from before, so this lookup ends without further help.
    writeOptions("AllowFrom=nowhere.test\n");
    ASSERT_TRUE(test::waitUntil([&] { return messages_.size() == 1u; }));
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("AllowFrom=nowhere.test")))
        << messages_[0].toStdString();
}

} // namespace
} // namespace vantrope
