#pragma once
// The program's icon: one image set, drawn by tools/make_artwork.cpp and bundled from res/.

#include <QString>
#include <array>

namespace zentavi {

// The window's icon set (bundled), and the larger size only the desktop's icon theme gets. The
// install takes every res/icon-N.png there is, so a size added here reaches it too.
inline constexpr std::array kIconSizes{16, 24, 32, 48, 64, 72, 96, 128};
inline constexpr int kThemeOnlyIconSize = 256;

inline QString iconFileName(int size) {
    return QStringLiteral("icon-%1.png").arg(size);
}

} // namespace zentavi
