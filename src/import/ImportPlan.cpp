#include "ImportPlan.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AddressCleaning.h"
#include "AddressPolicy.h"
#include "RegionTable.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

// Names keep their text; control bytes would end or cut the line for the program's reader.
std::string cleanName(std::string_view name) {
    std::string clean(name);
    for (char &c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return std::string(trimBlanks(clean));
}

std::string numberedName(const std::string &name, std::size_t number) {
    return number == 1 ? name : name + " (" + std::to_string(number) + ")";
}

class Planner {
  public:
    Planner(const ImportSettings &settings, RegionLists existing) : settings_(settings) {
        for (Region region : allRegions) {
            RegionOutcome &outcome = plan_.regions[regionIndex(region)];
            outcome.kept = std::move(existing[regionIndex(region)]);
            for (const ListRecord &record : outcome.kept)
                seen_[regionIndex(region)].emplace(trimBlanks(record.address));
        }
    }

    void add(const PlaylistEntry &entry) {
        GroupOutcome &group = groupOf(entry.group);
        const Region region = group.placement == GroupPlacement::ChannelNames
                                  ? regionFromTable(entry.name).value_or(Region::Foreign)
                                  : *group.region;
        RegionOutcome &outcome = plan_.regions[regionIndex(region)];
        if (entry.addresses.empty()) {
            ++outcome.withoutAddress;
            return;
        }
        const std::string name = cleanName(entry.name);
        std::size_t written = 0;
        for (std::size_t i = 0; i < entry.addresses.size(); ++i) {
            if (written > 0 && settings_.firstAddressOnly) {
                outcome.extraAddresses += entry.addresses.size() - i;
                break;
            }
            CleanedAddress cleaned = cleanAddress(entry.addresses[i]);
            plan_.headersCut += cleaned.headersCut ? 1 : 0;
            const AddressVerdict verdict = classifyAddress(cleaned.address);
            if (!verdict.allowed()) {
                ++outcome.refused[verdict.reason];
                continue;
            }
            if (!seen_[regionIndex(region)].insert(cleaned.address).second) {
                ++outcome.duplicates;
                continue;
            }
            ++written;
            std::string shownName = numberedName(name.empty() ? cleaned.address : name, written);
            outcome.added.push_back({std::move(shownName), std::move(cleaned.address)});
            ++group.written[regionIndex(region)];
        }
    }

    ImportPlan finish() {
        for (const auto &[group, region] : settings_.groupRegions)
            if (!groupIndex_.contains(group))
                plan_.unusedMaps.push_back(group);
        return std::move(plan_);
    }

  private:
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

    const ImportSettings &settings_;
    ImportPlan plan_;
    std::array<std::unordered_set<std::string>, 3> seen_;
    std::unordered_map<std::string, std::size_t> groupIndex_;
};

} // namespace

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

ImportPlan planImport(std::span<const PlaylistEntry> entries, const ImportSettings &settings,
                      RegionLists existing) {
    Planner planner(settings, std::move(existing));
    for (const PlaylistEntry &entry : entries)
        planner.add(entry);
    return planner.finish();
}

} // namespace zentavi::import
