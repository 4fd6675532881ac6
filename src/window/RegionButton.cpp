/*
 * Moves between sibling region buttons with Left and Right by their place on screen. Other keys,
 * and an arrow with no neighbour on its side, go on to QRadioButton.
 */
#include "RegionButton.h"

#include <QKeyEvent>
#include <algorithm>

namespace zentavi {

void RegionButton::keyPressEvent(QKeyEvent *event) {
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    RegionButton *next = step != 0 ? neighbour(step) : nullptr;
    if (!next) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    const bool moveTheCheck = isChecked();
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (moveTheCheck)
        next->click();
}

RegionButton *RegionButton::neighbour(int step) const {
    QList<RegionButton *> row;
    // This button is listed even if hidden or disabled; otherwise indexOf() would give -1, and a
    // step right would land on 0, the first button.
    for (RegionButton *button :
         parentWidget()->findChildren<RegionButton *>(Qt::FindDirectChildrenOnly))
        if (button == this || (button->isEnabled() && button->isVisibleTo(parentWidget())))
            row.append(button);
    std::sort(row.begin(), row.end(),
              [](const RegionButton *a, const RegionButton *b) { return a->x() < b->x(); });
    const qsizetype at = row.indexOf(const_cast<RegionButton *>(this)) + step;
    // The row does not wrap: of three buttons, a step right from index 2 gives 3 and so nullptr.
    return at >= 0 && at < row.size() ? row[at] : nullptr;
}

} // namespace zentavi
