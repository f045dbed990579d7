/*
 * Picks the user's wording for a failure by the exception's dynamic type, trying the known kinds
 * in turn and falling back to what().
 */
#include "app/ErrorMessages.h"

#include "app/SendMessages.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"

namespace vantrope {

namespace {

std::string numberMessage(const InvalidNumberError& error)
{
    const std::string& text = error.text();
    switch (error.problem()) {
    case InvalidNumberError::Problem::NotAnInteger:
        // Leaves the switch for the general wording at the end, which also catches a value outside
        // the enum.
        break;
    case InvalidNumberError::Problem::PortOutOfRange:
        // With the text "70000" the message quotes '70000' as typed, not a parsed number.
        return "ポート番号 '" + text + "' は 0 から 65535 の範囲にありません";
    case InvalidNumberError::Problem::ZeroPort:
        return "送信先のポート番号が 0 です ('" + text + "')";
    }
    return "'" + text + "' は整数ではありません";
}

} // namespace

std::string errorMessage(const std::exception& error)
{
    // A cast of a pointer gives null on a mismatch instead of throwing, so the next kind can be
    // tried.
    if (const auto* sendError = dynamic_cast<const SendError*>(&error))
        return sendErrorMessage(*sendError);
    if (const auto* number = dynamic_cast<const InvalidNumberError*>(&error))
        return numberMessage(*number);
    if (const auto* name = dynamic_cast<const NameNotRepresentableError*>(&error))
        return "ファイル名 " + name->name() +
               (name->problem() == NameNotRepresentableError::Problem::NotInCodePage
                    ? " はシフトJISで表せないため送れません"
                    : " は受信側で使えない文字を含むため送れません");
    // The text ends in a blank, which keeps showError from adding a period after the system's own
    // wording.
    if (const auto* open = dynamic_cast<const FileOpenError*>(&error))
        return "ファイル " + open->path() + " は開けません。 " + systemErrorText(open->error()) +
               " ";
    return error.what();
}

} // namespace vantrope
