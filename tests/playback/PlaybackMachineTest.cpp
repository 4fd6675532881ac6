// The playback logic on its own: sequences of requests and libmpv events, no network.

#include "PlaybackMachine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zentavi {

// Failures name the states.
void PrintTo(PlaybackState state, std::ostream *out) {
    *out << playbackStateName(state);
}

namespace {

using Kind = PlaybackCommand::Kind;
using Command = PlaybackCommand;

// Finds an equal command anywhere in the batch, so it says nothing about order. Tests that depend
// on order compare the whole vector or look at its front.
bool has(const std::vector<Command> &commands, const Command &wanted) {
    return std::ranges::find(commands, wanted) != commands.end();
}

// Returns the first load of the batch, or null when there is none. The pointer leads into the
// vector passed in, so it is good only while that vector lives.
const Command *findLoad(const std::vector<Command> &commands) {
    const auto load = std::ranges::find(commands, Kind::Load, &Command::kind);
    return load == commands.end() ? nullptr : &*load;
}

// The address the last load asked for, or "" when none.
std::string loaded(const std::vector<Command> &commands) {
    const Command *load = findLoad(commands);
    return load ? load->source.address : std::string();
}

// A network source as the address policy passes it.
PlaybackSource network(std::string address, std::string scheme,
                       std::vector<RequestHeader> headers = {}) {
    // The fields are filled by position, so the order here has to follow the declaration of
    // PlaybackSource. The fourth one is left at its default.
    return {std::move(address), AddressKind::Network, std::move(scheme), {}, std::move(headers)};
}

// Opens an address and plays its first entry to the first frame.
struct Player {
    PlaybackMachine machine;
    uint64_t request = 0;
    int64_t entry = 0;

    // Takes the commands out of the machine, so a later takeCommands() shows only what came after
    // the open. The batch must hold a load, because its request number is read without a null
    // check. It does here, since this machine is never told coreStarted() and so does not wait for
    // a video output.
    std::vector<Command> open(const char *address, bool network = true) {
        machine.open(address, network);
        std::vector<Command> commands = machine.takeCommands();
        request = findLoad(commands)->request;
        return commands;
    }
    // Plays the core's part in the order the machine expects: the reply ties the entry id to the
    // request, and only then do the events of that entry count. It stops short of
    // playbackRestarted(), so no first frame has been reported yet, and the commands it causes
    // stay queued for the test to inspect.
    void start(int64_t entryId) {
        entry = entryId;
        machine.loadReplied(request, true, entryId);
        machine.fileStarted(entryId);
        machine.fileLoaded();
        machine.coreIdleChanged(false);
    }
    // Ends with the first frame shown and the queue emptied, so what a test takes next was caused
    // by its own steps.
    void play(const char *address, int64_t entryId, bool network = true) {
        open(address, network);
        start(entryId);
        machine.playbackRestarted();
        machine.takeCommands();
    }
};

// Once coreStarted() was called, an open is held back until videoOutputRestored(). The watchdog
// already runs from the open, so the wait for a picture is bounded too, while the stuck timer
// starts only with the load it measures.
TEST(PlaybackMachine, ALoadWaitsUntilTheCoreCanDrawThePicture) {
    PlaybackMachine machine({.watchdogMs = 20000, .stuckMs = 1000});
    machine.coreStarted();
    machine.open("http://h/a.ts", true);
    std::vector<Command> commands = machine.takeCommands();
    EXPECT_EQ(findLoad(commands), nullptr);
    EXPECT_TRUE(has(commands, Command::startTimer(PlaybackTimer::Watchdog, 20000)));
    EXPECT_EQ(machine.state(), PlaybackState::Opening);
    machine.videoOutputRestored();
    commands = machine.takeCommands();
    ASSERT_NE(findLoad(commands), nullptr);
    EXPECT_EQ(loaded(commands), "http://h/a.ts");
    EXPECT_TRUE(has(commands, Command::startTimer(PlaybackTimer::Stuck, 1000)));

    // Stopped while it waits: nothing is loaded when the picture comes.
    PlaybackMachine stopped;
    stopped.coreStarted();
    stopped.open("http://h/a.ts", true);
    // The stop has to come before the output is restored, since the restored output is what would
    // release the held load.
    stopped.stop();
    stopped.takeCommands();
    stopped.videoOutputRestored();
    EXPECT_EQ(findLoad(stopped.takeCommands()), nullptr);
}

// The full batch is compared, so both content and order count: a pending reconnect is cancelled
// and pause lifted before the load, and the timers start after it. The first load carries request
// number 1, and a source opened by plain address has an empty scheme.
TEST(PlaybackMachine, OpenLoadsAndArmsTheOpenTimers) {
    PlaybackMachine machine({.watchdogMs = 20000, .stuckMs = 1000});
    machine.open("http://h/a.ts", true);
    EXPECT_EQ(machine.state(), PlaybackState::Opening);
    const std::vector<Command> expected = {
        Command::cancelTimer(PlaybackTimer::Reconnect),
        Command::setPause(false),
        Command::load(1, network("http://h/a.ts", "")),
        Command::startTimer(PlaybackTimer::Watchdog, 20000),
        Command::startTimer(PlaybackTimer::Stuck, 1000),
    };
    EXPECT_EQ(machine.takeCommands(), expected);
    // Taking the commands empties the queue, so none is handed out twice.
    EXPECT_TRUE(machine.takeCommands().empty());
}

// The two open timers end at different points. A started file is enough to cancel the stuck timer,
// but the state stays Opening and the watchdog runs on until playbackRestarted() reports the first
// frame.
TEST(PlaybackMachine, FirstFrameMeansPlayingAndDisarmsTheOpenTimers) {
    Player p;
    p.open("http://h/a.ts");
    p.start(5);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::cancelTimer(PlaybackTimer::Stuck)));
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);
    p.machine.playbackRestarted();
    EXPECT_EQ(p.machine.state(), PlaybackState::Playing);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::cancelTimer(PlaybackTimer::Watchdog)));

    // Waiting for the cache shows as Buffering only while it lasts. It is cleared again before the
    // pause, so that Paused is seen by itself.
    p.machine.pausedForCacheChanged(true);
    EXPECT_EQ(p.machine.state(), PlaybackState::Buffering);
    p.machine.pausedForCacheChanged(false);
    p.machine.pauseChanged(true);
    EXPECT_EQ(p.machine.state(), PlaybackState::Paused);
}

