#pragma once

#include "transfer/SendQueue.h"
#include "transfer/Sender.h"

#include <exception>
#include <string>
#include <vector>

namespace vantrope {

// What the window says of a transfer that did not go out whole.
std::string sendErrorMessage(const SendError& error);

// Why a file did not go, as errorMessage says it.
std::string failureMessage(const std::exception_ptr& failure);

// The same, as a line of a list or of the history says it.
std::string failureReason(const std::exception_ptr& failure);

// "3 件中 2 件を送信しました", then why each skipped file did not go and what a folder left
// out, a line each.
std::string dropSummaryMessage(const DropOutcome& outcome);

// "FOLDER/PATH は送っていません: " and why.
std::string leftOutMessage(const SkippedEntry& entry);

// "送れない文字を _ に置き換えて送りますか?" and the names, a line each.
std::string replaceQuestionMessage(const std::vector<std::string>& names);

} // namespace vantrope
