/*
 * Turns an exception into text for the user by testing its dynamic type against the known kinds in
 * turn; one that matches none keeps its own what(). endsInDetail tests two of the same types, so a
 * change to how their messages end has to be matched there.
 */
#include "app/texts/ErrorMessages.h"

#include "app/texts/SendMessages.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QString>

namespace vantrope {

namespace {

QString shown(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string numberMessage(const InvalidNumberError& error)
{
    const QString text = shown(error.text());
    switch (error.problem()) {
    case InvalidNumberError::Problem::NotAnInteger:
        // Goes on to the message after the switch, which also serves a value that no case names.
        break;
    case InvalidNumberError::Problem::PortOutOfRange:
        return QCoreApplication::translate("ErrorMessages",
                                           "ポート番号 '%1' は 0 から 65535 の範囲にありません")
            .arg(text)
            .toStdString();
    case InvalidNumberError::Problem::ZeroPort:
        return QCoreApplication::translate("ErrorMessages", "送信先のポート番号が 0 です ('%1')")
            .arg(text)
            .toStdString();
    }
    return QCoreApplication::translate("ErrorMessages", "'%1' は整数ではありません")
        .arg(text)
        .toStdString();
}

} // namespace

std::string errorMessage(const std::exception& error)
{
    // Casting the pointer gives null on a mismatch, where casting the reference would throw. The
    // first match wins, so a derived type has to be tested before its base.
    if (const auto* sendError = dynamic_cast<const SendError*>(&error))
        return sendErrorMessage(*sendError);
    if (const auto* number = dynamic_cast<const InvalidNumberError*>(&error))
        return numberMessage(*number);
    if (const auto* name = dynamic_cast<const NameNotRepresentableError*>(&error))
        return (name->problem() == NameNotRepresentableError::Problem::NotInCodePage
                    ? QCoreApplication::translate(
                          "ErrorMessages", "ファイル名 %1 はシフトJISで表せないため送れません")
                    : QCoreApplication::translate(
                          "ErrorMessages",
                          "ファイル名 %1 は受信側で使えない文字を含むため送れません"))
            .arg(shown(name->name()))
            .toStdString();
    // One arg() call fills both places in a single pass: a path such as /tmp/a%2 keeps its %2,
    // where chained calls would put the system's text there.
    if (const auto* open = dynamic_cast<const FileOpenError*>(&error))
        return QCoreApplication::translate("ErrorMessages", "ファイル %1 は開けません。%2")
            .arg(shown(open->path()), shown(systemErrorText(open->error())))
            .toStdString();
    return error.what();
}

bool endsInDetail(const std::exception& error)
{
    return dynamic_cast<const SendError*>(&error) || dynamic_cast<const FileOpenError*>(&error);
}

} // namespace vantrope
