#pragma once
// zentavi-import's command line.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelListFile.h"
#include "ImportPlan.h"

namespace zentavi::import {

enum class ExistingLists {
    Refuse,  // stop when a list is there
    Replace, // --replace
    Append,  // --append: keep its entries first
};

struct CommandLine {
    std::vector<std::string> inputs;     // files, http(s) addresses, "-" for standard input
    std::optional<std::string> database; // --database; else where the program reads them
    std::vector<std::string> guides;     // --guide
    ExistingLists existing = ExistingLists::Refuse;
    ImportSettings settings;
    TextEncoding encoding = TextEncoding::Gb18030;
    bool insecure = false; // --insecure: no certificate check on downloads
    bool help = false;
    bool version = false;
};

struct CommandLineResult {
    std::optional<CommandLine> commandLine;
    std::string error; // when there is no commandLine
};

CommandLineResult parseCommandLine(std::span<const std::string_view> arguments);

extern const std::string_view usageText;

} // namespace zentavi::import
