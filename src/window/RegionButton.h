#pragma once
// A region's radio button. An arrow key moves the focus to the next region's button first and
// checks that button after, so the region's handler, which hands the focus to the player, has
// the last word. Qt's own order (check, then focus) took the focus back from the player.

#include <QRadioButton>

namespace zentavi {

class RegionButton : public QRadioButton {
    Q_OBJECT
  public:
    using QRadioButton::QRadioButton;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // The region button beside this one in the row (step -1 left, +1 right), if any.
    RegionButton *neighbour(int step) const;
};

} // namespace zentavi
