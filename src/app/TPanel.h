#pragma once

#include <QLabel>

namespace vantrope {

// A panel as the forms lay it out: a caption centred in it and up to two one-pixel bevels, the
// outer one along its edge and the inner one just inside it.
class TPanel : public QLabel
{
    Q_OBJECT

public:
    enum class Bevel { None, Lowered, Raised };

    explicit TPanel(QWidget* parent = nullptr);

    void setBevels(Bevel outer, Bevel inner);
    Bevel bevelOuter() const { return FBevelOuter; }
    Bevel bevelInner() const { return FBevelInner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();

    Bevel FBevelOuter = Bevel::Raised;
    Bevel FBevelInner = Bevel::None;
};

} // namespace vantrope