// Loads are told apart by request number. The late reply belongs to request 1 while request 2 is
// current, so entry 1 is not adopted, and neither its start, its first frame nor its error may
// move the state away from Opening.
TEST(PlaybackMachine, EventsOfAnEarlierLoadAreIgnored) {
    Player p;
    p.open("http://h/first.ts");
    const uint64_t first = p.request;
    p.open("http://h/second.ts");
    p.machine.loadReplied(first, true, 1); // late reply of the first load
    p.machine.fileStarted(1);
    p.machine.playbackRestarted();
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);
    p.machine.fileEnded(1, EndReason::Error);
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);

    // The current request now gets its entry, so the same kinds of event count. start() is not
    // used here because it would also report the core as no longer idle, which would give Playing
    // instead of Buffering.
    p.machine.loadReplied(p.request, true, 2);
    p.machine.fileStarted(2);
    p.machine.playbackRestarted();
    EXPECT_EQ(p.machine.state(), PlaybackState::Buffering); // core-idle not yet reported false
}

TEST(PlaybackMachine, AnAddressThatNamesOtherAddressesCannotBePlayed) {
    // libmpv would go on to the entries of a playlist answer; they are not followed.
    Player list;
    list.open("http://h/list.m3u");
    list.start(3);
    list.machine.takeCommands();
    // A redirect ends the attempt as a failure, and the stop command keeps the core from going on
    // to the entries it found.
    list.machine.fileEnded(3, EndReason::Redirect);
    EXPECT_EQ(list.machine.state(), PlaybackState::Failed);
    EXPECT_TRUE(has(list.machine.takeCommands(), Command::stop()));
    // Entry 4 stands for the next entry the core might still begin. No request was answered with
    // that id, so the failed state must hold.
    list.machine.fileStarted(4);
    list.machine.playbackRestarted();
    EXPECT_EQ(list.machine.state(), PlaybackState::Failed);
}

