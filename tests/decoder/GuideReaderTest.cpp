// The guide reader as the program gets it: a confined child of the real fork server, asked over a
// channel with a request and local guides, answering with a table the player's checks accept.
#include "ForkServer.h"
#include "GuideReaderMain.h"
#include "GuideTable.h"
#include "PacketChannel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zentavi;

namespace {

// What one reader sent back. ended stays false if the time ran out or the channel failed before
// the end message, so tests check it before the rest.
struct Answer {
    std::vector<std::string> statuses;
    std::vector<std::uint8_t> table;
    bool ended = false;
};

// Writes the time in UTC with its offset spelled out, so the machine's time zone plays no part: 0
// becomes "19700101000000 +0000".
std::string xmltvTime(std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S +0000", &utc);
    return text;
}

// Puts the bytes into an anonymous file that needs no path. The offset is shared with any
// duplicate of the descriptor, so it is set back to the start, or a reader going on from there
// would find nothing. The caller must close the descriptor; ask() does that for its guides.
int fileWith(const std::string &bytes) {
    const int fd = ::memfd_create("guide", MFD_CLOEXEC);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string gzip(const std::string &plain) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can take, so a single deflate call with
    // Z_FINISH has room to finish. The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class GuideReader : public testing::Test {
  protected:
    // One fork server serves the whole suite, and each ask() requests a reader from it over a new
    // channel.
    static void SetUpTestSuite() { server_ = decoder::startForkServer(); }

    // Sends one request and gathers the answer until the end message, a failed receive or the
    // deadline. It takes over the guides and closes them once they are sent.
    Answer ask(const std::string &request, const std::vector<int> &guides) {
        int pair[2];
        // SOCK_SEQPACKET keeps message boundaries, so each receive yields one whole message whose
        // first byte is its kind. This side closes its copy of pair[1] after handing it over, so
        // as not to hold the far end open itself.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        EXPECT_TRUE(decoder::requestGuideReader(server_, pair[1]));
        ::close(pair[1]);
        // The request goes first and the guides follow in the caller's order.
        std::vector<int> fds{fileWith(request)};
        fds.insert(fds.end(), guides.begin(), guides.end());
        const std::uint8_t kind = decoder::kGuideRequest;
        EXPECT_TRUE(decoder::sendPacket(pair[0], {&kind, 1}, fds));
        for (int fd : fds)
            ::close(fd);
        Answer answer;
        std::vector<std::uint8_t> packet;
        std::vector<int> none;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!answer.ended && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{pair[0], POLLIN, 0};
            // Waits at most a second at a time, so the deadline is looked at even when nothing
            // arrives.
            if (::poll(&wait, 1, 1000) <= 0)
                continue;
            // The extra byte is for the kind in front of a full piece.
            if (decoder::receivePacket(pair[0], packet, decoder::kGuidePieceBytes + 1, none, 0,
                                       false) != decoder::ReceiveResult::Packet)
                break;
            // The kind byte is dropped in each case. Every status stays a string of its own, while
            // table pieces are joined in the order they arrive.
            if (packet[0] == decoder::kGuideStatus)
                answer.statuses.emplace_back(packet.begin() + 1, packet.end());
            else if (packet[0] == decoder::kGuideTablePiece)
                answer.table.insert(answer.table.end(), packet.begin() + 1, packet.end());
            else if (packet[0] == decoder::kGuideEnd)
                answer.ended = true;
        }
        ::close(pair[0]);
        return answer;
    }

    static inline int server_ = -1;
};

TEST_F(GuideReader, ReadsALocalGuideConfinedAndAnswersWhatTheChecksAccept) {
    const std::time_t now = std::time(nullptr);
    // Rounds down to the half hour, so the programme is on whenever the test runs: with now at
    // 1000000000 it starts at 999999000 and stops at 1000000800.
    const std::time_t start = now - now % 1800;
    const std::string guide =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        "<channel id=\"1\"><display-name lang=\"zh\">CCTV1</display-name></channel>\n"
        "<channel id=\"HunanTV.cn\"><display-name>Hunan TV</display-name></channel>\n"
        "<programme channel=\"1\" start=\"" +
        xmltvTime(start) + "\" stop=\"" + xmltvTime(start + 1800) +
        "\"><title lang=\"zh\">新闻联播</title></programme>\n"
        "<programme channel=\"HunanTV.cn\" start=\"" +
        xmltvTime(start) + "\" stop=\"" + xmltvTime(start + 1800) +
        "\"><title>快乐大本营</title></programme>\n</tv>\n";
    // The window runs from an hour ago to a day ahead. The names' order gives the table's indexes.
    // CCTV-1 综合 has no link and must be matched to the guide's CCTV1, 湖南卫视 is linked to its
    // channel id, and the last name is in no guide.
    const std::string request = "from " + std::to_string(now - 3600) + "\nto " +
                                std::to_string(now + 86400) +
                                "\nfile 0\nlink 湖南卫视\tHunanTV.cn\nname CCTV-1 综合\n"
                                "name 湖南卫视\nname 无节目台\n";
    const Answer answer = ask(request, {fileWith(gzip(guide))});
    ASSERT_TRUE(answer.ended);
    ASSERT_EQ(answer.statuses.size(), 1u);
    EXPECT_NE(answer.statuses[0].find("read, 2 programmes"), std::string::npos)
        << answer.statuses[0];
    // The 3 is the number of names asked for.
    const auto table = guide::GuideTable::decode(answer.table, 3, now);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->nowNext(0, now).now);
    EXPECT_EQ(table->nowNext(0, now).now->title, "新闻联播");
    ASSERT_TRUE(table->nowNext(1, now).now);
    EXPECT_EQ(table->nowNext(1, now).now->title, "快乐大本营");
    // A name without programmes keeps its index and simply has nothing on now.
    EXPECT_FALSE(table->nowNext(2, now).now);
}

TEST_F(GuideReader, AGzipBombIsCutAtItsCapAndTheReaderStillAnswers) {
    // 300 MiB of spaces inside a guide, packed to a few hundred KiB.
    std::string bomb = "<tv>";
    // 300 MiB is 314572800 bytes, well past the 256 MiB (268435456 bytes) at which the reader
    // cuts.
    bomb.append(std::size_t{300} << 20, ' ');
    bomb = gzip(bomb);
    const std::time_t now = std::time(nullptr);
    const Answer answer = ask("from " + std::to_string(now - 3600) + "\nto " +
                                  std::to_string(now + 86400) + "\nfile 0\nname CCTV1\n",
                              {fileWith(bomb)});
    ASSERT_TRUE(answer.ended);
    ASSERT_EQ(answer.statuses.size(), 1u);
    EXPECT_NE(answer.statuses[0].find("more than 256 MiB, cut"), std::string::npos)
        << answer.statuses[0];
    // Even after the cut, the table must decode for the one name asked for.
    EXPECT_TRUE(guide::GuideTable::decode(answer.table, 1, now));
}

} // namespace
