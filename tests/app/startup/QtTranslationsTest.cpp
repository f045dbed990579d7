/*
 * Reads texts from widgets that Qt fills itself, before and after installQtTranslations, to see
 * that they change to Japanese and stay as they are for English.
 */
#include "app/startup/QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace vantrope {
namespace {

QString lookInLabel()
{
    QFileDialog dialog;
    // A native dialog would not show its texts through Qt's own child widgets, where the label is
    // looked up.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    auto* label = dialog.findChild<QLabel*>("lookInLabel");
    return label ? label->text() : QString();
}

QString firstEditMenuItem()
{
    QLineEdit edit;
    // The caller owns this menu. It is declared after the edit field, so it is deleted first.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    return menu->actions().isEmpty() ? QString() : menu->actions().front()->text();
}

// Qt's own texts in the folder chooser and the edit fields' menus follow the program's language.
TEST(QtTranslationsTest, QtsOwnTextsSpeakTheProgramsLanguage)
{
    ASSERT_EQ(lookInLabel(), "Look in:");
    ASSERT_TRUE(firstEditMenuItem().startsWith("&Undo"));
    EXPECT_EQ(installQtTranslations(*qApp, Language::English), nullptr);
    EXPECT_EQ(lookInLabel(), "Look in:");

    // Owned here, so the translator is deleted when the test ends, which also removes it from the
    // application.
    std::unique_ptr<QTranslator> translator(installQtTranslations(*qApp, Language::Japanese));
    ASSERT_NE(translator, nullptr) << "qtbase_ja.qm is missing (qt6-translations-l10n)";

    // One Japanese character is enough, since a translated text may still hold Latin letters, such
    // as a shortcut key.
    const auto japanese = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.script() == QChar::Script_Katakana || c.script() == QChar::Script_Han ||
                   c.script() == QChar::Script_Hiragana;
        });
    };
    EXPECT_TRUE(japanese(lookInLabel())) << lookInLabel().toStdString();
    EXPECT_TRUE(japanese(firstEditMenuItem())) << firstEditMenuItem().toStdString();
}

} // namespace
} // namespace vantrope
