#include "QtPrinters.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using test::TempDir;
using test::writeFile;

// What the probe printed, by what it names.
using Texts = QMap<QString, QString>;

// The program started under the environment given, with a settings file holding settingsFile
// when that is not empty; the user's own locale variables are not passed on.
Texts startUnder(const QStringList& variables, const std::string& settingsFile = {})
{
    TempDir dir;
    if (!settingsFile.empty()) {
        std::filesystem::create_directories(dir / "config" / "vantrope");
        writeFile(dir / "config" / "vantrope" / "vantrope.ini", settingsFile);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
            name.startsWith(QLatin1String("LC_")))
            environment.remove(name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString(dir.str()) + "/config");
    environment.insert(QStringLiteral("XDG_STATE_HOME"),
                       QString::fromStdString(dir.str()) + "/state");
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(LANGUAGE_PROBE), {});
    EXPECT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    Texts texts;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n'))
        if (line.contains('='))
            texts.insert(line.section('=', 0, 0), line.section('=', 1));
    return texts;
}

const Texts kJapanese = {
    {"language", "ja"},
    {"menuBar", "ファイル(&F)|表示|ヘルプ(&H)"},
    {"fileMenu",
     "ファイルを送信...|フォルダを送信...|設定(&S)\tCtrl+S|送信中止(&C)\tEsc|終了(&X)\tCtrl+X"},
    {"viewMenu", "隠す(&H)\tCtrl+H|履歴(&R)"},
    {"trayMenu", "表示|ファイルを送信...|フォルダを送信...|送信先|履歴(&R)|ペアリングを受け付ける|"
                 "設定(&S)|終了(&X)"},
    {"sendError", "ファイル /nowhere/report.pdf は開けません。"
                  "そのようなファイルやディレクトリはありません"},
    {"qtButton", "キャンセル"},
    {"sentMessage", "192.168.1.20 に 3 件 (12.4 MB) を送信しました"},
    {"scriptsBox", "ファイルマネージャーに「Vantrope で送る」を追加する"},
    {"cutPlaceholders", ""},
};

const Texts kEnglish = {
    {"language", "en"},
    {"menuBar", "&File|&View|&Help"},
    {"fileMenu",
     "Send Files...|Send Folder...|&Settings...\tCtrl+S|&Cancel Sending\tEsc|E&xit\tCtrl+X"},
    {"viewMenu", "&Hide\tCtrl+H|Histo&ry"},
    {"trayMenu",
     "Show|Send Files...|Send Folder...|Destination|Histo&ry|Allow pairing|&Settings...|E&xit"},
    {"sendError", "Cannot open the file /nowhere/report.pdf: No such file or directory"},
    {"qtButton", "Cancel"},
    {"sentMessage", "Sent 3 files (12.4 MB) to 192.168.1.20"},
    {"scriptsBox", "Add “Send with Vantrope” to the file managers"},
    {"cutPlaceholders", ""},
};

// The menus, the tray menu, a send error with the system's text in it, the sent message, the
// settings dialog's texts (whose hints fit their edits) and Qt's own buttons all speak one
// language: Japanese for Japanese, C and POSIX locales and for none, English for every other; the
// settings file's Language overrides the locale.
TEST(LanguageTest, TheLocaleAndTheSettingChooseOneLanguageForEverything)
{
    const struct
    {
        QStringList environment;
        std::string settingsFile;
        const Texts& expected;
    } cases[] = {
        {{"LANG=en_US.UTF-8"}, "", kEnglish},
        {{"LANG=de_DE.UTF-8"}, "", kEnglish},
        {{"LANG=ja_JP.UTF-8"}, "", kJapanese},
        {{"LANG=C"}, "", kJapanese},
        {{"LANG=C.UTF-8"}, "", kJapanese},
        {{"LANG=POSIX"}, "", kJapanese},
        {{}, "", kJapanese},
        // LC_ALL before LC_MESSAGES before LANG, as the C library reads them.
        {{"LANG=ja_JP.UTF-8", "LC_ALL=en_US.UTF-8"}, "", kEnglish},
        {{"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}, "", kJapanese},
        // The first of a LANGUAGE list counts over another language, as in the C library.
        {{"LANG=ja_JP.UTF-8", "LANGUAGE=en:ja"}, "", kEnglish},
        {{"LANG=en_US.UTF-8", "LANGUAGE=ja"}, "", kJapanese},
        // The system's texts are UTF-8 like the program's, whatever the locale's character set.
        {{"LANG=ja_JP.eucJP"}, "", kJapanese},
        {{"LANG=en_US.UTF-8"}, "[Options]\nLanguage=ja\n", kJapanese},
        {{"LANG=ja_JP.UTF-8"}, "[Options]\nLanguage=en\n", kEnglish},
        {{"LANG=ja_JP.UTF-8"}, "[Options]\nLanguage=auto\n", kJapanese},
        {{"LANG=en_US.UTF-8"}, "[Options]\nLanguage=klingon\n", kEnglish},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.environment.join(' ').toStdString() + " " + testCase.settingsFile);
        Texts texts = startUnder(testCase.environment, testCase.settingsFile);
        // A settings file without TCPINF makes a box of its own, in the same language.
        texts.remove("box");
        EXPECT_EQ(texts.keys(), testCase.expected.keys());
        for (const QString& what : testCase.expected.keys())
            EXPECT_EQ(texts.value(what), testCase.expected.value(what)) << what.toStdString();
    }
}

// A settings file's failure is told in the language chosen, and the English menus keep one
// accelerator per letter in each menu.
TEST(LanguageTest, EnglishBoxesAndAcceleratorsStandOnTheirOwn)
{
    const Texts texts = startUnder({"LANG=ja_JP.UTF-8"}, "[Options]\nLanguage=en\n");
    EXPECT_EQ(texts.value("box"), "'?\?' is not an integer.");
    EXPECT_EQ(startUnder({"LANG=en_US.UTF-8"}, "[Options]\nLanguage=ja\n").value("box"),
              "'?\?' は整数ではありません.");
    for (const char* menu : {"menuBar", "fileMenu", "viewMenu", "trayMenu"}) {
        QSet<QChar> letters;
        for (const QString& item : kEnglish.value(menu).split('|')) {
            const qsizetype at = item.indexOf('&');
            if (at < 0)
                continue;
            EXPECT_FALSE(letters.contains(item.at(at + 1).toLower()))
                << menu << ": " << item.toStdString();
            letters.insert(item.at(at + 1).toLower());
        }
    }
}

} // namespace
} // namespace vantrope
