#pragma once

#include <QLabel>

namespace vantrope {

// A panel with a caption centred in it and up to two one-pixel bevels, the
// outer one along its edge and the inner one just inside it.
class BevelPanel : public QLabel
{
    Q_OBJECT

public:
    enum class Bevel { None, Lowered, Raised };

    explicit BevelPanel(QWidget* parent = nullptr);

    void setBevels(Bevel outer, Bevel inner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();

    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
};

} // namespace vantrope
