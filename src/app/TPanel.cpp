/*
 * Draws the caption first and the bevels over it, and keeps the contents margins as wide as the
 * bevels in use, so the caption is laid out inside them.
 */
#include "app/TPanel.h"

#include <QPainter>
#include <qdrawutil.h>

namespace vantrope {

TPanel::TPanel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    updateMargins();
}

void TPanel::setBevels(Bevel outer, Bevel inner)
{
    FBevelOuter = outer;
    FBevelInner = inner;
    updateMargins();
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    QRect edge = rect();
    for (Bevel bevel : {FBevelOuter, FBevelInner}) {
        if (bevel == Bevel::None)
            continue;
        qDrawShadePanel(&painter, edge, palette(), bevel == Bevel::Lowered, 1);
        // Moves inwards only after a bevel that was drawn: with None outside and Raised inside,
        // the inner bevel lies on the very edge.
        edge.adjust(1, 1, -1, -1);
    }
}

void TPanel::updateMargins()
{
    const int width = (FBevelOuter != Bevel::None) + (FBevelInner != Bevel::None);
    setContentsMargins(width, width, width, width);
}

} // namespace vantrope
