#include "ImportPlan.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AddressLine.h"
#include "AddressPolicy.h"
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
    Planner(const ImportSettings &settings, RegionLists existing) : settings_(settings) {
        for (Region region : allRegions) {
            RegionOutcome &outcome = plan_.regions[regionIndex(region)];
            outcome.kept = std::move(existing[regionIndex(region)]);
            for (std::size_t i = 0; i < outcome.kept.size(); ++i) {
                const std::string_view line = trimBlanks(outcome.kept[i].address);
                for (const AddressAlternative &alternative : parseAddressLine(line)) {
                    const std::string_view address = trimBlanks(alternative.address);
                    if (!seen_[regionIndex(region)].contains(address))
                        seen_[regionIndex(region)].insert(lasting(address, line));
                }
            }
        }
    }

    void add(const PlaylistEntry &entry) {
        GroupOutcome &group = groupOf(entry.group);
        const Region region = group.placement == GroupPlacement::ChannelNames
                                  ? regionFromTable(entry.name).value_or(Region::Foreign)
                                  : *group.region;
        RegionOutcome &outcome = plan_.regions[regionIndex(region)];
        // A channel repeated right after itself gets its sources as backups of one line.
        if (!entry.repeatsPrevious || settings_.split || (channel_ && channel_->region != region))
            channel_.reset();
        const std::string_view line = trimBlanks(entry.address);
        if (line.empty()) {
            ++outcome.withoutAddress;
            return;
        }
        if (!channel_)
            channel_ = Channel{region};
        name_ = cleanName(entry.name);
        const std::string &name = name_;
        std::vector<RequestHeader> entryHeaders;
        setHeaders(entryHeaders, entry.headers);
        const std::vector<AddressAlternative> alternatives = parseAddressLine(line);
        if (alternatives.empty()) // too long to be read at all
            ++outcome.refused[classifyAddress(line).reason];
        for (const AddressAlternative &alternative : alternatives) {
            const std::string_view address = trimBlanks(alternative.address);
            if (address.empty())
                continue;
            if (settings_.firstAddressOnly && channel_->written > 0) {
                ++outcome.extraAddresses;
                continue;
            }
            // What the address line says outranks the lines around it.
            std::vector<RequestHeader> headers = entryHeaders;
            setHeaders(headers, alternative.headers);
            const AddressVerdict verdict = classifyAddress(address);
            if (!verdict.allowed()) {
                ++outcome.refused[verdict.reason];
                continue;
            }
            std::string written = std::string(address) + headerSuffix(headers);
            // The player reads no longer line; a line that is full starts another.
            if (written.size() > kMaxAddressLineBytes) {
                ++outcome.refused["request headers too long"];
                continue;
            }
            auto &seen = seen_[regionIndex(region)];
            if (seen.contains(address)) {
                ++outcome.duplicates;
                continue;
            }
            seen.insert(lasting(address, line));
            // The channel's line is the last its region has: only its own entries came since.
            const bool joins = !settings_.split && channel_->written > 0 &&
                               channel_->record + 1 == outcome.added.size();
            if (joins &&
                outcome.added.back().address.size() + 1 + written.size() <= kMaxAddressLineBytes) {
                written.insert(written.begin(), '#');
                outcome.added.appendToLastAddress(written);
            } else {
                channel_->record = outcome.added.size();
                outcome.added.add(
                    numberedName(name.empty() ? std::string(address) : name, channel_->written + 1),
                    written);
                ++group.written[regionIndex(region)];
            }
            ++channel_->written;
        }
    }

    ImportPlan finish() {
        for (const auto &[group, region] : settings_.groupRegions)
            if (!groupIndex_.contains(group))
                plan_.unusedMaps.push_back(group);
        return std::move(plan_);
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
                ++plan_.headerValuesDropped;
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

    // The group's outcome; its region is decided when it first appears.
    GroupOutcome &groupOf(const std::string &name) {
        const auto [found, isNew] = groupIndex_.try_emplace(name, plan_.groups.size());
        if (!isNew)
            return plan_.groups[found->second];
        GroupOutcome group;
        group.group = name;
        if (settings_.region) {
            group.placement = GroupPlacement::Region;
            group.region = settings_.region;
        } else if (const auto mapped = settings_.groupRegions.find(name);
                   mapped != settings_.groupRegions.end()) {
            group.placement = GroupPlacement::Mapped;
            group.region = mapped->second;
        } else if (!name.empty() && (group.region = regionFromTable(name))) {
            group.placement = GroupPlacement::Table;
        }
        plan_.groups.push_back(std::move(group));
        return plan_.groups.back();
    }

    // The address as a view that lasts as long as the planner: into the line it was read from
    // (the playlist's text or a kept list) where it stands there as it is, else a copy.
    std::string_view lasting(std::string_view address, std::string_view line) {
        if (const std::size_t at = line.find(address); at != std::string_view::npos)
            return line.substr(at, address.size());
        return copies_.emplace_back(address);
    }

    const ImportSettings &settings_;
    ImportPlan plan_;
    // Addresses, without headers: views, the lists are large.
    std::array<std::unordered_set<std::string_view>, 3> seen_;
    std::deque<std::string> copies_;
    std::string name_;
    std::optional<Channel> channel_;
    std::unordered_map<std::string, std::size_t> groupIndex_;
};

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
    : planner_(std::make_unique<Planner>(settings, std::move(existing))) {}

ImportPlanner::~ImportPlanner() = default;

void ImportPlanner::add(const PlaylistEntry &entry) {
    planner_->add(entry);
}

ImportPlan ImportPlanner::finish() {
    return planner_->finish();
}

ImportPlan planImport(std::span<const PlaylistEntry> entries, const ImportSettings &settings,
                      RegionLists existing) {
    ImportPlanner planner(settings, std::move(existing));
    for (const PlaylistEntry &entry : entries)
        planner.add(entry);
    return planner.finish();
}

} // namespace zentavi::import
