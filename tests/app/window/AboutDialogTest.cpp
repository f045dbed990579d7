/*
 * Opens the about box modally and checks its keys, size and position from a timer that fires
 * inside the box's own event loop.
 */
#include "app/window/AboutDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

namespace vantrope {
namespace {

TEST(AboutDialogTest, EscLeavesItOpenEnterPressesOkAndItOpensCentred)
{
    AboutDialog box;
    bool openAfterEsc = false;
    QPoint centre;
    // Queued before exec(), which blocks until the box closes. The centre is read here, while the
    // box is up, and Return comes last because it ends the box.
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        QTest::keyClick(&box, Qt::Key_Escape);
        openAfterEsc = box.isVisible();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // Only there so that a fault cannot leave the box open.
    QTimer::singleShot(10000, &box, &QDialog::reject);

    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(box.size(), QSize(273, 195));
    const QPoint screenCentre = box.screen()->geometry().center();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 1);
}

} // namespace
} // namespace vantrope
