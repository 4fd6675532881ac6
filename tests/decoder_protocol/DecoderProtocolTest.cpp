// What the player takes from a decoder: honest events come through whole, and every event a
// hostile decoder could make up to reach past its buffers, stall or grow the player is refused,
// after which nothing more is read.

#include "DecoderProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zentavi::decoder {
namespace {

// Exactly one 640 by 480 picture at four bytes a pixel without padding, 1228800 bytes, so a
// full-size frame with any longer stride no longer fits.
constexpr std::uint64_t kBufferBytes = 640 * 4 * 480;

using Packet = std::vector<std::uint8_t>;

// Gives a reader that has taken its ready event and knows the target size. Nearly every test
// starts here, since events before ready are refused.
DecoderEventReader readyReader() {
    DecoderEventReader reader(kBufferBytes);
    reader.setTarget(640, 480);
    EXPECT_TRUE(reader.read(readyEvent()));
    return reader;
}

// All events go through one reader, so each must also leave it willing to read the next.
TEST(DecoderEvents, HonestEventsComeThroughWhole) {
    DecoderEventReader reader = readyReader();
    auto replied = reader.read(loadRepliedEvent(7, true, 12));
    ASSERT_TRUE(replied);
    EXPECT_EQ(replied->type, EventType::LoadReplied);
    EXPECT_EQ(replied->number, 7u);
    EXPECT_TRUE(replied->ok);
    EXPECT_EQ(replied->value, 12);

    auto ended = reader.read(fileEndedEvent(12, EndReason::Error));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->reason, EndReason::Error);

    auto hwdec = reader.read(propertyChangedEvent(ObservedProperty::HwdecCurrent, 0, "vaapi-copy"));
    ASSERT_TRUE(hwdec);
    EXPECT_EQ(hwdec->text, "vaapi-copy");

    // The fields are buffer index, width, height, stride in bytes and time in nanoseconds.
    auto frame = reader.read(frameReadyEvent({2, 640, 480, 640 * 4, 123'456'789}));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frame.index, 2u);
    EXPECT_EQ(frame->frame.stride, 640u * 4);
    EXPECT_EQ(frame->frame.seenAtNs, 123'456'789);

    auto mark = reader.read(soundMarkedEvent({4096, 987'654'321}));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->sound.byte, 4096u);
    EXPECT_EQ(mark->sound.heardAtNs, 987'654'321);

    auto open = reader.read(openRequestedEvent(3, "http://example.test/a.ts"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text, "http://example.test/a.ts");
    EXPECT_TRUE(reader.violation().empty());
}

TEST(DecoderEvents, AFrameBufferComesBackOnlyOnceReleased) {
    DecoderEventReader reader = readyReader();
    ASSERT_TRUE(reader.read(frameReadyEvent({0, 640, 480, 640 * 4})));
    EXPECT_FALSE(reader.read(frameReadyEvent({0, 640, 480, 640 * 4})))
        << "the player still holds buffer 0";
    EXPECT_FALSE(reader.violation().empty());

    // The first reader is finished by its violation, so the released case needs a fresh one.
    DecoderEventReader again = readyReader();
    ASSERT_TRUE(again.read(frameReadyEvent({0, 640, 480, 640 * 4})));
    again.frameReleased(0);
    EXPECT_TRUE(again.read(frameReadyEvent({0, 640, 480, 640 * 4})));
}

Packet withTrailingByte(Packet packet) {
    packet.push_back(0);
    return packet;
}

Packet truncated(Packet packet) {
    packet.pop_back();
    return packet;
}

// A text whose length says more than the packet holds.
Packet lyingLength() {
    Packet packet = openRequestedEvent(1, "http://a/");
    const std::uint32_t huge = 0xfffffff0;
    // The length lies behind a 4-byte type and an 8-byte number. With its own 4 bytes that makes
    // 16 before the text, and 0xfffffff0 + 16 wraps to 0 in 32 bits, so a check that added them in
    // that width would let it through.
    std::memcpy(packet.data() + 4 + 8, &huge, sizeof huge);
    return packet;
}

// Overwrites the 32-bit flag behind the type and the number, since interlacedEvent itself takes
// only a bool.
Packet flagOf(std::uint32_t value) {
    Packet packet = interlacedEvent(1, true);
    std::memcpy(packet.data() + 4 + 8, &value, sizeof value);
    return packet;
}

// One packet to be refused, built when its test runs. The name becomes part of the test's name, so
// it may hold only letters and digits.
struct Violation {
    const char *name;
    std::function<Packet()> packet;
};

class DecoderViolation : public ::testing::TestWithParam<Violation> {};

