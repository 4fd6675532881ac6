#pragma once
// Where the program reads its channel lists and where zentavi-import writes them.
//
// A program that was installed reads each list from the user's data folder when the user has
// one there, else the installed list beside it; the installed folder belongs to the package
// manager, whoever runs the program (root too). A program that was not installed (a build tree,
// a copied folder) reads and writes the lists beside itself.

#include <optional>
#include <string>
#include <string_view>

#include "Region.h"

namespace zentavi {

// The file that the install rules put beside the program; a build has none. Its first line names
// the folder it was installed to, so a copy of that folder (marker included) is not installed.
inline constexpr std::string_view kInstalledMarkerName = "zentavi.installed";

// Whether a marker with this text, found in programFolder, says the program is installed there.
bool markerNamesFolder(std::string_view markerText, std::string_view programFolder);

struct ListFolderFacts {
    std::string programFolder;           // the folder of the running executable
    bool installed = false;              // a marker naming this folder is beside the program
    std::optional<std::string> dataHome; // $XDG_DATA_HOME
    std::optional<std::string> home;     // $HOME, else the account's home folder
};

// Worked out once, at a program's entry; each folder holds "Database".
struct ListFolders {
    std::string program; // the lists that came with the program
    std::string user;    // the user's own lists, read first and written; empty: none
    bool installed = false;

    // Where a file of the lists ("Database/guide") is read from: the user's, when the file is
    // there (even if it cannot be read), else the program's.
    std::string file(std::string_view path) const;
    // The region's list ("<folder>/Database/0.dat"), chosen as file() chooses.
    std::string listFile(Region region) const;
};

ListFolders chooseListFolders(const ListFolderFacts &facts);

// The facts about the running program and its user.
ListFolderFacts thisProgramsListFolderFacts();

inline ListFolders thisProgramsListFolders() {
    return chooseListFolders(thisProgramsListFolderFacts());
}

} // namespace zentavi
