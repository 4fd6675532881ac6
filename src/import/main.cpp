// zentavi-import: turns downloaded M3U and TXT channel lists into the program's three lists.
#include <iostream>
#include <string_view>
#include <vector>

#include "Confinement.h"
#include "ImportCommand.h"

int main(int argc, char **argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return zentavi::import::runImport(arguments, std::cout, std::cerr,
                                      zentavi::confinement::confineImport);
}