// Both phases are run because an error after the first frame would normally lead to a reconnect.
// Going past the bounds must not: it fails in either phase and has the core replaced.
TEST(PlaybackMachine, AStreamPastTheResourceBoundsFailsOnAFreshCore) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "opening");
        Player p;
        if (playing)
            p.play("http://h/live.m3u8", 2);
        else
            p.open("http://h/live.m3u8");
        p.machine.takeCommands();
        p.machine.resourcesExceeded();
        EXPECT_EQ(p.machine.state(), PlaybackState::Failed);
        const std::vector<Command> commands = p.machine.takeCommands();
        EXPECT_TRUE(has(commands, Command::replaceCore()));
        EXPECT_EQ(findLoad(commands), nullptr) << "not reconnected";
        // What the retired core still reports is stale.
        p.machine.fileEnded(2, EndReason::Error);
        // The state alone would not show a second reaction, so the queue is checked too: the old
        // entry's error may not start a timer or another load.
        EXPECT_EQ(p.machine.state(), PlaybackState::Failed);
        EXPECT_TRUE(p.machine.takeCommands().empty());
        // Play tries again, on the fresh core once it can draw.
        p.machine.play();
        // Replacing the core puts the machine back to waiting for a video output, so play() alone
        // gives no load until videoOutputRestored().
        EXPECT_EQ(findLoad(p.machine.takeCommands()), nullptr);
        p.machine.videoOutputRestored();
        EXPECT_NE(findLoad(p.machine.takeCommands()), nullptr);
    }
    // Nothing open: nothing to retire.
    PlaybackMachine idle;
    idle.resourcesExceeded();
    EXPECT_TRUE(idle.takeCommands().empty());
}

// One row of the table below. The flags seekable, sized and fromPlaylist are handed to
// fileDetails() unchanged, and expected is the state right after the entry has ended.
struct EndCase {
    const char *name;
    bool network;
    bool played; // the first frame was shown
    bool seekable, sized, fromPlaylist;
    EndReason reason;
    PlaybackState expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// EndCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const EndCase &c, std::ostream *out) {
    *out << c.name;
}

class EndOfEntry : public testing::TestWithParam<EndCase> {};

// Runs one entry from open to end. The details go in under the current request number, because
// those of another request are ignored, and they must arrive before the end, which is judged by
// them. A stop is expected in each case, also when the machine is going to reconnect.
TEST_P(EndOfEntry, DecidesBetweenEndedFailedAndReconnecting) {
    const EndCase &c = GetParam();
    Player p;
    // The address is the same for local rows too; what makes a row local is the network flag, not
    // the text of the address.
    p.open("http://h/x", c.network);
    p.start(7);
    if (c.played)
        p.machine.playbackRestarted();
    p.machine.fileDetails(
        p.request, {.seekable = c.seekable, .sized = c.sized, .fromPlaylist = c.fromPlaylist});
    p.machine.takeCommands();
    p.machine.fileEnded(7, c.reason);
    EXPECT_EQ(p.machine.state(), c.expected);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::stop()));
}

// Neighbouring rows differ in the fact that decides. LiveHlsEnds and HlsWithEndRunsOut are both
// sized playlists ending with Eof, yet the first is not seekable and reconnects while the second
// has ended. A network file that breaks reconnects, but a local one that breaks just ends.
// NeverPlayed has the same error as LiveStreamBreaks, but without a first frame it fails.
INSTANTIATE_TEST_SUITE_P(Cases, EndOfEntry,
                         testing::Values(EndCase{"LiveStreamEnds", true, true, false, false, false,
                                                 EndReason::Eof, PlaybackState::Reconnecting},
                                         EndCase{"LiveStreamBreaks", true, true, false, false,
                                                 false, EndReason::Error,
                                                 PlaybackState::Reconnecting},
                                         EndCase{"LiveHlsEnds", true, true, false, true, true,
                                                 EndReason::Eof, PlaybackState::Reconnecting},
                                         EndCase{"NetworkFileRunsToItsEnd", true, true, true, true,
                                                 false, EndReason::Eof, PlaybackState::Ended},
                                         EndCase{"HlsWithEndRunsOut", true, true, true, true, true,
                                                 EndReason::Eof, PlaybackState::Ended},
                                         EndCase{"NetworkFileBreaks", true, true, true, true, false,
                                                 EndReason::Error, PlaybackState::Reconnecting},
                                         EndCase{"LocalFileEnds", false, true, true, true, false,
                                                 EndReason::Eof, PlaybackState::Ended},
                                         EndCase{"LocalFileBreaks", false, true, true, true, false,
                                                 EndReason::Error, PlaybackState::Ended},
                                         EndCase{"NeverPlayed", true, false, false, false, false,
                                                 EndReason::Error, PlaybackState::Failed}),
                         [](const auto &info) { return std::string(info.param.name); });

