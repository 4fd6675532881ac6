/*
 * Converts an XMLTV time to seconds since the epoch, or to nothing when it breaks a rule. The
 * digits are split by position, checked as a calendar date and turned into a day count, and the
 * zone offset is then taken off. For example, "20240229120000 +0100" is day 19782 at 12:00, less
 * 3600 seconds: 1709204400.
 */
#include "XmltvTime.h"

namespace zentavi::guide {

namespace {

bool digits(std::string_view text, std::size_t at, std::size_t count, int &value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Howard Hinnant's days_from_civil.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: February 2024 belongs to year
    // 2023.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; the unsigned sum wraps around to give that for
    // -3.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

std::optional<std::int64_t> parseXmltvTime(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::size_t length = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9')
        ++length;
    // Guarantees that the digits() calls below succeed, so their results need no check. Parts left
    // out stay 0.
    if (length != 8 && length != 10 && length != 12 && length != 14)
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    digits(text, 0, 4, year);
    digits(text, 4, 2, month);
    digits(text, 6, 2, day);
    if (length >= 10)
        digits(text, 8, 2, hour);
    if (length >= 12)
        digits(text, 10, 2, minute);
    if (length >= 14)
        digits(text, 12, 2, second);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must pass here before it indexes kDays. Second 60 admits a leap second and equals
    // the next minute's start.
    if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0))
        return std::nullopt;
    std::string_view rest = text.substr(length);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    // Without a zone the time is taken as UTC.
    std::int64_t offset = 0;
    if (!rest.empty()) {
        int hours = 0, minutes = 0;
        if ((rest[0] != '+' && rest[0] != '-') || rest.size() < 5 || !digits(rest, 1, 2, hours) ||
            !digits(rest, 3, 2, minutes) || hours > 14 || minutes > 59)
            return std::nullopt;
        for (char c : rest.substr(5))
            if (c != ' ')
                return std::nullopt;
        // Local time east of UTC is ahead, so a positive offset is subtracted below.
        offset = (hours * 3600 + minutes * 60) * (rest[0] == '-' ? -1 : 1);
    }
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

} // namespace zentavi::guide
