#pragma once
// The skin image drawn 1:1 in device pixels, so Qt never stretches it: a plain QPixmap load
// takes the 1x image, which Qt upscales (blurred) on dense screens.

#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;

namespace zentavi {

// For a device pixel ratio: the 1x image at 1 and the 2x image at 2; between (or beyond) them
// the next larger image scaled smoothly to the device pixels the window covers.
QPixmap skinForRatio(const QImage &skin1x, const QImage &skin2x, qreal ratio);

// Shows the skin on label for its screen's ratio, and again after it moves to another screen.
void showSharpSkin(QLabel *label, const QString &skin1xFile, const QString &skin2xFile);

} // namespace zentavi
