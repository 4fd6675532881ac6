#pragma once
// A filled rounded rectangle without outline: the face of a skin button.

#include <QColor>
#include <QWidget>

namespace zentavi {

class SkinShape : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kSilver = 0xC0C0C0;
    static constexpr QRgb kGrey = 0x808080;

    explicit SkinShape(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &color);

    // Diameter of the corner ellipse: a quarter of the shorter side, rounded down.
    int cornerSize() const { return qMin(width(), height()) / 4; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor m_fill{kSilver};
};

} // namespace zentavi
