/*
 * Shows saved and found peers as rows of one list and edits a working copy of the saved ones. The
 * saved peers, found services, pins and destination are kept as members; refresh() turns them into
 * choices_, whose index is also the row number, and selected() goes back from row to choice. The
 * buttons that add, rename or remove pass through editSaved(), which takes over a changed copy
 * only on success and then rebuilds the rows. Choosing a row, pairing and unpairing only emit
 * signals for the owner to act on. The pin source has to be set before load(), which reads the
 * pins through it.
 */
#include "app/settings/PeersBox.h"

#include "app/window/ErrorDisplay.h"
#include "platform/Exceptions.h"
#include "transfer/PrintableText.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vantrope {

namespace {

// Room for four rows; more scroll.
constexpr int kListHeight = 76;
constexpr int kRowIndex = Qt::UserRole;

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Inside a QDialog a push button is auto-default and could take an Enter pressed in another
    // control; this keeps it off whatever window holds the box.
    button->setAutoDefault(false);
    return button;
}

QString quoted(const std::string& name)
{
    return QString::fromStdString(printableText(name));
}

} // namespace

QString savedPeerProblemText(const SavedPeerError& error, const std::string& name)
{
    using Problem = SavedPeerError::Problem;
    // There is no default label, so a compiler that checks enum switches can point out a Problem
    // added later. NoSuchName leaves the switch for the return at the end.
    switch (error.problem()) {
    case Problem::NameOrHostMissing:
        return PeersBox::tr("送信先には名前とホストが必要です");
    case Problem::NameNotStorable:
        return PeersBox::tr("名前に制御文字か前後の引用符が含まれているか長すぎるため、設定ファイル"
                            "に保存できません");
    case Problem::HostNotStorable:
        return PeersBox::tr("ホストに制御文字か前後の引用符が含まれているか長すぎるため、設定ファイ"
                            "ルに保存できません");
    case Problem::PortNotStorable:
    case Problem::BadPort:
        return PeersBox::tr("ポート番号は 1 から 65535 までの数かサービス名で指定してください");
    case Problem::NameTaken:
        return PeersBox::tr("「%1」という名前の送信先はすでに保存されています").arg(quoted(name));
    case Problem::NoSuchName:
        break;
    }
    return PeersBox::tr("「%1」という名前の送信先は保存されていません").arg(quoted(name));
}

PeersBox::PeersBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peersBox"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* heading = new QLabel(tr("送信先(&L)"), this);
    heading->setObjectName(QStringLiteral("peersHeading"));
    layout->addWidget(heading);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("peersList"));
    list_->setFixedHeight(kListHeight);
    // The buddy gives Alt+L a target: it moves the focus to the list, where eventFilter() then
    // selects a row if none is selected.
    heading->setBuddy(list_);
    layout->addWidget(list_);
    auto* buttons = new QGridLayout;
    addFoundButton_ = button(this, "addFoundPeerButton", tr("追加(&A)"));
    addAddressButton_ = button(this, "addPeerByAddressButton", tr("アドレスで追加(&B)..."));
    renameButton_ = button(this, "renamePeerButton", tr("名前の変更(&M)..."));
    removeButton_ = button(this, "removePeerButton", tr("削除(&D)"));
    pairingButton_ = button(this, "pairPeerButton", tr("ペアリング(&P)..."));
    unpairButton_ = button(this, "unpairPeerButton", tr("ペアリング解除(&U)"));
    buttons->addWidget(addFoundButton_, 0, 0);
    buttons->addWidget(addAddressButton_, 0, 1);
    buttons->addWidget(renameButton_, 0, 2);
    buttons->addWidget(removeButton_, 1, 0);
    buttons->addWidget(pairingButton_, 1, 1);
    buttons->addWidget(unpairButton_, 1, 2);
    layout->addLayout(buttons);
    unavailable_ = new QLabel(this);
    unavailable_->setObjectName(QStringLiteral("findingUnavailableLabel"));
    unavailable_->setWordWrap(true);
    unavailable_->hide();
    layout->addWidget(unavailable_);
    // Chains each control to the one before it, so the order of controls() is the tab order inside
    // the box.
    const std::vector<QWidget*> order = controls();
    for (std::size_t index = 1; index < order.size(); ++index)
        setTabOrder(order[index - 1], order[index]);

    // Where the platform activates items on a single click, one click raises both this signal and
    // itemActivated, and chosen() goes out twice with the same peer; receivers have to bear that.
    connect(list_, &QListWidget::itemClicked, this, [this] {
        if (const auto choice = selected())
            emit chosen(choice->peer);
    });
    connect(list_, &QListWidget::itemActivated, this, [this] {
        if (const auto choice = selected())
            emit chosen(choice->peer);
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, &PeersBox::updateButtons);
    list_->installEventFilter(this);
    connect(addFoundButton_, &QPushButton::clicked, this, &PeersBox::addFound);
    connect(addAddressButton_, &QPushButton::clicked, this, &PeersBox::addByAddress);
    connect(renameButton_, &QPushButton::clicked, this, &PeersBox::renameSelected);
    connect(removeButton_, &QPushButton::clicked, this, &PeersBox::removeSelected);
    connect(pairingButton_, &QPushButton::clicked, this, &PeersBox::askPairing);
    connect(unpairButton_, &QPushButton::clicked, this, &PeersBox::askUnpairing);
    // With no rows yet this disables every button except adding by address, which needs no
    // selection and is never switched by updateButtons().
    updateButtons();
}

