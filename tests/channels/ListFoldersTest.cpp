// Where the lists are read and written: beside a program that was not installed, the user's
// data folder first for an installed one, whoever the user is.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "ListFolders.h"

namespace zentavi {
namespace {

namespace fs = std::filesystem;

// Goes through the choice of the user's folder with all inputs passed in as values, so neither the
// real environment nor the disk matters. A program that is not installed gets none. An installed
// one uses an absolute XDG_DATA_HOME plus "/zentavi", otherwise an absolute home plus
// "/.local/share/zentavi", otherwise none.
TEST(ListFolders, TheChoiceFollowsTheInstallNotTheUser) {
    const std::optional<std::string> unset;
    const struct {
        const char *label;
        bool installed;
        // Optional, so that an unset variable and one set to nothing are separate rows; both fall
        // back to the home.
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string user; // the user's folder; empty: none
    } cases[] = {
        {"build tree", false, "/home/ann/.data", "/home/ann", ""},
        {"copied folder of root", false, unset, "/root", ""},
        {"installed", true, unset, "/home/ann", "/home/ann/.local/share/zentavi"},
        {"installed, root", true, unset, "/root", "/root/.local/share/zentavi"},
        {"XDG_DATA_HOME", true, "/data/ann", "/home/ann", "/data/ann/zentavi"},
        {"XDG_DATA_HOME with a slash", true, "/data/ann/", "/home/ann", "/data/ann/zentavi"},
        {"empty XDG_DATA_HOME", true, "", "/home/ann", "/home/ann/.local/share/zentavi"},
        {"relative XDG_DATA_HOME", true, "data", "/home/ann", "/home/ann/.local/share/zentavi"},
        {"home is /", true, unset, "/", "/.local/share/zentavi"},
        {"no home", true, unset, unset, ""},
        {"relative home", true, unset, "ann", ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.label);
        // A slash at the end of a base folder must not be doubled: "/data/ann/" gives
        // "/data/ann/zentavi", and a home of "/" gives "/.local/share/zentavi".
        const ListFolders folders =
            chooseListFolders({"/usr/lib/zentavi", row.installed, row.dataHome, row.home});
        EXPECT_EQ(folders.program, "/usr/lib/zentavi");
        EXPECT_EQ(folders.user, row.user);
        EXPECT_EQ(folders.installed, row.installed);
    }
}

TEST(ListFolders, OnlyAMarkerNamingItsOwnFolderMakesTheProgramInstalled) {
    const struct {
        const char *marker;
        bool installed;
    } cases[] = {
        {"/usr/lib/zentavi\nInstalled here: ...\n", true},
        {"/usr/lib/zentavi", true},
        {"/usr/lib/zentavi/\r\n", true},
        {"/opt/zentavi/lib/zentavi\n", false}, // a copy of another install
        {"/usr/lib/zentavi2\n", false},
        {"usr/lib/zentavi\n", false},
        {"", false}, // a marker of the old kind
        {"\n/usr/lib/zentavi\n", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.marker);
        // Only the marker's first line counts, and it must match the folder as a whole: a trailing
        // slash or carriage return is tolerated, but "/usr/lib/zentavi2" is not accepted for
        // starting the same way.
        EXPECT_EQ(markerNamesFolder(row.marker, "/usr/lib/zentavi"), row.installed);
    }
}

TEST(ListFolders, AUsersFileThatIsThereIsReadEvenWhenItCannotBe) {
    std::string pattern = (fs::temp_directory_path() / "zentavi-folders-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    // The program's folder is never created, so the fallbacks below also show that its path is
    // returned without checking that the file is there.
    const ListFolders folders{(scratch / "program").string(), (scratch / "user").string(), true};
    fs::create_directories(scratch / "user" / "Database");
    std::ofstream(scratch / "user" / "Database" / "0.dat") << "Mine\nhttp://a/\n";
    // The link points at nothing. A check that follows links would call the file absent and
    // quietly use the program's list in place of the user's.
    fs::create_symlink(scratch / "nowhere", scratch / "user" / "Database" / "1.dat");
    EXPECT_EQ(folders.listFile(Region::Domestic), folders.user + "/Database/0.dat");
    EXPECT_EQ(folders.listFile(Region::Foreign), folders.user + "/Database/1.dat")
        << "a broken link is a failed read";
    EXPECT_EQ(folders.listFile(Region::HongKongTaiwan), folders.program + "/Database/2.dat");
    EXPECT_EQ(folders.file("Database/guide"), folders.program + "/Database/guide");
    // With an empty user folder the program's file is chosen, although a user's 0.dat still lies
    // on the disk.
    const ListFolders programOnly{folders.program, "", false};
    EXPECT_EQ(programOnly.listFile(Region::Domestic), folders.program + "/Database/0.dat");
    // The checks above are EXPECTs, which carry on after a failure, so this cleanup is still
    // reached.
    fs::remove_all(scratch);
}

} // namespace
} // namespace zentavi
