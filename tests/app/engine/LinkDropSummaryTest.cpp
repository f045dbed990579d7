/*
 * Runs real drops between two TransferService objects in one process, joined by a paired link over
 * loopback addresses, and checks what the sending side tells its user. LinkDrop builds both ends
 * and records signals, message boxes and progress in vectors that the tests read back. Its send()
 * starts a drop, breaks it off if asked and condenses the records into a Said, which the first
 * test compares with a table of cases. The second test drives the DropSender directly, so that it
 * can look at the label while a file is in flight.
 */
#include "app/engine/DropSender.h"
#include "app/engine/TransferService.h"
#include "app/settings/SettingsModel.h"
#include "app/texts/SendMessages.h"
#include "app/window/ErrorDisplay.h"
#include "platform/ExecutablePath.h"
#include "platform/TlsIdentity.h"

#include "TempDir.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace vantrope {
namespace {

// Gives one end its own identity and a single peer to be paired with. The peers are handed over as
// a callback: the lambda holds its own copy of the peer and wraps it in a fresh list on each call,
// so the caller's PairedPeer need not outlive the service.
ReceiverOptions linkOptions(std::shared_ptr<const TlsIdentity> identity, const PairedPeer& peer)
{
    ReceiverOptions options;
    options.identity = std::move(identity);
    options.pairedPeers = [peer] {
        return std::make_shared<const std::vector<PairedPeer>>(std::vector<PairedPeer>{peer});
    };
    return options;
}

// One message box as the seam caught it, with its text in UTF-8 so that it compares with the
// expected literals.
struct Box
{
    QMessageBox::Icon icon;
    std::string text;
};

// What the window said of one drop from the laptop to the paired desk.
struct Said
{
    DropOutcome::Result result;
    // Empty when the label is hidden, so a text left in a hidden label does not count.
    std::string label;
    std::optional<Box> box;
    std::optional<TrayMessage> sent;
    // How often the callback given to DropSender ran.
    int hidden = 0;
};

// What happens while the drop is under way, once the desk has stored notes.txt.
enum class Then { Nothing, DeskStops, Cancel };

// The laptop's window program sends a drop to the desk's over the link; the desk keeps what
// exists (its inbox holds a notes.txt) and refuses names its rules do not take.
class LinkDrop
{
public:
    // The order matters: the executable path and the ini file come before the settings model, the
    // desk listens before its port can be written down for the laptop, and the settings are
    // reloaded before the laptop's service is built.
    LinkDrop()
    {
        std::filesystem::create_directories(dir_ / "inbox");
        // Takes the name notes.txt in the inbox beforehand, so that with Collision::Keep an
        // incoming file of that name is stored as notes (1).txt.
        test::writeFile(dir_ / "inbox/notes.txt", "kept");
        setExecutablePathOverride((dir_ / "Vantrope").string());
        writeSettings("");
        settings_.emplace();
        const auto desk = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
        const auto laptop = std::make_shared<const TlsIdentity>(TlsIdentity::generate());
        const PairedPeer laptopPin{"laptop", laptop->fingerprint(), laptop->certificatePem(),
                                   "127.0.0.1"};
        const PairedPeer deskPin{"desk", desk->fingerprint(), desk->certificatePem(), "127.0.0.2"};
        Options options;
        options.collision = Collision::Keep;
        options.history = false;
        receiving_ = std::make_unique<TransferService>(*settings_, linkOptions(desk, laptopPin));
        receiving_->applyOptions(options);
        // An EXPECT, as GoogleTest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_NE(receiving_->listen(""), ReceiveService::Listening::Refused);
        writeSettings(std::to_string(receiving_->receiving().port()));
        settings_->reload();
        QObject::connect(receiving_.get(), &TransferService::fileReceived,
                         [this](const ReceivedFile& file, auto) { stored_.push_back(file.name); });
        sending_ = std::make_unique<TransferService>(*settings_, linkOptions(laptop, deskPin));
        sending_->applyOptions(options);
        panel_.resize(200, 60);
        // The cases expect this count to be 1 when the label ends up hidden and 0 when it still
        // shows a text.
        sender_ = std::make_unique<DropSender>(*sending_, &panel_, [this] { ++hidden_; });
        // A fixed no stands in for the user, so a question about replacing files opens no dialog.
        sender_->setReplaceQuestion([](const std::vector<std::string>&) { return false; });
        QObject::connect(sending_.get(), &TransferService::dropFinished,
                         [this](const DropOutcome& outcome) { outcomes_.push_back(outcome); });
        QObject::connect(sending_.get(), &TransferService::dropSent,
                         [this](const SentDrop& drop) { sent_.push_back(drop); });
        QObject::connect(sending_.get(), &TransferService::sendProgress,
                         [this](const SendProgress& progress) { progress_.push_back(progress); });
        // Takes the place of real message boxes, which would wait for a click.
        setMessageBoxSeam([this](QMessageBox::Icon icon, const QString&, const QString& text) {
            boxes_.push_back({icon, text.toStdString()});
        });
    }

