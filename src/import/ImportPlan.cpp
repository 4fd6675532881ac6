#include "ImportPlan.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AddressLine.h"
#include "AddressPolicy.h"
#include "LineSources.h"
#include "RegionHints.h"
#include "RegionTable.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

bool isControlByte(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Names keep their text; control bytes would end or cut the line for the program's reader.
std::string cleanName(std::string_view name) {
    std::string clean(name);
    for (char &c : clean)
        if (isControlByte(c))
            c = ' ';
    return std::string(trimBlanks(clean));
}

std::string numberedName(const std::string &name, std::size_t number) {
    return number == 1 ? name : name + " (" + std::to_string(number) + ")";
}

} // namespace

class ImportPlanner::Planner {
  public:
    Planner(const ImportSettings &settings, RegionLists existing) : m_settings(settings) {
        for (Region region : allRegions) {
            RegionOutcome &outcome = m_plan.regions[regionIndex(region)];
            outcome.kept = std::move(existing[regionIndex(region)]);
            for (std::size_t i = 0; i < outcome.kept.size(); ++i) {
                const std::string_view line = trimBlanks(outcome.kept[i].address);
                for (const LineSource &source : lineSources(line)) {
                    const std::string_view address = source.address;
                    if (!m_seen[regionIndex(region)].contains(address))
                        m_seen[regionIndex(region)].insert(lasting(address, line));
                }
            }
        }
    }

    void add(const PlaylistEntry &entry) {
        m_plan.namesCut += static_cast<std::size_t>(entry.namesCut);
        const GroupHints &group = groupOf(entry.group);
        const auto [region, reason] = placement(entry, group);
        RegionOutcome &outcome = m_plan.regions[regionIndex(region)];
        // A channel repeated right after itself gets its sources as backups of one line.
        if (!entry.repeatsPrevious || m_settings.split ||
            (m_channel && m_channel->region != region))
            m_channel.reset();
        const std::string_view line = trimBlanks(entry.address);
        if (line.empty()) {
            ++outcome.withoutAddress;
            return;
        }
        if (!m_channel)
            m_channel = Channel{region};
        m_name = cleanName(entry.name);
        const std::string &name = m_name;
        std::vector<RequestHeader> entryHeaders;
        setHeaders(entryHeaders, entry.headers);
        const std::vector<LineSource> sources = lineSources(line);
        if (sources.empty()) // too long to be read at all
            ++outcome.refused[classifyAddress(line).reason];
        for (const LineSource &source : sources) {
            const std::string_view address = source.address;
            if (address.empty())
                continue;
            if (m_settings.firstAddressOnly && m_channel->written > 0) {
                ++outcome.extraAddresses;
                continue;
            }
            // What the address line says outranks the lines around it.
            std::vector<RequestHeader> headers = entryHeaders;
            setHeaders(headers, source.headers);
            if (!source.verdict.allowed()) {
                ++outcome.refused[source.verdict.reason];
                continue;
            }
            std::string written = std::string(address) + headerSuffix(headers);
            // The player reads no longer line; a line that is full starts another.
            if (written.size() > kMaxAddressLineBytes) {
                ++outcome.refused["request headers too long"];
                continue;
            }
            auto &seen = m_seen[regionIndex(region)];
            if (seen.contains(address)) {
                ++outcome.duplicates;
                continue;
            }
            seen.insert(lasting(address, line));
            // The channel's line is the last its region has: only its own entries came since.
            const bool joins = !m_settings.split && m_channel->written > 0 &&
                               m_channel->record + 1 == outcome.added.size();
            if (joins &&
                outcome.added.back().address.size() + 1 + written.size() <= kMaxAddressLineBytes) {
                written.insert(written.begin(), '#');
                outcome.added.appendToLastAddress(written);
            } else {
                m_channel->record = outcome.added.size();
                outcome.added.add(numberedName(name.empty() ? std::string(address) : name,
                                               m_channel->written + 1),
                                  written);
                ++m_plan.groups[group.index].written[regionIndex(region)];
                ++outcome.addedBy[static_cast<std::size_t>(reason)];
            }
            ++m_channel->written;
        }
    }

    void startList(std::string_view source) { m_listRegion = regionFromListName(source); }

    ImportPlan finish() {
        for (const auto &[group, region] : m_settings.groupRegions)
            if (!m_groups.contains(group))
                m_plan.unusedMaps.push_back(group);
        return std::move(m_plan);
    }

  private:
    // The channel an entry's addresses go to: with --split each entry is one of its own, else
    // an entry that repeats the one before it adds to its line.
    struct Channel {
        Region region;
        std::size_t record = 0; // its line (the last, with --split) in the region's added records
        std::size_t written = 0;
    };

