#pragma once
// The program's icon: one image set, drawn by tools/make_artwork.cpp and bundled from res/.

#include <QString>
#include <array>

namespace zentavi {

inline constexpr std::array kIconSizes{16, 24, 32, 48, 64, 72, 96, 128};

inline QString iconFileName(int size) {
    return QStringLiteral("icon-%1.png").arg(size);
}

} // namespace zentavi