    ~LinkDrop()
    {
        // Both of these are process-wide, and the seam's lambda holds this, so they are undone
        // before the members go.
        setMessageBoxSeam({});
        setExecutablePathOverride(std::nullopt);
    }

    // Runs one drop and reports on it. Use it once per LinkDrop: it reads the first outcome, box
    // and sent drop from vectors that are not cleared. Names are relative to the temporary
    // directory, and the caller creates their files first. Unless then is Nothing, the names must
    // include notes.txt ahead of the file to be broken off, as its arrival at the desk is the cue.
    Said send(const std::vector<std::string>& names, Then then)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names)
            paths.push_back((dir_ / name).string());
        sender_->send(paths);
        if (then != Then::Nothing) {
            EXPECT_TRUE(test::waitUntil([&] {
                return std::find(stored_.begin(), stored_.end(), "notes (1).txt") != stored_.end();
            }));
            // Either way of breaking off hits the drop in its last file, after a.txt and
            // notes.txt. Resetting receiving_ destroys the desk's whole service, and the pointer
            // is null from then on.
            if (then == Then::Cancel)
                sender_->cancel();
            else
                receiving_.reset();
        }
        // The outcome comes by signal while busy() is the sender's own state. Waiting for both
        // means the sender is done with the drop before its label is read.
        EXPECT_TRUE(test::waitUntil([&] { return !outcomes_.empty() && !sender_->busy(); }));
        // A whole drop's tray message comes right after its end.
        QCoreApplication::processEvents();
        // Without an outcome the wait above has already failed the test; Failed is filled in so
        // that outcomes_[0] is not read from an empty vector.
        Said said{outcomes_.empty() ? DropOutcome::Result::Failed : outcomes_[0].result,
                  sender_->label()->isHidden() ? std::string()
                                               : sender_->label()->text().toStdString(),
                  {},
                  {},
                  hidden_};
        if (!boxes_.empty())
            said.box = boxes_[0];
        if (!sent_.empty())
            said.sent = sentDropMessage(sent_[0]);
        // Said holds only the first box, so a second one would go unseen without this check.
        EXPECT_LE(boxes_.size(), 1u);
        return said;
    }

    const test::TempDir& dir() const { return dir_; }
    DropSender& window() { return *sender_; }
    const std::vector<DropOutcome>& outcomes() const { return outcomes_; }
    // Every report of the drop's progress, as the window heard it.
    const std::vector<SendProgress>& progress() const { return progress_; }

private:
    // Replaces the whole ini file. The first call leaves the port empty, since the desk is not
    // listening yet; the second fills it in and takes effect through settings_->reload().
    void writeSettings(const std::string& port)
    {
        test::writeFile(dir_ / "Vantrope.ini",
                        "[TCPINF]\r\nRemotoHost=127.0.0.2\r\nRemotoPort=" + port +
                            "\r\nLocalPort=\r\nLocalDir=" + (dir_ / "inbox").string() + "\r\n");
    }

    test::TempDir dir_;
    // Optional so that it can be built in the constructor's body, once the path override and the
    // first ini file are in place.
    std::optional<SettingsModel> settings_;
    std::unique_ptr<TransferService> receiving_;
    std::unique_ptr<TransferService> sending_;
    QWidget panel_;
    // Declared after the service and the panel it refers to, so that it is destroyed before them.
    std::unique_ptr<DropSender> sender_;
    std::vector<std::string> stored_;
    std::vector<DropOutcome> outcomes_;
    std::vector<SentDrop> sent_;
    std::vector<SendProgress> progress_;
    std::vector<Box> boxes_;
    int hidden_ = 0;
};