// Details describe one load only. They are offered twice wrongly, once before the new open and
// once late under the old request number. If either stuck, the Eof of the live stream would be
// taken for the end of a sized, seekable file and give Ended, as in NetworkFileRunsToItsEnd.
TEST(PlaybackMachine, DetailsOfAnEarlierFileDoNotMakeALiveStreamFinite) {
    Player p;
    p.play("http://h/vod.mp4", 1);
    p.machine.fileDetails(p.request, {.seekable = true, .sized = true}); // the file before
    const uint64_t before = p.request;
    p.open("http://h/live.ts");
    p.start(2);
    p.machine.playbackRestarted();
    p.machine.fileDetails(before, {.seekable = true, .sized = true}); // arrives late
    p.machine.fileEnded(2, EndReason::Eof);
    EXPECT_EQ(p.machine.state(), PlaybackState::Reconnecting);
}

TEST(PlaybackMachine, ReconnectBacksOffUntilTheStreamPlaysAgain) {
    Player p;
    p.play("http://h/live.ts", 1);
    p.machine.fileEnded(1, EndReason::Error);
    std::vector<int> delays;
    for (int attempt = 0; attempt < 6; ++attempt) {
        // In the first round this batch comes from the dropped stream, in later rounds from the
        // refused reply at the end of the round before. Each batch adds one delay.
        for (const Command &c : p.machine.takeCommands())
            if (c.kind == Kind::StartTimer && c.timer == PlaybackTimer::Reconnect)
                delays.push_back(c.delayMs);
        EXPECT_EQ(p.machine.state(), PlaybackState::Reconnecting);
        p.machine.timerExpired(PlaybackTimer::Reconnect);
        const std::vector<Command> reload = p.machine.takeCommands();
        ASSERT_NE(findLoad(reload), nullptr);
        // Each reload has a new request number. The refusal below must carry it, or it would be
        // ignored as the answer to an earlier load and no further timer would start.
        p.request = findLoad(reload)->request;
        // A reload after a drop keeps showing Reconnecting rather than going back to Opening.
        EXPECT_EQ(p.machine.state(), PlaybackState::Reconnecting);
        p.machine.loadReplied(p.request, false, 0); // refused again
    }
    // The delay doubles from 500 up to 4000, and the next step, 8000, is cut to 5000 and stays
    // there.
    EXPECT_EQ(delays, (std::vector<int>{500, 1000, 2000, 4000, 5000, 5000}));

    // The sixth refusal in the loop has started one more timer, which fires here and leads to the
    // attempt that succeeds.
    p.machine.timerExpired(PlaybackTimer::Reconnect);
    p.request = findLoad(p.machine.takeCommands())->request;
    p.start(9);
    p.machine.playbackRestarted();
    EXPECT_EQ(p.machine.state(), PlaybackState::Playing);
    // The frame shown by entry 9 has reset the back-off, so this drop waits 500 again and not
    // 5000.
    p.machine.fileEnded(9, EndReason::Error);
    const std::vector<Command> again = p.machine.takeCommands();
    EXPECT_TRUE(has(again, Command::startTimer(PlaybackTimer::Reconnect, 500)));
}

// The file has started, so the core is not stuck, but no frame follows. That is the watchdog's
// case: the open fails with a stop and the core is kept.
TEST(PlaybackMachine, WatchdogFailsAnOpenThatShowsNothing) {
    Player p;
    p.open("rtsp://h/silent");
    p.machine.loadReplied(p.request, true, 1);
    p.machine.fileStarted(1);
    p.machine.takeCommands();
    p.machine.timerExpired(PlaybackTimer::Watchdog);
    EXPECT_EQ(p.machine.state(), PlaybackState::Failed);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::stop()));

    // Once playing, a late expiry changes nothing.
    Player q;
    q.play("http://h/a.ts", 1);
    q.machine.timerExpired(PlaybackTimer::Watchdog);
    EXPECT_EQ(q.machine.state(), PlaybackState::Playing);
    EXPECT_TRUE(q.machine.takeCommands().empty());
}

