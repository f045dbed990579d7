/*
 * Checks, case by case, which rows the peers list shows for a given mix of saved peers, found
 * services and pins. rowsOf() fills a PeersBox from one case and reads the list widget back as
 * plain Row values, which are compared with the expected ones in order.
 */
#include "app/settings/PeersBox.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <string>
#include <vector>

namespace vantrope {
namespace {

struct Row
{
    std::string text;
    bool checked;
    std::string toolTip;

    bool operator==(const Row&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failed comparison would not print readable rows.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << "{" << row.text << ", " << row.checked << ", " << row.toolTip << "}";
}

// The prefix of a row whose peer is pinned; the closing space is part of it.
const std::string kLock = "\xF0\x9F\x94\x92 ";
// 16 + 48 = 64 hex digits. The tooltip shows just the first eight, as "0123 4567".
const std::string kPin = "0123456789abcdef" + std::string(48, 'e');

// The case that needs the program's own service sets ownService on the result afterwards.
FoundService service(const std::string& name, const std::string& hostName,
                     std::vector<std::string> addresses, std::uint16_t port)
{
    return {name, hostName, std::move(addresses), port, {}, false};
}

struct Case
{
    const char* what;
    std::vector<SavedPeer> saved;
    std::vector<FoundService> found;
    std::vector<PairedPeer> pins;
    std::vector<Row> rows; // destination: 10.0.0.2:50000
};

std::vector<Row> rowsOf(const Case& c)
{
    PeersBox box;
    // The source is a callback holding a reference to the case, which is good for the whole life
    // of the box since both stay within this call.
    box.setPinSource([&] { return c.pins; });
    box.setDestination("10.0.0.2", "50000");
    box.load(c.saved);
    box.setFound(c.found);
    std::vector<Row> rows;
    auto* list = box.findChild<QListWidget*>("peersList");
    for (int index = 0; index < list->count(); ++index) {
        const QListWidgetItem* item = list->item(index);
        rows.push_back({item->text().toStdString(), item->checkState() == Qt::Checked,
                        item->toolTip().toStdString()});
    }
    return rows;
}

TEST(PeersBoxTest, RowsShowSavedThenFoundOnceEachWithTheDestinationAndPadlocks)
{
    const std::string tip = "ペアリング済み (指紋 0123 4567 …)";
    const std::vector<Case> cases = {
        {"saved and found, the destination checked",
         {{"desk", "10.0.0.2", "50000"}, {"nas", "nas.lan", "50001"}},
         {service("laptop", "laptop.local", {"10.0.0.7", "fe80::7%eth0"}, 50000)},
         {},
         {{"desk (保存) 10.0.0.2:50000", true, ""},
          {"nas (保存) nas.lan:50001", false, ""},
          {"laptop (検出) 10.0.0.7:50000", false, ""}}},
        {"a found peer at a saved address shows once, as saved, with the saved name",
         {{"desk", "10.0.0.2", "50000"}},
         {service("desk-announced", "desk.local", {"10.0.0.2"}, 50000)},
         {},
         {{"desk (保存) 10.0.0.2:50000", true, ""}}},
        {"a saved mDNS host name matches regardless of case and final dot",
         {{"desk", "Desk.Local.", "50000"}},
         {service("desk", "desk.local", {"10.0.0.2"}, 50000)},
         {},
         {{"desk (保存) Desk.Local.:50000", false, ""}}},
        {"another port on the same machine is another installation",
         {{"desk", "10.0.0.2", "50000"}},
         {service("desk-cli", "desk.local", {"10.0.0.2"}, 50009)},
         {},
         {{"desk (保存) 10.0.0.2:50000", true, ""}, {"desk-cli (検出) 10.0.0.2:50009", false, ""}}},
        {"this program itself and a peer without an address are left out",
         {},
         {[] {
              // Has an address and a port like any other peer, so the flag alone keeps it out of
              // the list.
              FoundService own = service("me", "me.local", {"10.0.0.1"}, 50000);
              own.ownService = true;
              return own;
          }(),
          service("half", "half.local", {}, 50000)},
         {},
         {}},
        {"a pin at the saved host, and one at an address only the network told",
         {{"desk", "10.0.0.2", "50000"}, {"nas", "nas.lan", "50001"}},
         {service("nas", "nas.lan", {"10.0.0.9"}, 50001),
          service("laptop", "laptop.local", {"10.0.0.7"}, 50000)},
         {{"desk", kPin, "", "10.0.0.2"}, {"laptop", kPin, "", "10.0.0.9"}},
         {{kLock + "desk (保存) 10.0.0.2:50000", true, tip},
          {kLock + "nas (保存) nas.lan:50001", false, tip},
          {"laptop (検出) 10.0.0.7:50000", false, ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOf(c), c.rows) << c.what;
}

} // namespace
} // namespace vantrope