// The reader starts out ready, so the refusal comes from the packet itself and not from a missing
// ready event.
TEST_P(DecoderViolation, IsRefusedAndEndsTheReading) {
    DecoderEventReader reader = readyReader();
    EXPECT_FALSE(reader.read(GetParam().packet()));
    EXPECT_FALSE(reader.violation().empty());
    // Nothing after a violation is read, however honest.
    EXPECT_FALSE(reader.read(fileLoadedEvent()));
}

// Most cases build a packet with the normal functions and make one field wrong, so that a
// particular rule has to catch it. The sizes are judged against the 640 by 480 target and the
// buffer of readyReader.
INSTANTIATE_TEST_SUITE_P(
    Events, DecoderViolation,
    ::testing::Values(
        Violation{"Empty", [] { return Packet{}; }},
        Violation{"UnknownType",
                  [] {
                      // Just a type and no body, with a number that belongs to no event.
                      return Packet{0xff, 0, 0, 0};
                  }},
        Violation{"TrailingByte", [] { return withTrailingByte(fileLoadedEvent()); }},
        Violation{"Truncated", [] { return truncated(loadRepliedEvent(1, true, 2)); }},
        Violation{"LyingTextLength", lyingLength},
        Violation{"FlagNeitherZeroNorOne", [] { return flagOf(2); }},
        Violation{"SecondReady", [] { return readyEvent(); }},
        Violation{"EndReasonOutOfRange",
                  [] {
                      Packet packet = fileEndedEvent(1, EndReason::Eof);
                      // Byte 12 is the first byte of the reason, after the 4-byte type and the
                      // 8-byte number.
                      packet[12] = 9;
                      return packet;
                  }},
        Violation{"PropertyNumberZero",
                  [] {
                      Packet packet = propertyChangedEvent(ObservedProperty::Pause, 1);
                      // The property number is the 4 bytes right after the type.
                      std::memset(packet.data() + 4, 0, 4);
                      return packet;
                  }},
        Violation{"PropertyNumberPastTheTable",
                  [] {
                      Packet packet = propertyChangedEvent(ObservedProperty::Pause, 1);
                      // Zero is refused too, so count + 1 is the first number past the end.
                      packet[4] = kObservedPropertyCount + 1;
                      return packet;
                  }},
        Violation{"TextOnANumericProperty",
                  [] { return propertyChangedEvent(ObservedProperty::Pause, 1, "yes"); }},
        Violation{
            "DecoderNameWithControlCharacters",
            [] { return propertyChangedEvent(ObservedProperty::HwdecCurrent, 0, "va\x1b[2J"); }},
        Violation{"HugePictureWidth",
                  [] { return propertyChangedEvent(ObservedProperty::VideoWidth, 1 << 30); }},
        Violation{"FrameInABufferThatDoesNotExist",
                  [] {
                      // Index 2 is accepted in the honest test, so 3 is the first one past the
                      // buffers.
                      return frameReadyEvent({3, 640, 480, 640 * 4});
                  }},
        Violation{"FrameLargerThanAskedFor",
                  [] {
                      // One pixel wider than the target. The stride of 2624 bytes is long enough
                      // for the 2564-byte row and a whole number of pixels.
                      return frameReadyEvent({0, 641, 480, 641 * 4 + 60});
                  }},
        Violation{"FrameOfNoSize",
                  [] {
                      return frameReadyEvent({0, 0, 480, 640 * 4});
                  }},
        Violation{"StrideShorterThanARow",
                  [] {
                      // A row needs 2560 bytes. The total of 640 * 480 would fit the buffer, so a
                      // check of the size alone would not notice.
                      return frameReadyEvent({0, 640, 480, 640});
                  }},
        Violation{"StrideNotWholePixels",
                  [] {
                      // 1282 is longer than the 1280-byte row and the frame fits its buffer, but
                      // 1282 leaves 2 when divided by 4.
                      return frameReadyEvent({0, 320, 480, 1282});
                  }},
        Violation{"FramePastItsBuffer",
                  [] {
                      // The stride alone is valid, but 2624 * 480 is 1259520 bytes, more than the
                      // buffer's 1228800.
                      return frameReadyEvent({0, 640, 480, 640 * 4 + 64});
                  }},
        Violation{"StrideOverflowingTheSize",
                  [] {
                      // This stride is a multiple of 4 and longer than a row, so only the total
                      // can refuse it. Times 480 it needs more than 32 bits.
                      return frameReadyEvent({0, 640, 480, 0xfffffffc});
                  }},
        Violation{"FrameMeantBeforeTheClockBegan",
                  [] {
                      // The last field is the time. Other tests leave it out and are accepted, but
                      // a negative one is not.
                      return frameReadyEvent({0, 640, 480, 640 * 4, -1});
                  }},
        Violation{"SoundMarkOfNoTime",
                  [] {
                      return soundMarkedEvent({0, 0});
                  }},
        Violation{"AddressPastTheLimit",
                  [] { return openRequestedEvent(1, std::string(kMaxOpenAddress + 1, 'a')); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DecoderEvents, NothingBeforeReadyAndNoFloodOfUnansweredOpens) {
    DecoderEventReader early(kBufferBytes);
    EXPECT_FALSE(early.read(fileLoadedEvent()));

    DecoderEventReader reader = readyReader();
    // Fills every place for unanswered opens. Answering one frees exactly one, so hook 99 gets in
    // and hook 100 does not.
    for (std::uint64_t hook = 0; hook < kMaxPendingOpens; ++hook)
        ASSERT_TRUE(reader.read(openRequestedEvent(hook, "http://a/")));
    reader.openAnswered(0);
    EXPECT_TRUE(reader.read(openRequestedEvent(99, "http://a/")));
    EXPECT_FALSE(reader.read(openRequestedEvent(100, "http://a/")));
}

TEST(DecoderEvents, SoundMarksGoForwardOnly) {
    struct Case {
        const char *name;
        SoundMark next;
        bool accepted;
    };
    // Each case follows a mark at byte 4096 and time 1000. Standing still is allowed, but neither
    // value may go back, even when the other moves on.
    const Case cases[] = {
        {"later byte, later time", {8192, 2'000}, true},
        {"the same again", {4096, 1'000}, true},
        {"an earlier byte", {0, 2'000}, false},
        {"an earlier time", {8192, 999}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, because a refusal ends the reading and an accepted mark
        // would move the starting point.
        DecoderEventReader reader = readyReader();
        ASSERT_TRUE(reader.read(soundMarkedEvent({4096, 1'000})));
        EXPECT_EQ(reader.read(soundMarkedEvent(c.next)).has_value(), c.accepted);
    }
}

// The other direction: commands built by the player's functions go straight into the decoder's
// readCommand.
TEST(DecoderCommands, TheDecoderReadsWhatThePlayerWrote) {
    const auto load = readCommand(loadCommand(5, "http://a/b.ts", {{"stream-lavf-o", "x=1"}}));
    ASSERT_TRUE(load);
    EXPECT_EQ(load->type, CommandType::Load);
    EXPECT_EQ(load->number, 5u);
    EXPECT_EQ(load->text, "http://a/b.ts");
    ASSERT_EQ(load->options.size(), 1u);
    EXPECT_EQ(load->options[0].value, "x=1");

    EXPECT_TRUE(readCommand(setPropertyCommand("vf", "")));
    // This property names the file that sound is written to, so being able to set it would mean
    // choosing a file to write.
    EXPECT_FALSE(readCommand(setPropertyCommand("ao-pcm-file", "/home/u/.bashrc")))
        << "only the properties the player drives may be set";
    // Buffers count from 0, so kFrameBuffers is one past the last index.
    EXPECT_FALSE(readCommand(releaseFrameCommand(kFrameBuffers)));
    EXPECT_FALSE(readCommand(setTargetCommand(100000, 10)));
}

} // namespace
} // namespace zentavi::decoder

namespace zentavi::decoder {
namespace {

TEST(DecoderConnectionListener, ComesOnceBeforeReadyWithItsDescriptorAndNothingElseCarriesOne) {
    DecoderEventReader honest(1 << 20);
    // The second argument is the number of descriptors that came with the packet. The listener
    // event must bring exactly one, and the events tried after it may bring none.
    EXPECT_TRUE(honest.read(connectionsSupervisedEvent(), 1));
    EXPECT_TRUE(honest.read(readyEvent()));

    // Each entry returns whether its last event was accepted. Where there are two, the first is
    // honest and leads up to the second, which must be refused.
    const std::function<bool(DecoderEventReader &)> misdeeds[] = {
        [](DecoderEventReader &r) { return r.read(connectionsSupervisedEvent(), 0).has_value(); },
        [](DecoderEventReader &r) { return r.read(readyEvent(), 1).has_value(); },
        [](DecoderEventReader &r) {
            return r.read(connectionsSupervisedEvent(), 1) &&
                   r.read(connectionsSupervisedEvent(), 1);
        },
        [](DecoderEventReader &r) {
            return r.read(readyEvent()) && r.read(connectionsSupervisedEvent(), 1);
        },
        [](DecoderEventReader &r) { return r.read(readyEvent()) && r.read(fileLoadedEvent(), 2); },
    };
    for (const auto &misdeed : misdeeds) {
        // A violation ends a reader for good, so each misdeed gets its own.
        DecoderEventReader reader(1 << 20);
        EXPECT_FALSE(misdeed(reader));
        EXPECT_FALSE(reader.violation().empty());
    }
}

} // namespace
} // namespace zentavi::decoder
