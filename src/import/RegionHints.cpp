/*
 * Turns the hints a list gives about itself into a region. Each reader cuts a candidate out of its
 * own kind of text, and regionOfCountryCode has the last word on it; names are first turned into
 * codes by countryCodeOfName. An empty result means the hint says nothing.
 */
#include "RegionHints.h"

#include "AsciiCase.h"
#include "CountryNames.h"
#include "TextDecoding.h"

namespace zentavi::import {

std::optional<Region> regionOfCountryCode(std::string_view code) {
    if (!isCountryCode(code))
        return std::nullopt;
    if (asciiEqualsNoCase(code, "cn"))
        return Region::Domestic;
    if (asciiEqualsNoCase(code, "hk") || asciiEqualsNoCase(code, "tw") ||
        asciiEqualsNoCase(code, "mo"))
        return Region::HongKongTaiwan;
    // Whatever is left counts as foreign, which is why text that is no country code must be
    // refused first.
    return Region::Foreign;
}

std::optional<Region> regionFromTvgId(std::string_view tvgId) {
    // Without '@' the whole id is kept. "HunanTV.cn@SD" becomes "HunanTV.cn", then "cn", which is
    // Domestic.
    tvgId = trimBlanks(tvgId.substr(0, tvgId.find('@'))); // "@SD": the feed
    const std::size_t dot = tvgId.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return regionOfCountryCode(tvgId.substr(dot + 1));
}

std::optional<Region> regionFromTvgCountry(std::string_view tvgCountry) {
    while (!tvgCountry.empty()) {
        const std::size_t end = tvgCountry.find_first_of(";,|");
        const std::string_view part = trimBlanks(tvgCountry.substr(0, end));
        if (asciiEqualsNoCase(part, "int")) // iptv-org's "international"
            return Region::Foreign;
        if (const auto region = regionOfCountryCode(part))
            return region;
        if (const auto region = regionOfCountryCode(countryCodeOfName(part)))
            return region;
        if (end == std::string_view::npos)
            break;
        // Reached only when a part named no region: "HK;CN" stops at HK.
        tvgCountry.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<Region> regionFromGroupTitle(std::string_view groupTitle) {
    return regionOfCountryCode(countryCodeOfName(trimBlanks(groupTitle)));
}

std::optional<Region> regionFromListName(std::string_view source) {
    if (const std::size_t scheme = source.find("://"); scheme != std::string_view::npos) {
        source.remove_prefix(scheme + 3);
        // The query goes before the path is looked for, since it may hold a '/' of its own. An
        // address without a path gives an empty name, so its host is not read as a code.
        source = source.substr(0, source.find_first_of("?#"));
        const std::size_t slash = source.find('/');
        source = slash == std::string_view::npos ? std::string_view() : source.substr(slash);
    }
    // With no '/', npos + 1 wraps to 0 and the whole source is kept.
    source = source.substr(source.rfind('/') + 1);
    // "cn.m3u", "cn.m3u8", "us_pluto.m3u": the code, then a dot or a word after '_'.
    const std::string_view stem = source.substr(0, source.find_first_of("._"));
    // "tv.m3u" is what anyone may call a list, far more often than one of Tuvalu.
    if (asciiEqualsNoCase(stem, "tv"))
        return std::nullopt;
    return regionOfCountryCode(stem);
}

} // namespace zentavi::import
