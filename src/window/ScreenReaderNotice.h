#pragma once
// A notification for screen readers: each say() shows it anew, named by the text, and a screen
// reader speaks a notification as it appears. Qt 6.4's AT-SPI bridge sends a name or description
// change without the new text, which Orca then cannot speak; a notification appearing it does,
// whatever has the focus.

#include <QWidget>

namespace zentavi {

class ScreenReaderNotice : public QWidget {
    Q_OBJECT
  public:
    explicit ScreenReaderNotice(QWidget *parent);

    void say(const QString &text);
};

} // namespace zentavi
