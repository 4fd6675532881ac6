#include "ScreenReaderNotice.h"

namespace zentavi {

ScreenReaderNotice::ScreenReaderNotice(QWidget *parent) : QWidget(parent) {
    // Nothing to see or click: a pixel in the window's corner, outside its rounded shape.
    setGeometry(0, 0, 1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void ScreenReaderNotice::say(const QString &text) {
    setAccessibleName(text);
    // Hidden and shown again: the same text said twice is spoken twice.
    hide();
    show();
}

} // namespace zentavi
