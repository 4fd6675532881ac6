/*
 * Registers fallback families for the two font names the window asks for, and builds fonts under
 * those names. The substitutions are process-wide Qt state, so they apply to text in either name
 * wherever it is drawn.
 */
#include "ChineseFonts.h"

#include <QStringList>

namespace zentavi {

namespace {
const QString kSongti = QStringLiteral("宋体");
const QString kSansSerif = QStringLiteral("MS Sans Serif");
} // namespace

void installFontSubstitutions() {
    // Song/Ming faces first so the captions keep their serif look; a Hei face only as a last
    // resort.
    QFont::insertSubstitutions(
        kSongti, {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                  QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                  QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing TW"),
                  QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(
        kSansSerif, {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"),
                     QStringLiteral("Liberation Sans"), QStringLiteral("AR PL UMing CN")});
}

QFont songtiFont(bool bold) {
    QFont font(kSongti);
    // A size in pixels keeps the text the same height whatever the screen's DPI, which a point
    // size would not.
    font.setPixelSize(12);
    font.setBold(bold);
    // The hint only steers Qt's choice when neither the family nor its substitutes can be found.
    font.setStyleHint(QFont::Serif);
    return font;
}

QFont defaultWindowFont() {
    QFont font(kSansSerif);
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace zentavi