// Whatever became of a drop over the link, the window names the files the desk stored, under
// the name it gave them where that differs, and each file it did not store with the desk's
// reason: the first few, then how many more. Only a drop that went out whole is told as sent.
TEST(LinkDropSummaryTest, TheWindowSaysWhatTheDeskStoredAndWhyItDidNotStoreTheRest)
{
    using Result = DropOutcome::Result;
    // In flight when the desk stops or the drop is cancelled: its answer never comes.
    constexpr std::uintmax_t kLarge = 8ull << 30;
    // Follows the name of the file that was in flight. The system's own reason is appended:
    // "Connection reset by peer" when the desk stops, "Operation canceled" after a cancel.
    const std::string unconfirmed =
        " が desk で保存されたかは確かめられませんでした: the link broke: ";
    // What one drop should lead to. An empty box or sentTitle means that no message box or no tray
    // message may appear, and sentText is compared only when there is a title.
    struct Case
    {
        const char* what;
        std::vector<std::string> names;
        Then then;
        Result result;
        std::string label;
        std::optional<Box> box;
        std::optional<std::string> sentTitle;
        std::string sentText;
    };
    // In the first case a.txt holds its own name, 5 bytes, and notes.txt holds "over", 4 bytes,
    // which makes the 9 B of the title. In the third, seven files are stored and five are listed,
    // so the box speaks of 2 more. A refused name still gives Result::Sent, but a warning box
    // replaces the tray message and the label keeps the count.
    const Case cases[] = {
        {"all stored, one under another name",
         {"a.txt", "notes.txt"},
         Then::Nothing,
         Result::Sent,
         "",
         std::nullopt,
         "127.0.0.2 に 2 件 (9 B) を送信しました",
         "a.txt\nnotes.txt (notes (1).txt として保存されました)"},
        {"one refused by the desk's name rules",
         {"a.txt", "notes.txt", "a?b.txt"},
         Then::Nothing,
         Result::Sent,
         "3 件中 2 件を送信しました",
         Box{QMessageBox::Warning, "3 件中 2 件を送信しました\na.txt\nnotes.txt (notes (1).txt "
                                   "として保存されました)\na?b.txt は desk に受け付けられませんでし"
                                   "た: not a bare file name"},
         std::nullopt,
         ""},
        {"more stored than are listed",
         {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt", "7.txt", "a?b.txt"},
         Then::Nothing,
         Result::Sent,
         "8 件中 7 件を送信しました",
         Box{QMessageBox::Warning, "8 件中 7 件を送信しました\n1.txt\n2.txt\n3.txt\n4.txt\n5.txt\n"
                                   "ほか 2 件\na?b.txt は desk に受け付けられませんでした: not a "
                                   "bare file name"},
         std::nullopt,
         ""},
        {"the desk stopped while the last was on its way",
         {"a.txt", "notes.txt", "large.bin"},
         Then::DeskStops,
         Result::Failed,
         "送信できませんでした",
         Box{QMessageBox::Critical, "3 件中 2 件を送信しました\na.txt\nnotes.txt (notes (1).txt "
                                    "として保存されました)\nlarge.bin" +
                                        unconfirmed +
                                        "Connection reset by peer\nファイル {dir}/large.bin "
                                        "は送れません。送信先 desk への接続が切れました。"
                                        "Connection reset by peer"},
         std::nullopt,
         ""},
        {"cancelled while the last was on its way",
         {"a.txt", "notes.txt", "large.bin"},
         Then::Cancel,
         Result::Cancelled,
         "送信を中止しました",
         Box{QMessageBox::Information, "送信を中止しました\n3 件中 2 件を送信しました\na.txt\n"
                                       "notes.txt (notes (1).txt として保存されました)\nlarge.bin" +
                                           unconfirmed + "Operation canceled"},
         std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pair of services for each case, since the records and the inbox keep what an
        // earlier drop left.
        LinkDrop drop;
        for (const std::string& name : c.names)
            test::writeFile(drop.dir() / name, name == "notes.txt" ? "over" : name);
        // Grows the file to 8 GiB without the test writing that much content itself; the added
        // part reads as zeros.
        if (std::find(c.names.begin(), c.names.end(), "large.bin") != c.names.end())
            std::filesystem::resize_file(drop.dir() / "large.bin", kLarge);
        const Said said = drop.send(c.names, c.then);
        EXPECT_EQ(said.result, c.result);
        EXPECT_EQ(said.label, c.label);
        EXPECT_EQ(said.hidden, c.label.empty() ? 1 : 0);
        // Asserted, not just expected, because the optionals are dereferenced below.
        ASSERT_EQ(said.box.has_value(), c.box.has_value());
        if (c.box) {
            EXPECT_EQ(said.box->icon, c.box->icon);
            // The temporary directory is known only at run time, so the table holds {dir} in its
            // place; 5 is the length of that mark.
            std::string text = c.box->text;
            if (const std::size_t at = text.find("{dir}"); at != std::string::npos)
                text.replace(at, 5, drop.dir().str());
            EXPECT_EQ(said.box->text, text);
        }
        ASSERT_EQ(said.sent.has_value(), c.sentTitle.has_value());
        if (c.sentTitle) {
            EXPECT_EQ(said.sent->title.toStdString(), *c.sentTitle);
            EXPECT_EQ(said.sent->text.toStdString(), c.sentText);
        }
    }
}

// A drop over the link shows how far it has come as a plaintext drop does: the file in flight,
// its place in the drop and a growing byte count, in the label and the tray's line; a cancel
// during it ends as a cancel and leaves no progress behind.
TEST(LinkDropSummaryTest, ALinkDropShowsItsProgressAndACancelDuringItEndsAsOne)
{
    // 8,589,934,592 bytes, so that the file is still going out when the label is examined and the
    // cancel is given.
    constexpr std::uintmax_t kLarge = 8ull << 30;
    LinkDrop drop;
    test::writeFile(drop.dir() / "a.txt", "a");
    test::writeFile(drop.dir() / "large.bin", "");
    std::filesystem::resize_file(drop.dir() / "large.bin", kLarge);
    // Goes straight to the DropSender, as LinkDrop::send() returns only after waiting for the drop
    // to end.
    drop.window().send({(drop.dir() / "a.txt").string(), (drop.dir() / "large.bin").string()});
    // Two reports of the large file's content, the later one further on.
    const auto inFlight = [&] {
        // Reports at 0 bytes and at full size are left out, so what remains was taken in the
        // middle of the file. The index counts from 0: 1 is large.bin, which the label shows as
        // 2/2.
        std::vector<long long> seen;
        for (const SendProgress& progress : drop.progress())
            if (progress.index == 1 && progress.bytes > 0 && progress.bytes < progress.size)
                seen.push_back(progress.bytes);
        return seen;
    };
    ASSERT_TRUE(test::waitUntil([&] {
        const std::vector<long long> seen = inFlight();
        return seen.size() >= 2 && seen.back() > seen.front();
    }));
    const QString label = drop.window().label()->text();
    EXPECT_FALSE(drop.window().label()->isHidden());
    EXPECT_TRUE(label.startsWith(QStringLiteral("送信中 2/2\nlarge.bin\n"))) << label.toStdString();
    EXPECT_TRUE(drop.window().progressLine().startsWith(QStringLiteral("送信中 2/2 large.bin ")))
        << drop.window().progressLine().toStdString();
    // Collected afresh, as the list inside the wait was local to it. Being sorted means that the
    // count does not fall back, though equal neighbours pass.
    const std::vector<long long> seen = inFlight();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Goes over the reports of both files. The size is compared only for reports that show some of
    // the large file's content as sent.
    for (const SendProgress& progress : drop.progress()) {
        EXPECT_EQ(progress.count, 2u);
        EXPECT_EQ(progress.name, progress.index == 0 ? "a.txt" : "large.bin");
        if (progress.index == 1 && progress.bytes > 0) {
            EXPECT_EQ(progress.size, static_cast<long long>(kLarge));
        }
    }
    drop.window().cancel();
    // cancel() is a request whose result arrives as an outcome, so the end of the drop is waited
    // for before the label and the progress line are checked.
    ASSERT_TRUE(test::waitUntil([&] { return !drop.outcomes().empty() && !drop.window().busy(); }));
    EXPECT_EQ(drop.outcomes()[0].result, DropOutcome::Result::Cancelled);
    EXPECT_EQ(drop.window().label()->text(), QStringLiteral("送信を中止しました"));
    EXPECT_TRUE(drop.window().progressLine().isEmpty());
}

} // namespace
} // namespace vantrope
