#pragma once
// The control's own strip under the picture: transport buttons and a status text.

#include <QWidget>

class QAction;
class QLabel;

namespace zentavi {

class TransportStrip : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 45;

    TransportStrip(QAction *playPause, QAction *stop, QAction *mute, QWidget *parent = nullptr);

    void setCaption(const QString &text);
    QString caption() const;

  private:
    QLabel *m_caption;
};

} // namespace zentavi
