// zentavi-import: turns downloaded M3U and TXT channel lists into the program's three lists.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Confinement.h"
#include "ImportCommand.h"
#include "ListFolders.h"

int main(int argc, char **argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // Worked out once: where the lists go, and the program's folder that confinement keeps
    // readable (the installed lists --append starts from).
    const zentavi::ListFolders folders = zentavi::thisProgramsListFolders();
    return zentavi::import::runImport(
        arguments, std::cout, std::cerr, folders,
        [&folders](const std::string &folder, const std::vector<std::string> &inputs) {
            zentavi::confinement::confineImport(folder, inputs, folders.program);
        });
}
