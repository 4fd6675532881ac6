#include "AddressPolicy.h"
#include "TestCards.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zentavi {
namespace {

using namespace std::string_literals;

struct Case {
    std::string address;
    AddressKind kind;
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
    return out << '"' << c.address << '"';
}

class ClassifyAddress : public testing::TestWithParam<Case> {};

TEST_P(ClassifyAddress, KindFollowsTheForm) {
    const AddressVerdict verdict = classifyAddress(GetParam().address);
    EXPECT_EQ(verdict.kind, GetParam().kind) << verdict.reason;
}

INSTANTIATE_TEST_SUITE_P(
    StreamsAndFiles, ClassifyAddress,
    testing::Values(
        Case{"http://127.0.0.1:8080/live/a.ts", AddressKind::Network},
        Case{"https://example.com/live/index.m3u8", AddressKind::Network},
        Case{"HTTP://EXAMPLE.COM/A.TS", AddressKind::Network},
        Case{"rtsp://10.0.0.1:554/stream", AddressKind::Network},
        Case{"rtsps://cam/stream", AddressKind::Network},
        Case{"rtmp://live.example.com/app/key", AddressKind::Network},
        Case{"rtmps://h/a", AddressKind::Network}, Case{"rtmpt://h/a", AddressKind::Network},
        Case{"rtmpts://h/a", AddressKind::Network},
        Case{"udp://@239.0.0.1:1234", AddressKind::Network},
        Case{"rtp://239.0.0.1:5004", AddressKind::Network}, Case{"mms://h/a", AddressKind::Network},
        Case{"mmsh://h/a", AddressKind::Network}, Case{"mmst://h/a", AddressKind::Network},
        Case{"srt://h:9000", AddressKind::Network},
        Case{"http://例子.中国/频道.m3u8", AddressKind::Network},
        Case{"/srv/media/news.ts", AddressKind::LocalFile},
        Case{"file:///srv/media/news.ts", AddressKind::LocalFile},
        Case{"FILE:///srv/media/a%20b.ts", AddressKind::LocalFile},
        Case{"/tmp/odd://name.ts", AddressKind::LocalFile},
        Case{"testcard://bars", AddressKind::TestCard}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ClassifyAddress,
    testing::Values(
        Case{"", AddressKind::Refused},
        Case{"av://lavfi:sine=d=0.3,ametadata=mode=print:file=/tmp/x", AddressKind::Refused},
        Case{"AV://lavfi:testsrc", AddressKind::Refused},
        Case{"avdevice://v4l2:/dev/video0", AddressKind::Refused},
        Case{"lavf://file:/etc/passwd", AddressKind::Refused},
        Case{"ffmpeg://concat:/a|/b", AddressKind::Refused},
        Case{"edl://%10%/etc/passwd", AddressKind::Refused},
        Case{"memory://hello", AddressKind::Refused}, Case{"hex://414243", AddressKind::Refused},
        Case{"slice://0-10@/etc/passwd", AddressKind::Refused},
        Case{"fd://0", AddressKind::Refused}, Case{"fdclose://3", AddressKind::Refused},
        Case{"mf://*.jpg", AddressKind::Refused}, Case{"dvd://", AddressKind::Refused},
        Case{"dvb://1@channel", AddressKind::Refused}, Case{"bd://", AddressKind::Refused},
        Case{"cdda://", AddressKind::Refused}, Case{"tcp://127.0.0.1:80", AddressKind::Refused},
        Case{"unix:///run/x.sock", AddressKind::Refused},
        Case{"concat:/a.ts|/b.ts", AddressKind::Refused},
        Case{"subfile,,start,0,end,0,,:/etc/passwd", AddressKind::Refused},
        Case{"data:video/mp2t;base64,AAAA", AddressKind::Refused},
        Case{"testcard://nonesuch", AddressKind::Refused},
        Case{"testcard://bars/", AddressKind::Refused},
        // control bytes anywhere inside
        Case{"http://a/b\nfile:///etc/passwd", AddressKind::Refused},
        Case{"http://a/\tb", AddressKind::Refused}, Case{"http://a/\x7f", AddressKind::Refused},
        Case{"http://a/"s + '\0' + "b", AddressKind::Refused},
        // paths: relative, stdin, folders, system trees, also when spelled indirectly
        Case{"news.ts", AddressKind::Refused}, Case{"-", AddressKind::Refused},
        Case{"./a.ts", AddressKind::Refused}, Case{"C:\\tv\\a.ts", AddressKind::Refused},
        Case{"/srv/media/", AddressKind::Refused}, Case{"/proc/self/fd/3", AddressKind::Refused},
        Case{"/proc", AddressKind::Refused}, Case{"/dev/video0", AddressKind::Refused},
        Case{"/sys/kernel/x", AddressKind::Refused}, Case{"//proc/self/mem", AddressKind::Refused},
        Case{"/srv/../proc/self/fd/0", AddressKind::Refused},
        Case{"/./dev/zero", AddressKind::Refused},
        Case{"file://localhost/srv/a.ts", AddressKind::Refused},
        Case{"file://-", AddressKind::Refused}, Case{"file://", AddressKind::Refused},
        Case{"file:///dev/stdin", AddressKind::Refused},
        Case{"file:///%70roc/self/fd/0", AddressKind::Refused},
        Case{"file:///tmp/a.ts%00.txt", AddressKind::Refused},
        Case{"file:///tmp/a%0a.ts", AddressKind::Refused},
        // no scheme by libmpv's rule, so a relative path
        Case{"1http://a/b", AddressKind::Refused}, Case{"ht tp://a/b", AddressKind::Refused},
        Case{"http:/a/b", AddressKind::Refused}, Case{"http://", AddressKind::Refused},
        // longer than any stream address
        Case{"http://h/" + std::string(kMaxAddressBytes, 'a'), AddressKind::Refused},
        // udp, rtp and srt options that listen for anyone or that FFmpeg would take unchecked
        Case{"srt://h:9000?mode=listener", AddressKind::Refused},
        Case{"srt://h:9000?latency=200&mode=rendezvous", AddressKind::Refused},
        Case{"udp://@:1234?localport=9", AddressKind::Refused},
        Case{"udp://@:1234?fifo_size=0x7fffffff", AddressKind::Refused},
        Case{"udp://@:1234?buffer_size=", AddressKind::Refused},
        Case{"rtp://@:5004?localrtpport=9", AddressKind::Refused},
        Case{"udp://@:1234?", AddressKind::Refused}));

struct OpenedForm {
    std::string address;
    std::string opened; // as FFmpeg gets it
};

std::ostream &operator<<(std::ostream &out, const OpenedForm &c) {
    return out << '"' << c.address << '"';
}

class AddressAsOpened : public testing::TestWithParam<OpenedForm> {};

TEST_P(AddressAsOpened, SchemeLowerCaseAndBuffersCapped) {
    const AddressVerdict verdict = classifyAddress(GetParam().address);
    ASSERT_TRUE(verdict.allowed()) << verdict.reason;
    EXPECT_EQ(verdict.address, GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressAsOpened,
    testing::Values(OpenedForm{"HTTP://HOST/Live.TS", "http://HOST/Live.TS"},
                    OpenedForm{"Rtmp://h/app/Key", "rtmp://h/app/Key"},
                    OpenedForm{"http://h/a?fifo_size=99999999999",
                               "http://h/a?fifo_size=99999999999"},
                    OpenedForm{"/srv/A.ts", "/srv/A.ts"},
                    OpenedForm{"FILE:///srv/a.ts", "FILE:///srv/a.ts"},
                    OpenedForm{"udp://@239.0.0.1:1234", "udp://@239.0.0.1:1234"},
                    OpenedForm{"UDP://@239.0.0.1:1234?localaddr=10.0.0.2&overrun_nonfatal=1",
                               "udp://@239.0.0.1:1234?localaddr=10.0.0.2&overrun_nonfatal=1"},
                    // 64 MiB at most: fifo_size counts 188-byte packets
                    OpenedForm{"udp://@:1234?fifo_size=1000000&overrun_nonfatal=1",
                               "udp://@:1234?fifo_size=356962&overrun_nonfatal=1"},
                    OpenedForm{"udp://@:1234?fifo_size=5000", "udp://@:1234?fifo_size=5000"},
                    OpenedForm{"rtp://@:5004?buffer_size=999999999999999999999999&sources=10.0.0.1",
                               "rtp://@:5004?buffer_size=67108864&sources=10.0.0.1"},
                    OpenedForm{"srt://h:9000?mode=caller&latency=200&streamid=a=b",
                               "srt://h:9000?mode=caller&latency=200&streamid=a=b"},
                    OpenedForm{"testcard://bars", "testcard://bars"}));

TEST(AddressScheme, FoundAsLibmpvFindsIt) {
    EXPECT_EQ(addressScheme("http://a"), "http");
    EXPECT_EQ(addressScheme("a+b-c.d://x"), "a+b-c.d");
    EXPECT_EQ(addressScheme("/x://y"), "");
    EXPECT_EQ(addressScheme("://x"), "");
    EXPECT_EQ(addressScheme("http:x"), "");
}

TEST(ClassifyAddress, FileUrlIsDecodedAsLibmpvDecodesIt) {
    EXPECT_EQ(classifyAddress("file:///srv/a%20b%e4%b8%ad.ts").path, "/srv/a b\xe4\xb8\xad.ts");
    // An incomplete or non-hex escape stays as it is, with the bytes after it.
    EXPECT_EQ(classifyAddress("file:///srv/%%41%zz%4").path, "/srv/%%41%zz%4");
}

TEST(ClassifyAddress, TestCardsResolveToTheirFixedSources) {
    for (const TestCard &card : testCards()) {
        const AddressVerdict verdict = classifyAddress("testcard://" + std::string(card.name));
        ASSERT_EQ(verdict.kind, AddressKind::TestCard);
        EXPECT_EQ(verdict.name, card.name);
        EXPECT_EQ(testCardSource(card.name), card.source);
        // A graph only ever by its card's name: never from a list or a playlist.
        EXPECT_EQ(classifyAddress(card.source).kind, AddressKind::Refused);
    }
}

class LocalFiles : public testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("zentavi-addresses-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "clip.ts") << "media";
        std::filesystem::create_symlink(folder / "clip.ts", folder / "link.ts");
        std::filesystem::create_symlink("/dev/zero", folder / "zero.ts");
        std::filesystem::create_symlink("/proc/self/fd/0", folder / "stdin.ts");
        ASSERT_EQ(mkfifo((folder / "pipe.ts").c_str(), 0600), 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string at(const char *name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

TEST_F(LocalFiles, OnlyRegularFilesPlay) {
    EXPECT_TRUE(isAddressPlayable(at("clip.ts")));
    EXPECT_TRUE(isAddressPlayable("file://" + at("clip.ts")));
    EXPECT_TRUE(isAddressPlayable(at("link.ts")));

    EXPECT_FALSE(isAddressPlayable(at("missing.ts")));
    EXPECT_FALSE(isAddressPlayable(folder.string()));
    EXPECT_FALSE(isAddressPlayable(at("pipe.ts")));
    EXPECT_FALSE(isAddressPlayable(at("zero.ts")));
    EXPECT_FALSE(isAddressPlayable(at("stdin.ts")));
    EXPECT_FALSE(isAddressPlayable("/proc/self/fd/0"));
}

TEST(AddressPlayable, NetworkAndTestCardsNeedNoDisk) {
    EXPECT_TRUE(isAddressPlayable("http://127.0.0.1:1/none.ts"));
    EXPECT_TRUE(isAddressPlayable("testcard://pattern"));
    EXPECT_FALSE(isAddressPlayable("av://lavfi:testsrc"));
}

} // namespace
} // namespace zentavi
