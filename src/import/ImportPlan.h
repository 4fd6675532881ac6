#pragma once
// Decides what goes into which list: each address line is read into its sources as the player
// reads it, each judged by the player's address policy (LineSources.h); each channel is placed
// in a region, duplicates dropped, and what is left written back as one line of backups with its
// request headers.
//
// Headers: the '|' suffix of an address outranks #EXTVLCOPT and #EXTHTTP lines (the later of
// those winning), which outrank #EXTINF attributes: the nearer to the address, the more surely
// the list meant it for that address.
//
// Pure: no files, so every rule is tested on its own.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "ListRecords.h"
#include "PlaylistEntry.h"
#include "Region.h"

namespace zentavi::import {

using RegionLists = std::array<ListRecords, 3>;

struct ImportSettings {
    std::optional<Region> region;                            // --region: all in that list
    std::map<std::string, Region, std::less<>> groupRegions; // --map GROUP=N
    bool firstAddressOnly = false;                           // --first
    // --split: each address of a line becomes a numbered channel of its own ("名称 (2)"), and a
    // channel repeated right after itself stays repeated, as before lines held backups.
    bool split = false;
};

// Why a channel went to its list, nearest the channel first: the options, what the entry's own
// attributes say, its group's name, the list's file name, then the word table.
enum class RegionReason {
    Option,     // --region
    Map,        // --map
    TvgId,      // tvg-id="HunanTV.cn"
    TvgCountry, // tvg-country="CN"
    Group,      // group-title="Hong Kong"
    ListName,   // cn.m3u
    Words,      // the group's or the channel's name holds a word of the table
    NoHint,     // 国外, as nothing said otherwise
};
inline constexpr std::size_t kRegionReasonCount = 8;

std::string_view regionReasonName(RegionReason reason);

struct RegionOutcome {
    ListRecords kept;  // what the list held before (--append)
    ListRecords added; // new, in playlist order
    std::size_t withoutAddress = 0;
    std::size_t duplicates = 0;
    std::size_t extraAddresses = 0;                        // left out by --first
    std::map<std::string, std::size_t> refused;            // by the address policy's reason
    std::array<std::size_t, kRegionReasonCount> addedBy{}; // channels added, by RegionReason

    std::size_t refusedCount() const;
};

struct GroupOutcome {
    std::string group;                    // empty: the channels without a group
    std::array<std::size_t, 3> written{}; // channels written, by region
};

struct ImportPlan {
    std::array<RegionOutcome, 3> regions;
    std::vector<GroupOutcome> groups;    // in the order they first appear
    std::size_t headerValuesDropped = 0; // with a control byte
    std::size_t namesCut = 0;            // channel and group names longer than kMaxNameBytes
    std::vector<std::string> unusedMaps; // --map groups that no playlist has

    std::size_t addedCount() const;
};

// Plans entry by entry, as the playlists are read. existing: what each list holds now, kept
// first (empty unless appending). The entries' texts must outlive the planner.
class ImportPlanner {
  public:
    ImportPlanner(const ImportSettings &settings, RegionLists existing);
    ~ImportPlanner();
    // The list the entries that follow come from (a path or an address), for its file name.
    void startList(std::string_view source);
    void add(const PlaylistEntry &entry);
    ImportPlan finish();

  private:
    class Planner;
    std::unique_ptr<Planner> m_planner;
};

ImportPlan planImport(std::span<const PlaylistEntry> entries, const ImportSettings &settings,
                      RegionLists existing = {});

} // namespace zentavi::import
