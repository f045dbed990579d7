/*
 * Draws up to two bevels over a label, from the edge inwards. The same two fields set the contents
 * margins, which keep the caption clear of the bevels. A change of bevels therefore has to renew
 * the margins as well as repaint.
 */
#include "app/window/BevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace vantrope {

BevelPanel::BevelPanel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    updateMargins();
}

void BevelPanel::setBevels(Bevel outer, Bevel inner)
{
    outer_ = outer;
    inner_ = inner;
    updateMargins();
    update();
}

void BevelPanel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    QRect edge = rect();
    for (Bevel bevel : {outer_, inner_}) {
        if (bevel == Bevel::None)
            continue;
        qDrawShadePanel(&painter, edge, palette(), bevel == Bevel::Lowered, 1);
        edge.adjust(1, 1, -1, -1);
    }
}

void BevelPanel::updateMargins()
{
    // Each bevel present counts as 1: Lowered with Raised gives margins of 2, a single one gives
    // 1.
    const int width = (outer_ != Bevel::None) + (inner_ != Bevel::None);
    setContentsMargins(width, width, width, width);
}

} // namespace vantrope
