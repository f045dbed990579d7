#pragma once

#include "app/tray/TrayMessageQueue.h"
#include "transfer/SendQueue.h"
#include "transfer/Sender.h"

#include <exception>
#include <string>
#include <vector>

namespace vantrope {

struct SentDrop;

// What the window says of a transfer that did not go out whole.
std::string sendErrorMessage(const SendError& error);

// Why a file did not go, as errorMessage says it: in the error box, a list or the history.
std::string failureMessage(const std::exception_ptr& failure);

// "3 件中 2 件を送信しました", then why each skipped file did not go and what a folder left
// out, a line each. Over the link, where the receiver told what it did, the files it stored
// instead (under which names) and those it refused or failed to store with its reason, at most
// kListedLinkFiles of each.
constexpr int kListedLinkFiles = 5;
std::string dropSummaryMessage(const DropOutcome& outcome);

// The name the receiver stored a file under where that is not the name it went out with, else
// empty.
std::string otherStoredName(const LinkSendOutcome& file);

// 「NAME (STORED として保存されました)」, or NAME where it kept its name.
std::string storedFileText(const std::string& name, const std::string& storedAs);

// "FOLDER/PATH は送っていません: " and why.
std::string leftOutMessage(const SkippedEntry& entry);

// The tray message for a drop that went out whole: 「192.168.1.20 に 3 件 (12.4 MB) を送信しま
// した」 and at most kListedSentNames names; a click on it opens the history at the drop.
constexpr int kListedSentNames = 10;
TrayMessage sentDropMessage(const SentDrop& drop);

// "送れない文字を _ に置き換えて送りますか?" and the names, a line each.
std::string replaceQuestionMessage(const std::vector<std::string>& names);

} // namespace vantrope
