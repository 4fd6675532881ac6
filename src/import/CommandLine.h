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
    std::vector<std::string> inputs;
    std::optional<std::string> database; // --database; else the folder beside the program
    ExistingLists existing = ExistingLists::Refuse;
    ImportSettings settings;
    TextEncoding encoding = TextEncoding::Gb18030;
    bool help = false;
};

struct CommandLineResult {
    std::optional<CommandLine> commandLine;
    std::string error; // when there is no commandLine
};

CommandLineResult parseCommandLine(std::span<const std::string_view> arguments);

extern const std::string_view usageText;

} // namespace zentavi::import