    // Each header replaces one of the same name. A value with a control byte would splice a line
    // into the request, and the player would refuse the address for it: it is left out, as if
    // the list had not given it. An empty one says nothing.
    void setHeaders(std::vector<RequestHeader> &headers, const std::vector<RequestHeader> &from) {
        for (const RequestHeader &header : from) {
            if (std::ranges::any_of(header.value, isControlByte)) {
                ++m_plan.headerValuesDropped;
                continue;
            }
            if (header.value.empty())
                continue;
            const auto same = std::ranges::find(headers, header.name, &RequestHeader::name);
            if (same != headers.end())
                same->value = header.value;
            else
                headers.push_back(header);
        }
    }

    // What a group's name says, decided when it first appears.
    struct GroupHints {
        std::size_t index = 0; // of its outcome
        std::optional<Region> mapped;
        std::optional<Region> country; // named after one
        std::optional<Region> words;
    };

    GroupHints &groupOf(const std::string &name) {
        const auto [found, isNew] = m_groups.try_emplace(name);
        GroupHints &group = found->second;
        if (!isNew)
            return group;
        group.index = m_plan.groups.size();
        m_plan.groups.push_back({name, {}});
        if (const auto mapped = m_settings.groupRegions.find(name);
            mapped != m_settings.groupRegions.end())
            group.mapped = mapped->second;
        group.country = regionFromGroupTitle(name);
        if (!name.empty())
            group.words = regionFromTable(name);
        return group;
    }

    std::pair<Region, RegionReason> placement(const PlaylistEntry &entry, const GroupHints &group) {
        using enum RegionReason;
        if (m_settings.region)
            return {*m_settings.region, Option};
        if (group.mapped)
            return {*group.mapped, Map};
        if (const auto region = regionFromTvgId(entry.tvgId))
            return {*region, TvgId};
        if (const auto region = regionFromTvgCountry(entry.tvgCountry))
            return {*region, TvgCountry};
        if (group.country)
            return {*group.country, Group};
        if (m_listRegion)
            return {*m_listRegion, ListName};
        if (group.words)
            return {*group.words, Words};
        if (const auto region = regionFromTable(entry.name))
            return {*region, Words};
        return {Region::Foreign, NoHint};
    }

    // The address as a view that lasts as long as the planner: into the line it was read from
    // (the playlist's text or a kept list) where it stands there as it is, else a copy.
    std::string_view lasting(std::string_view address, std::string_view line) {
        if (const std::size_t at = line.find(address); at != std::string_view::npos)
            return line.substr(at, address.size());
        return m_copies.emplace_back(address);
    }

    const ImportSettings &m_settings;
    ImportPlan m_plan;
    // Addresses, without headers: views, the lists are large.
    std::array<std::unordered_set<std::string_view>, 3> m_seen;
    std::deque<std::string> m_copies;
    std::string m_name;
    std::optional<Channel> m_channel;
    std::unordered_map<std::string, GroupHints> m_groups;
    std::optional<Region> m_listRegion;
};

std::string_view regionReasonName(RegionReason reason) {
    switch (reason) {
    case RegionReason::Option:
        return "by --region";
    case RegionReason::Map:
        return "by --map";
    case RegionReason::TvgId:
        return "by tvg-id";
    case RegionReason::TvgCountry:
        return "by tvg-country";
    case RegionReason::Group:
        return "by group";
    case RegionReason::ListName:
        return "by file name";
    case RegionReason::Words:
        return "by words";
    case RegionReason::NoHint:
        break;
    }
    return "no hint";
}

std::size_t RegionOutcome::refusedCount() const {
    std::size_t count = 0;
    for (const auto &[reason, times] : refused)
        count += times;
    return count;
}

std::size_t ImportPlan::addedCount() const {
    std::size_t count = 0;
    for (const RegionOutcome &region : regions)
        count += region.added.size();
    return count;
}

ImportPlanner::ImportPlanner(const ImportSettings &settings, RegionLists existing)
    : m_planner(std::make_unique<Planner>(settings, std::move(existing))) {}

ImportPlanner::~ImportPlanner() = default;

void ImportPlanner::startList(std::string_view source) {
    m_planner->startList(source);
}

void ImportPlanner::add(const PlaylistEntry &entry) {
    m_planner->add(entry);
}

ImportPlan ImportPlanner::finish() {
    return m_planner->finish();
}

ImportPlan planImport(std::span<const PlaylistEntry> entries, const ImportSettings &settings,
                      RegionLists existing) {
    ImportPlanner planner(settings, std::move(existing));
    for (const PlaylistEntry &entry : entries)
        planner.add(entry);
    return planner.finish();
}

} // namespace zentavi::import
