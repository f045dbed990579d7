#pragma once

#include "config/SavedPeers.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrope {

// Asks for a saved peer's values, starting from initial: all three for a peer added by address,
// the name alone (nameOnly) for a rename. nullopt when the user cancelled. Checking is the
// caller's.
using PeerQuestion = std::function<std::optional<SavedPeer>(
    QWidget* parent, const QString& title, const SavedPeer& initial, bool nameOnly)>;

// A modal box with the edits peerNameEdit, peerHostEdit and peerPortEdit, OK and キャンセル.
PeerQuestion makePeerQuestionBox();

} // namespace vantrope
