/*
 * Reads channel lists from real files in a scratch folder and checks the status, names and
 * addresses that come back. readChannelListFile is tested for the raw bytes and for how a read
 * ends: complete, broken off, or never opened. loadChannelList is tested for the text decoded from
 * those bytes and for the memory it takes. The fixture makes a new folder for each test and
 * removes it afterwards, so the tests share no files.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChannelListFile.h"

namespace zentavi {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

class ChannelListFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in this buffer with the name it picked, so the
        // string must be writable and is only a usable path after the call.
        std::string pattern = (fs::temp_directory_path() / "zentavi-channels-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed; directory_ is then still empty
        // and there is nothing to remove.
        if (!directory_.empty())
            fs::remove_all(directory_);
    }

    std::string writeFile(const std::string &name, const std::string &bytes) {
        const fs::path path = directory_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path directory_;
};

TEST_F(ChannelListFileTest, ReadsAFileWhole) {
    const RawChannelList list =
        readChannelListFile(writeFile("0.dat", "A\r\nhttp://a\r\n\r\nB\r\nhttp://b\r\n"));
    EXPECT_EQ(list.status, ChannelReadStatus::Complete);
    EXPECT_EQ(list.names, (Entries{"A", "B"}));
    EXPECT_EQ(list.addresses, (Entries{"http://a", "http://b"}));
}

TEST_F(ChannelListFileTest, FileBeyondTheCapIsReadUpToItAsABrokenOffRead) {
    const std::string path = writeFile("big.dat", "A\nhttp://a\nB\nhttp://b\nC\nhttp://c\n");
    // The cap falls inside B's address: what came before its line stays, as when a read fails.
    const RawChannelList capped = readChannelListFile(path, 18);
    // Thirteen bytes come before B's address, so a cap of 18 leaves "http:" of it. That line has
    // no end and is dropped, while the name B stays without an address.
    EXPECT_EQ(capped.status, ChannelReadStatus::ReadFailed);
    EXPECT_EQ(capped.names, (Entries{"A", "B"}));
    EXPECT_EQ(capped.addresses, (Entries{"http://a"}));
    // Exactly at the cap is whole.
    const RawChannelList exact = readChannelListFile(path, 33);
    // Each of the three records takes 11 bytes, 33 in all: reaching the cap with nothing left over
    // must not count as a broken-off read.
    EXPECT_EQ(exact.status, ChannelReadStatus::Complete);
    EXPECT_EQ(exact.names, (Entries{"A", "B", "C"}));
}

TEST_F(ChannelListFileTest, ShortLinesCostAboutTheirSize) {
    // A million one-byte names and addresses: a string each would take tens of bytes apiece.
    std::string bytes;
    for (int i = 0; i < 1'000'000; ++i)
        bytes += "a\nb\n";
    const ChannelList list = loadChannelList(writeFile("short.dat", bytes));
    ASSERT_EQ(list.names.size(), 1'000'000u);
    EXPECT_EQ(list.addresses[999'999], "b");
    // The file is 4,000,000 bytes, so the limit is 12,000,000 for two million entries, or six
    // bytes an entry including whatever is kept to find each one.
    EXPECT_LE(list.names.memoryUsed() + list.addresses.memoryUsed(), 3 * bytes.size());
}

TEST_F(ChannelListFileTest, DecodesGbkAndUtf8Files) {
    const struct {
        const char *label;
        std::string bytes;
    } files[] = {
        {"gbk", "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8 \r\nhttp://a/\xD6\xD0\r\n"},
        {"utf8", "\xE4\xB8\xAD\xE5\xA4\xAE\xE4\xB8\x80\xE5\x8F\xB0 \nhttp://a/\xE4\xB8\xAD\n"},
        {"utf8-bom",
         "\xEF\xBB\xBF\xE4\xB8\xAD\xE5\xA4\xAE\xE4\xB8\x80\xE5\x8F\xB0 \nhttp://a/\xE4\xB8\xAD\n"},
    };
    // All three files must give the same text, although only the bytes tell them apart. The space
    // that ends the name is kept, and the byte order mark does not become part of it.
    for (const auto &file : files) {
        SCOPED_TRACE(file.label);
        const ChannelList list = loadChannelList(writeFile(file.label, file.bytes));
        EXPECT_EQ(list.status, ChannelReadStatus::Complete);
        EXPECT_EQ(list.names, Entries{"中央一台 "});
        EXPECT_EQ(list.addresses, Entries{"http://a/中"});
    }
}

TEST_F(ChannelListFileTest, UndecodableBytesCostNoEntry) {
    // 0xFF is never valid; 0xD6 needs a second byte that the line end takes away.
    const ChannelList list = loadChannelList(writeFile("bad.dat", "\xFF\xD6\nA\xD6\nB\n\xD6"));
    // Lines are split before undecodable bytes are replaced: were 0xD6 allowed to take the line
    // feed as its second byte, two lines would merge and every later name and address would swap
    // places. The final 0xD6 has no line end and still counts as the fourth line, an address.
    EXPECT_EQ(list.status, ChannelReadStatus::Complete);
    EXPECT_EQ(list.names, (Entries{"\uFFFD\uFFFD", "B"}));
    EXPECT_EQ(list.addresses, (Entries{"A\uFFFD", "\uFFFD"}));
}

TEST_F(ChannelListFileTest, WhatIsNotARegularFileCannotBeOpened) {
    const std::string fifo = (directory_ / "fifo.dat").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(directory_ / "dir.dat");
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a reader
    // that does not guard against that would hang this test instead of failing it.
    for (const std::string &path :
         {(directory_ / "missing.dat").string(), (directory_ / "dir.dat").string(), fifo,
          std::string("/dev/null"), std::string()}) {
        SCOPED_TRACE(path);
        const RawChannelList list = readChannelListFile(path);
        EXPECT_EQ(list.status, ChannelReadStatus::CannotOpen);
        EXPECT_TRUE(list.names.empty());
        EXPECT_TRUE(list.addresses.empty());
    }
}

TEST_F(ChannelListFileTest, UnreadableFileCannotBeOpened) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const std::string path = writeFile("locked.dat", "A\nhttp://a\n");
    // Taking away the file's permissions does not hinder the cleanup, since deleting a file
    // depends on the rights of its folder.
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(readChannelListFile(path).status, ChannelReadStatus::CannotOpen);
}

TEST_F(ChannelListFileTest, FailingReadIsReported) {
    // A regular file whose first read fails: this process's memory at address 0.
    if (::access("/proc/self/mem", R_OK) != 0)
        GTEST_SKIP() << "no /proc/self/mem";
    const RawChannelList list = readChannelListFile("/proc/self/mem");
    EXPECT_EQ(list.status, ChannelReadStatus::ReadFailed);
    EXPECT_TRUE(list.names.empty());
}

TEST_F(ChannelListFileTest, DescriptorIsClosed) {
    const std::string path = writeFile("0.dat", "A\nhttp://a\n");
    // The iterator holds a descriptor of its own while it counts. That adds one to both counts, so
    // they can still be compared.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    // Three ways out are covered: a whole read, a read that fails after opening, and a path
    // refused for being a folder.
    readChannelListFile(path);
    readChannelListFile("/proc/self/mem");
    readChannelListFile(directory_.string());
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace zentavi