std::vector<QWidget*> PeersBox::controls() const
{
    return {list_,         addFoundButton_, addAddressButton_, renameButton_,
            removeButton_, pairingButton_,  unpairButton_};
}

void PeersBox::load(std::vector<SavedPeer> saved)
{
    // Copied before the move empties saved. edited() compares the two lists, so it is false right
    // after loading, and false again if edits cancel each other out.
    loaded_ = saved;
    saved_ = std::move(saved);
    refreshPins();
}

void PeersBox::setFound(std::vector<FoundService> found)
{
    found_ = std::move(found);
    refresh();
}

void PeersBox::setPinSource(PinSource pins)
{
    // Only stored here; the rows show its pins after the next load() or refreshPins().
    pinSource_ = std::move(pins);
}

void PeersBox::setPeerQuestion(PeerQuestion question)
{
    // An empty function brings back the standard box, since the slots call ask_ without testing
    // it.
    ask_ = question ? std::move(question) : makePeerQuestionBox();
}

void PeersBox::setDestination(const std::string& host, const std::string& port)
{
    // Runs on each change of either edit. When a chosen row fills the host and then the port, the
    // first call sees the new host with the old port, so the check mark can vanish until the
    // second call.
    host_ = host;
    port_ = port;
    // In place: this runs while a click on a row is still being handled.
    for (std::size_t index = 0; index < choices_.size(); ++index) {
        DestinationChoice& choice = choices_[index];
        choice.current = choice.peer.host == host_ && choice.peer.port == port_;
        list_->item(static_cast<int>(index))
            ->setCheckState(choice.current ? Qt::Checked : Qt::Unchecked);
    }
}

void PeersBox::refresh()
{
    // Read before choices_ is replaced, because selected() looks the row up in it; the returned
    // copy outlives the old rows.
    const std::optional<DestinationChoice> before = selected();
    choices_ = destinationChoices(saved_, found_, host_, port_, pins_);
    list_->clear();
    for (std::size_t index = 0; index < choices_.size(); ++index) {
        const DestinationChoice& choice = choices_[index];
        // Passing the list appends the item and gives the list ownership, so the next clear()
        // deletes it.
        auto* item = new QListWidgetItem(choiceText(choice, true), list_);
        item->setToolTip(choiceToolTip(choice));
        // Checked to show the destination; only choosing the row changes it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(choice.current ? Qt::Checked : Qt::Unchecked);
        item->setData(kRowIndex, static_cast<int>(index));
    }
    // A row that is gone leaves nothing selected.
    if (before)
        select(before->peer.name, before->found);
    // Called outright, as a rebuild that selects no row need not raise a selection change.
    updateButtons();
}

std::optional<DestinationChoice> PeersBox::selected() const
{
    const int row = list_->currentRow();
    // Clearing the list can report a selection change while choices_ is already the new, perhaps
    // shorter, list, hence the upper bound. A current row also need not be selected, as after
    // keyboard focus.
    if (row < 0 || static_cast<std::size_t>(row) >= choices_.size() ||
        !list_->item(row)->isSelected())
        return std::nullopt;
    return choices_[static_cast<std::size_t>(row)];
}

// Name and kind together identify a row, as a saved and a found peer may share a name. Without a
// match the selection stays as it is.
void PeersBox::select(const std::string& name, bool found)
{
    for (std::size_t index = 0; index < choices_.size(); ++index)
        if (choices_[index].peer.name == name && choices_[index].found == found) {
            list_->setCurrentRow(static_cast<int>(index));
            return;
        }
}

