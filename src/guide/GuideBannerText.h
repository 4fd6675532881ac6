#pragma once
// The words of the now/next banner, in the machine's local time:
//   CCTV-1 综合
//   现在  新闻联播  19:00–19:30  已播 10 分钟
//   稍后  焦点访谈  19:30
// Empty when the guide has nothing on now or next.

#include "GuideTable.h"

#include <string>
#include <string_view>

namespace zentavi::guide {

std::string guideBannerText(std::string_view channel, const GuideTable::NowNext &nowNext,
                            std::int64_t now);
// "19:00" in local time.
std::string localClock(std::int64_t time);

} // namespace zentavi::guide