// A reply to the load does not count as progress; only a file that starts does. When the stuck
// timer runs out without one, the core itself is replaced, and the open goes on without showing a
// failure.
TEST(PlaybackMachine, ACoreThatDoesNotStartTheFileIsReplaced) {
    Player p;
    p.open("http://hung.example/a.ts");
    p.machine.loadReplied(p.request, true, 1); // replied, but the file never starts
    p.machine.takeCommands();
    p.machine.timerExpired(PlaybackTimer::Stuck);
    std::vector<Command> commands = p.machine.takeCommands();
    ASSERT_FALSE(commands.empty());
    // The replacement has to come first in the batch, so that nothing after it is meant for the
    // hung core.
    EXPECT_EQ(commands.front(), Command::replaceCore());
    // The fresh core loads once it can draw: libmpv would drop the video of an earlier start.
    EXPECT_EQ(findLoad(commands), nullptr);
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);
    p.machine.videoOutputRestored();
    commands = p.machine.takeCommands();
    const Command *reload = findLoad(commands);
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->source.address, "http://hung.example/a.ts");
    // The second load gets a higher number, which lets a late answer to the first one be told from
    // an answer to this one.
    EXPECT_GT(reload->request, p.request);
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);

    // A file that started in time keeps its core.
    Player q;
    q.open("http://h/a.ts");
    q.start(1);
    q.machine.takeCommands();
    q.machine.timerExpired(PlaybackTimer::Stuck);
    EXPECT_TRUE(q.machine.takeCommands().empty());
}

// A refusal works from idle as well as during playback. In the second case what was playing is
// stopped and its source is forgotten, which is why play() afterwards finds nothing to load.
TEST(PlaybackMachine, RefusedAddressFailsWithoutLoading) {
    PlaybackMachine idle;
    idle.refuse();
    EXPECT_EQ(idle.state(), PlaybackState::Failed);
    EXPECT_EQ(findLoad(idle.takeCommands()), nullptr);

    Player p;
    p.play("http://h/a.ts", 1);
    p.machine.refuse();
    const std::vector<Command> commands = p.machine.takeCommands();
    EXPECT_TRUE(has(commands, Command::stop()));
    EXPECT_EQ(findLoad(commands), nullptr);
    EXPECT_EQ(p.machine.state(), PlaybackState::Failed);
    p.machine.play(); // nothing to play again
    EXPECT_EQ(findLoad(p.machine.takeCommands()), nullptr);
}

TEST(PlaybackMachine, StopCloseAndPlayAgain) {
    Player p;
    p.play("http://h/a.ts", 1);
    p.machine.stop();
    EXPECT_EQ(p.machine.state(), PlaybackState::Stopped);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::stop()));
    // The core reports the end of the entry only after the stop was asked for. By then the entry
    // is no longer current, so the end may not turn Stopped into another state.
    p.machine.fileEnded(1, EndReason::Stop);
    EXPECT_EQ(p.machine.state(), PlaybackState::Stopped);

    p.machine.play();
    const Command *reload = findLoad(p.machine.takeCommands());
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->source.address, "http://h/a.ts");

    // Closing differs from stopping: a stop after it has nothing left to act on and queues no
    // command.
    p.machine.close();
    EXPECT_EQ(p.machine.state(), PlaybackState::Closed);
    p.machine.takeCommands();
    p.machine.stop();
    EXPECT_TRUE(p.machine.takeCommands().empty());
}

// --- HLS opened by FFmpeg's demuxer directly -------------------------------------------------

bool loadedDirect(const std::vector<Command> &commands) {
    // On a load, flag means the direct way of opening. The result is false both for a normal load
    // and for a batch without one, so tests that need a load check for it separately.
    const Command *load = findLoad(commands);
    return load && load->flag;
}