void PeersBox::setFindingUnavailable(const QString& reason)
{
    unavailable_->setText(
        reason.isEmpty()
            ? QString()
            : tr("ネットワーク上の相手を探せません (%1)。相手にはアドレスで送れます").arg(reason));
    // Showing or hiding the label changes the box's size hint, so an owner that places the box by
    // hand has to lay it out again afterwards.
    unavailable_->setHidden(reason.isEmpty());
}

bool PeersBox::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard reaches the list with its current row framed but not selected, and with one
    // row no arrow key selects it: the buttons would stay disabled. Reaching it selects that row.
    if (watched == list_ && event->type() == QEvent::FocusIn && list_->count() > 0 &&
        list_->selectedItems().isEmpty()) {
        const int row = list_->currentRow() < 0 ? 0 : list_->currentRow();
        list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    // The event is passed on, so the list still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

// For example, a saved and paired row enables rename, remove, pairing and unpairing but not
// adding; a found, unpaired one enables only adding and pairing.
void PeersBox::updateButtons()
{
    const std::optional<DestinationChoice> choice = selected();
    addFoundButton_->setEnabled(choice && choice->found);
    renameButton_->setEnabled(choice && !choice->found);
    removeButton_->setEnabled(choice && !choice->found);
    pairingButton_->setEnabled(choice.has_value());
    unpairButton_->setEnabled(choice && choice->paired);
}

void PeersBox::editSaved(const std::function<std::string(std::vector<SavedPeer>&)>& edit,
                         const std::string& name)
{
    handleErrors([&] {
        std::vector<SavedPeer> peers = saved_;
        std::string selectAfter;
        try {
            selectAfter = edit(peers);
        } catch (const SavedPeerError& error) {
            // Thrown again as an Exception with the window's wording for handleErrors() to show;
            // the lines that replace saved_ are skipped.
            throw Exception(savedPeerProblemText(error, name).toStdString());
        }
        saved_ = std::move(peers);
        refresh();
        // refresh() has restored the earlier selection where it could; this moves it to the edited
        // peer's saved row, not to a found one of the same name.
        select(selectAfter, false);
    });
}

void PeersBox::addFound()
{
    const std::optional<DestinationChoice> choice = selected();
    if (!choice || !choice->found)
        return;
    // select() compares names exactly, so the name comes from addPeer()'s result, not from the
    // peer handed in.
    editSaved([&](std::vector<SavedPeer>& peers) { return addPeer(peers, choice->peer).name; },
              choice->peer.name);
}

void PeersBox::addByAddress()
{
    const std::optional<SavedPeer> peer = ask_(this, tr("アドレスで追加"), {}, false);
    if (!peer)
        return;
    editSaved([&](std::vector<SavedPeer>& peers) { return addPeer(peers, *peer).name; },
              peer->name);
}

void PeersBox::renameSelected()
{
    // Held as a copy: setFound() may rebuild the rows while the question is open, and the rename
    // must still go to the peer it was asked for.
    const std::optional<DestinationChoice> choice = selected();
    if (!choice || choice->found)
        return;
    const std::optional<SavedPeer> peer = ask_(this, tr("名前の変更"), choice->peer, true);
    if (!peer)
        return;
    editSaved(
        [&](std::vector<SavedPeer>& peers) {
            renamePeer(peers, choice->peer.name, peer->name);
            return checkedPeer(*peer).name;
        },
        peer->name);
}

void PeersBox::removeSelected()
{
    const std::optional<DestinationChoice> choice = selected();
    if (!choice || choice->found)
        return;
    editSaved(
        [&](std::vector<SavedPeer>& peers) {
            removePeer(peers, choice->peer.name);
            // The empty name selects no row, so after a removal the buttons for a row stay
            // disabled until another is selected.
            return std::string();
        },
        choice->peer.name);
}

void PeersBox::askPairing()
{
    if (const std::optional<DestinationChoice> choice = selected())
        emit pairingAsked(choice->peer);
}

void PeersBox::askUnpairing()
{
    // Only a paired choice is passed on, because the fingerprint in the signal names the pin to
    // remove.
    if (const std::optional<DestinationChoice> choice = selected(); choice && choice->paired)
        emit unpairingAsked(choice->fingerprint, choice->peer.name);
}

void PeersBox::refreshPins()
{
    // Without a source there are no pins; with one, the previous pins are replaced as a whole.
    pins_ = pinSource_ ? pinSource_() : std::vector<PairedPeer>{};
    refresh();
}

} // namespace vantrope
