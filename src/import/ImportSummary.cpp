/*
 * Turns the finished import plan and the reports on inputs and list files into one text, returned
 * as a string. The text follows the run: what was read, how each group and region came out, notes
 * and warnings, then each list with what it holds and what was skipped. Group and region lines are
 * streamed into one shared buffer, while the skip text comes back as a fragment that ends a list's
 * line. The plan's regions and the file reports are matched by region index alone, so both arrays
 * must keep that order.
 */
#include "ImportSummary.h"

#include <sstream>

#include "NameLength.h"

namespace zentavi::import {

namespace {

std::string_view encodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? "UTF-8" : "GB18030";
}

// Only exactly 1 takes the singular, so zero reads "0 entries". The two forms may carry a verb, as
// in "1 line was" and "2 lines were".
std::string plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The planner enters a group before it judges any address, so a group whose addresses were all
// refused or duplicates still gets a line, ending in "no channels". Counts {2, 0, 1} name the
// first and third region only, parted by a comma.
void describeGroup(std::ostream &out, const GroupOutcome &group) {
    out << "  " << (group.group.empty() ? "(no group)" : group.group) << ":";
    bool any = false;
    for (Region region : allRegions) {
        if (const std::size_t count = group.written[regionIndex(region)]) {
            out << (any ? ", " : " ") << regionCaption(region) << " " << count;
            any = true;
        }
    }
    out << (any ? "\n" : " no channels\n");
}

// "国内: 3 new channels: 2 by tvg-id, 1 by words", so that a wrong guess shows at once.
void describeRegion(std::ostream &out, Region region, const RegionOutcome &outcome) {
    out << "  " << regionCaption(region) << ": "
        << plural(outcome.added.size(), "new channel", "new channels");
    bool any = false;
    // The index is cast back to the enum, so the enumerators must run from 0 without gaps and
    // number kRegionReasonCount. The planner raises one of these counts with each record it adds,
    // so they sum to the number of new channels.
    for (std::size_t reason = 0; reason < kRegionReasonCount; ++reason) {
        if (const std::size_t count = outcome.addedBy[reason]) {
            out << (any ? ", " : ": ") << count << " "
                << regionReasonName(static_cast<RegionReason>(reason));
            any = true;
        }
    }
    out << "\n";
}

// Empty when nothing was skipped, so the caller can append it unconditionally. Refusals {a: 2, b:
// 1} and one duplicate give "; skipped 3 refused addresses (a: 2, b: 1), 1 duplicate".
std::string skipped(const RegionOutcome &region) {
    std::vector<std::string> parts;
    if (const std::size_t refused = region.refusedCount()) {
        std::string part = plural(refused, "refused address", "refused addresses") + " (";
        bool first = true;
        for (const auto &[reason, count] : region.refused) {
            part += (first ? "" : ", ") + reason + ": " + std::to_string(count);
            first = false;
        }
        parts.push_back(part + ")");
    }
    if (region.withoutAddress)
        parts.push_back(plural(region.withoutAddress, "channel", "channels") + " without address");
    if (region.duplicates)
        parts.push_back(plural(region.duplicates, "duplicate", "duplicates"));
    if (region.extraAddresses)
        parts.push_back(plural(region.extraAddresses, "further address", "further addresses") +
                        " (--first)");
    if (parts.empty())
        return {};
    std::string text = "; skipped ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text;
}

} // namespace

std::string formatSummary(const std::vector<InputReport> &inputs, const ImportPlan &plan,
                          const std::array<ListFileReport, 3> &files, const std::string &folder) {
    std::ostringstream out;
    for (const InputReport &input : inputs) {
        out << "Read " << input.path << ": " << playlistFormatName(input.format) << ", "
            << inputEncodingName(input.encoding) << (input.byteOrderMark ? " with BOM" : "") << ", "
            << plural(input.entries, "entry", "entries") << "\n";
        // The first line's number is printed only when the count is not zero.
        if (input.unreadableLines)
            out << "  " << plural(input.unreadableLines, "line was", "lines were")
                << " not understood and passed over (the first is line "
                << input.firstUnreadableLine << ")\n";
    }
    if (!plan.groups.empty()) {
        out << "Groups:\n";
        for (const GroupOutcome &group : plan.groups)
            describeGroup(out, group);
    }
    out << "Regions:\n";
    for (Region region : allRegions)
        describeRegion(out, region, plan.regions[regionIndex(region)]);
    for (const std::string &group : plan.unusedMaps)
        out << "Note: no playlist has the group \"" << group << "\" given to --map\n";
    if (plan.headerValuesDropped)
        out << "Warning: "
            << plural(plan.headerValuesDropped, "request header value", "request header values")
            << " held control characters; left out\n";
    if (plan.namesCut)
        out << "Warning: " << plural(plan.namesCut, "name was", "names were") << " longer than "
            << kMaxNameBytes << " bytes; cut there\n";
    out << "Lists in " << folder << ":\n";
    for (Region region : allRegions) {
        const RegionOutcome &outcome = plan.regions[regionIndex(region)];
        const ListFileReport &file = files[regionIndex(region)];
        out << "  " << regionFileName(region) << " " << regionCaption(region) << ": ";
        if (file.written) {
            // The total covers old and new records: 120 kept and 5 added give "125 channels (120
            // kept, 5 new)".
            out << plural(outcome.kept.size() + outcome.added.size(), "channel", "channels");
            if (!outcome.kept.empty())
                out << " (" << outcome.kept.size() << " kept, " << outcome.added.size() << " new)";
            out << ", " << encodingName(file.encoding);
        } else {
            out << "unchanged, nothing new";
        }
        // Follows both branches, so a list left unchanged still says why, for instance because
        // each address was a duplicate.
        out << skipped(outcome) << "\n";
        if (file.utf8Instead)
            out << "    written in UTF-8: in GB18030 its bytes would have read as UTF-8\n";
        if (file.namesWithoutAddress)
            out << "    left out " << plural(file.namesWithoutAddress, "name", "names")
                << " without an address from the end of the old list\n";
    }
    return out.str();
}

} // namespace zentavi::import