// The .m3u8 name counts only for a network address over http; the local path and the rtmp address
// open the normal way despite it. What is learned from an answer is kept per whole address, query
// included: id=1 is remembered as HLS, id=2 is not, and opening id=2 in between does not wipe the
// memory.
TEST(PlaybackMachineHls, AddressesNamedOrSeenAsHlsOpenDirectly) {
    Player p;
    EXPECT_TRUE(loadedDirect(p.open("http://h/live.m3u8")));
    EXPECT_FALSE(loadedDirect(p.open("http://h/live.ts")));
    EXPECT_FALSE(loadedDirect(p.open("/srv/tv/live.m3u8", false))) << "local files as they are";
    EXPECT_FALSE(loadedDirect(p.open("rtmp://h/live.m3u8")));

    // A channel whose address does not say so answers as HLS: its next zap opens directly.
    p.play("http://h/play.php?id=1", 3);
    p.machine.fileDetails(p.request, {.fromPlaylist = true, .hls = true});
    EXPECT_FALSE(loadedDirect(p.open("http://h/play.php?id=2")));
    EXPECT_TRUE(loadedDirect(p.open("http://h/play.php?id=1")));

    // A playlist of another kind is no HLS.
    p.play("http://h/play.php?id=3", 4);
    p.machine.fileDetails(p.request, {.fromPlaylist = true});
    EXPECT_FALSE(loadedDirect(p.open("http://h/play.php?id=3")));
}

// An error before the first frame of a direct open is taken as a wrong guess about the format. The
// same source is loaded again at once the normal way, and the address is remembered as one not to
// open directly.
TEST(PlaybackMachineHls, APlainStreamNamedM3u8FallsBackOnceAndForTheRun) {
    Player p;
    EXPECT_TRUE(loadedDirect(p.open("http://h/tv.m3u8")));
    p.machine.loadReplied(p.request, true, 4);
    p.machine.fileStarted(4);
    p.machine.fileEnded(4, EndReason::Error);
    // At once, the same source the normal way: no backup taken, no failure shown.
    std::vector<Command> commands = p.machine.takeCommands();
    ASSERT_NE(findLoad(commands), nullptr);
    EXPECT_EQ(loaded(commands), "http://h/tv.m3u8");
    EXPECT_FALSE(loadedDirect(commands));
    EXPECT_EQ(p.machine.state(), PlaybackState::Opening);
    // The retry is a load of its own with a new number, and start() answers whatever number is
    // stored here.
    p.request = findLoad(commands)->request;
    p.start(5);
    // These details leave hls unset, so they confirm the plain stream. With hls set, the address
    // would go back to opening directly, as the next test shows.
    p.machine.fileDetails(p.request, {});
    p.machine.playbackRestarted();
    EXPECT_EQ(p.machine.state(), PlaybackState::Playing);

    EXPECT_FALSE(loadedDirect(p.open("http://h/tv.m3u8"))) << "remembered";
    // A normal open that fails too fails as any dead stream does.
    p.machine.loadReplied(p.request, true, 6);
    p.machine.fileStarted(6);
    p.machine.fileEnded(6, EndReason::Error);
    EXPECT_EQ(findLoad(p.machine.takeCommands()), nullptr);
    EXPECT_EQ(p.machine.state(), PlaybackState::Failed);
}

// A station that is down fails both ways, so its address is marked as plain although it is HLS.
// The mark must not be final: details that report HLS on a later normal open replace it.
TEST(PlaybackMachineHls, ADownStationIsOpenedDirectlyAgainOnceItAnswersAsHls) {
    Player p;
    p.open("http://h/down.m3u8");
    p.machine.loadReplied(p.request, true, 4);
    p.machine.fileStarted(4);
    p.machine.fileEnded(4, EndReason::Error);
    std::vector<Command> commands = p.machine.takeCommands();
    p.request = findLoad(commands)->request;
    p.machine.loadReplied(p.request, true, 5);
    p.machine.fileStarted(5);
    p.machine.fileEnded(5, EndReason::Error);
    EXPECT_EQ(p.machine.state(), PlaybackState::Failed);

    // Up again, it plays the normal way and says it is HLS: direct from the next zap.
    EXPECT_FALSE(loadedDirect(p.open("http://h/down.m3u8")));
    // The details are accepted once the file has loaded; no first frame is needed for the address
    // to be learned as HLS.
    p.start(6);
    p.machine.fileDetails(p.request, {.fromPlaylist = true, .hls = true});
    EXPECT_TRUE(loadedDirect(p.open("http://h/down.m3u8")));
}

