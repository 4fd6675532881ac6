/*
 * Turns three environment variables into one Qt platform name and writes it back to the
 * environment, for Qt to read when the application object is constructed.
 */
#include "PlatformChoice.h"

#include <QtGlobal>

namespace zentavi {

QByteArray choosePlatform(const QByteArray &qpaPlatform, const QByteArray &x11Display,
                          const QByteArray &waylandDisplay) {
    if (!qpaPlatform.isEmpty())
        return {};
    if (!x11Display.isEmpty())
        return QByteArrayLiteral("xcb");
    if (!waylandDisplay.isEmpty())
        return QByteArrayLiteral("wayland");
    return {};
}

bool requestPlatform() {
    // qgetenv gives an empty array for an unset variable, so unset and set-but-empty count the
    // same.
    const QByteArray platform =
        choosePlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (platform.isEmpty())
        return false;
    qputenv("QT_QPA_PLATFORM", platform);
    return true;
}

} // namespace zentavi
