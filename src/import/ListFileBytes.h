#pragma once
// The bytes of one of the program's list files: a name line and an address line per channel,
// each ending in CR LF.

#include <string>

#include "ChannelListFile.h"
#include "ImportPlan.h"

namespace zentavi::import {

struct ListFileBytes {
    std::string bytes;
    TextEncoding encoding = TextEncoding::Gb18030; // what was written
    // GB18030 was asked for, but those bytes happened to be valid UTF-8, which the program
    // would take them for; the same text was written in UTF-8 instead.
    bool utf8Instead = false;
};

// The kept channels, then the added ones.
ListFileBytes listFileBytes(const ListRecords &kept, const ListRecords &added,
                            TextEncoding encoding);

} // namespace zentavi::import