// After a first frame the direct way has proved itself, so an error is an ordinary drop: it waits
// 500 and opens directly again, instead of falling back to the normal way as an error before the
// first frame does.
TEST(PlaybackMachineHls, ADirectStreamThatPlayedAndDroppedIsReconnectedDirectly) {
    Player p;
    p.play("http://h/live.m3u8", 2);
    p.machine.fileDetails(p.request, {.fromPlaylist = true, .hls = true});
    p.machine.fileEnded(2, EndReason::Error);
    EXPECT_TRUE(has(p.machine.takeCommands(), Command::startTimer(PlaybackTimer::Reconnect, 500)));
    p.machine.timerExpired(PlaybackTimer::Reconnect);
    EXPECT_TRUE(loadedDirect(p.machine.takeCommands()));
}

// --- channels with backup sources -------------------------------------------------------------

std::vector<PlaybackSource> threeSources() {
    // Only the first source has headers, so headers carried over by mistake to the next source
    // would show up.
    return {network("http://a/live.ts", "http", {{"User-Agent", "ua-a"}}),
            network("http://b/live.ts", "http"), network("rtmp://c/live", "rtmp")};
}

struct Backups {
    // The three bounds differ so that a started timer tells which rule chose it: 8000 while
    // another source is left to try, 20000 for the last one.
    PlaybackMachine machine{{.watchdogMs = 20000, .backupAfterMs = 8000, .stuckMs = 500}};
    uint64_t request = 0;

    std::vector<Command> open() {
        machine.open(threeSources());
        return take();
    }
    // Remembers the number of the newest load. A batch without a load leaves it as it was, so a
    // test can still answer the earlier request.
    std::vector<Command> take() {
        std::vector<Command> commands = machine.takeCommands();
        if (const Command *load = findLoad(commands))
            request = load->request;
        return commands;
    }
};

// Walks the list through both ways a source can fail before playing. A refusal moves on at once,
// silence only when the source's own bound of 8000 runs out. The state stays Opening throughout,
// so the change of source is not shown as a failure.
TEST(PlaybackMachineBackups, EachSourceIsTriedInTurnWithItsOwnHeadersAndBound) {
    Backups b;
    std::vector<Command> commands = b.open();
    EXPECT_EQ(*findLoad(commands), Command::load(1, threeSources()[0]));
    EXPECT_TRUE(has(commands, Command::startTimer(PlaybackTimer::Watchdog, 8000)));

    // Refused: the next at once.
    b.machine.loadReplied(b.request, false, 0);
    commands = b.take();
    EXPECT_EQ(loaded(commands), "http://b/live.ts");
    EXPECT_EQ(findLoad(commands)->source.headers, std::vector<RequestHeader>{});
    EXPECT_EQ(b.machine.sourceIndex(), 1u);
    EXPECT_EQ(b.machine.state(), PlaybackState::Opening);

    // Silent: the next when its bound runs out; the last gets the full watchdog.
    b.machine.loadReplied(b.request, true, 7);
    b.machine.fileStarted(7);
    b.machine.timerExpired(PlaybackTimer::Watchdog);
    commands = b.take();
    EXPECT_TRUE(has(commands, Command::stop()));
    EXPECT_EQ(loaded(commands), "rtmp://c/live");
    EXPECT_TRUE(has(commands, Command::startTimer(PlaybackTimer::Watchdog, 20000)));

    // What the earlier source's entry still reports changes nothing.
    b.machine.fileEnded(7, EndReason::Error);
    EXPECT_TRUE(b.take().empty());
    EXPECT_EQ(b.machine.sourceIndex(), 2u);

    // The last one plays.
    b.machine.loadReplied(b.request, true, 9);
    b.machine.fileStarted(9);
    b.machine.playbackRestarted();
    // No report that the core left idle was sent in this test, so the first frame gives Buffering
    // rather than Playing.
    EXPECT_EQ(b.machine.state(), PlaybackState::Buffering);
    EXPECT_EQ(b.machine.address(), "rtmp://c/live");
}

