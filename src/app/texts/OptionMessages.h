#pragma once

#include "config/Options.h"

#include <QString>

#include <string>
#include <vector>

namespace vantrope {

// What a key of the receiving options takes, in the user's words.
QString optionAllowedText(const std::string& key);

// The tray message for values of the settings file that could not be read: a title, and one
// line per value naming the key, the value and what is allowed.
struct OptionProblemsMessage
{
    QString title;
    QString text;
};
OptionProblemsMessage optionProblemsMessage(const std::vector<OptionProblem>& problems);

// The tray message for a sender outside the allow list.
QString senderRefusedText(const QString& address);
// The line added to that message where a click on it offers to let the sender in.
QString allowSenderHint();
// The question asked before that sender is let in.
QString allowSenderQuestion(const QString& address);

} // namespace vantrope
