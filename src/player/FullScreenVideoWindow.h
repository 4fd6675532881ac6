#pragma once
// The screen-filling window that holds the picture while the control is in full screen;
// Esc asks to go back (a double-click on the picture does so through the control).

#include <QWidget>

class QScreen;

namespace zentavi {

class FullScreenVideoWindow : public QWidget {
    Q_OBJECT

  public:
    FullScreenVideoWindow(QWidget *video, QScreen *screen);

  signals:
    void leaveRequested();

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zentavi