// Here each source starts its file and then breaks before a frame. Rounds 0 and 1 load the next
// source, and round 2 finds none left, so only then does the channel fail.
TEST(PlaybackMachineBackups, WhenAllFailTheChannelCannotBePlayed) {
    Backups b;
    b.open();
    for (int i = 0; i < 3; ++i) {
        b.machine.loadReplied(b.request, true, 10 + i);
        b.machine.fileStarted(10 + i);
        b.machine.fileEnded(10 + i, EndReason::Error);
        const std::vector<Command> commands = b.take();
        EXPECT_EQ(findLoad(commands) != nullptr, i < 2) << i;
    }
    EXPECT_EQ(b.machine.state(), PlaybackState::Failed);
    // Play starts over from the first.
    b.machine.play();
    EXPECT_EQ(loaded(b.take()), "http://a/live.ts");
}

// Once a channel has played, running out of sources no longer fails it. The dropped source gets
// one reconnect, each refusal after that moves on by one, and after the third source the list
// starts again from the first.
TEST(PlaybackMachineBackups, ADroppedSourceIsReconnectedThenTheNextRoundTheList) {
    Backups b;
    b.open();
    b.machine.loadReplied(b.request, true, 3);
    b.machine.fileStarted(3);
    b.machine.playbackRestarted();
    b.take();
    // The first source drops: reconnected first, as a single source is.
    b.machine.fileEnded(3, EndReason::Eof);
    EXPECT_TRUE(has(b.take(), Command::startTimer(PlaybackTimer::Reconnect, 500)));
    b.machine.timerExpired(PlaybackTimer::Reconnect);
    EXPECT_EQ(loaded(b.take()), "http://a/live.ts");
    // It cannot be reached: the next, after the back-off.
    b.machine.loadReplied(b.request, false, 0);
    // The back-off belongs to the channel and not to one source: it goes on from 500 to 1000
    // although the next load is for a different source.
    EXPECT_TRUE(has(b.take(), Command::startTimer(PlaybackTimer::Reconnect, 1000)));
    EXPECT_EQ(b.machine.state(), PlaybackState::Reconnecting);
    b.machine.timerExpired(PlaybackTimer::Reconnect);
    EXPECT_EQ(loaded(b.take()), "http://b/live.ts");
    b.machine.loadReplied(b.request, false, 0);
    b.take();
    b.machine.timerExpired(PlaybackTimer::Reconnect);
    EXPECT_EQ(loaded(b.take()), "rtmp://c/live");
    b.machine.loadReplied(b.request, false, 0);
    b.take();
    b.machine.timerExpired(PlaybackTimer::Reconnect);
    EXPECT_EQ(loaded(b.take()), "http://a/live.ts") << "round the list";
}

TEST(PlaybackMachineBackups, StopAndANewChannelEndTheAttempts) {
    Backups b;
    b.open();
    b.machine.loadReplied(b.request, false, 0);
    b.take();
    // Kept aside so that the answer sent after the stop carries the number of the attempt that was
    // stopped.
    const uint64_t second = b.request;
    b.machine.stop();
    std::vector<Command> commands = b.take();
    EXPECT_TRUE(has(commands, Command::cancelTimer(PlaybackTimer::Watchdog)));
    EXPECT_EQ(b.machine.state(), PlaybackState::Stopped);
    // The stopped attempt's answers and timers lead nowhere.
    b.machine.loadReplied(second, false, 0);
    // Without the stop, either this expiry or the refusal before it would load the third source.
    b.machine.timerExpired(PlaybackTimer::Watchdog);
    EXPECT_EQ(findLoad(b.take()), nullptr);
    EXPECT_EQ(b.machine.state(), PlaybackState::Stopped);

    // A new channel starts from its own first source.
    b.machine.open("http://other/a.ts", true);
    EXPECT_EQ(loaded(b.take()), "http://other/a.ts");
    // The count shows that the new address replaced the old list, so the former backups cannot be
    // tried for it.
    EXPECT_EQ(b.machine.sourceCount(), 1u);
}

} // namespace
} // namespace zentavi
