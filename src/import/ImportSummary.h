#pragma once
// What zentavi-import tells the user it did: what it read, where each group went, and per list
// what was written and what was skipped, and why.

#include <array>
#include <string>
#include <vector>

#include "ChannelListFile.h"
#include "ImportPlan.h"
#include "InputText.h"
#include "PlaylistFormat.h"

namespace zentavi::import {

struct InputReport {
    std::string path;
    PlaylistFormat format = PlaylistFormat::Unknown;
    InputEncoding encoding = InputEncoding::Utf8;
    bool byteOrderMark = false;
    std::size_t entries = 0;
    std::size_t unreadableLines = 0;
    std::size_t firstUnreadableLine = 0;
};

struct ListFileReport {
    bool written = false; // false: left as it was (appending nothing)
    TextEncoding encoding = TextEncoding::Gb18030;
    bool utf8Instead = false;
    std::size_t namesWithoutAddress = 0; // at the end of the old list; the program showed them
                                         // without anything to play, and they were left out
};

std::string formatSummary(const std::vector<InputReport> &inputs, const ImportPlan &plan,
                          const std::array<ListFileReport, 3> &files, const std::string &folder);

} // namespace zentavi::import
