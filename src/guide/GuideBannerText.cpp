/*
 * Puts the current and following programme into up to three lines of text, with clock times in the
 * machine's time zone.
 */
#include "GuideBannerText.h"

#include <cstdio>
#include <ctime>

namespace zentavi::guide {

std::string localClock(std::int64_t time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    // A time that cannot be converted gives an empty string, and the banner shows a gap there.
    if (!::localtime_r(&seconds, &local))
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

std::string guideBannerText(std::string_view channel, const GuideTable::NowNext &nowNext,
                            std::int64_t now) {
    // Without a programme there is no banner, not even the channel's name.
    if (!nowNext.now && !nowNext.next)
        return {};
    std::string text(channel);
    if (nowNext.now) {
        // Whole minutes, rounded down: started at 19:00:00, a programme shows 10 at 19:10:59.
        const auto &on = *nowNext.now;
        text += "\n现在  " + std::string(on.title) + "  " + localClock(on.start) + "–" +
                localClock(on.stop) + "  已播 " + std::to_string((now - on.start) / 60) + " 分钟";
    }
    if (nowNext.next)
        text +=
            "\n稍后  " + std::string(nowNext.next->title) + "  " + localClock(nowNext.next->start);
    return text;
}

} // namespace zentavi::guide
