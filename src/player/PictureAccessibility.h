#pragma once
// The picture as a screen reader reads it: an animation named after what it shows, with the
// play state as its description. The control sets both on the widget, and Qt announces each
// change (name and description change events).

#include <QString>

class QWidget;

namespace zentavi {

// The channel's name it plays under; 测试卡 for an unnamed test card; 画面 (picture) when there
// is nothing to name.
QString pictureNameFor(const QString &title, const QString &address);

// What the picture says of its state: the notice over it ("正在连接… 2/3"), else the strip's
// caption ("正在播放").
QString pictureStateFor(const QString &notice, const QString &stripCaption);

// Gives the picture widget its role; once per program is enough, more is harmless.
void presentAsPicture(QWidget *picture);

} // namespace zentavi
