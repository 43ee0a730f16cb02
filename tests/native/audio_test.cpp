// The audio module over the DirectShow substitute: configuration, the steps of starting a clip and
// each of their failures, the volume, the end tick, the frame step with its honor sounds, the decks,
// and the clip table against the shipped folder. The last suites run the plug-in's start-up and
// frame pass over the fake game, for the places that stop the players.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/core/log.h"
#include "plugin/core/text.h"
#include "plugin/host/game.h"
#include "plugin/media/audio.h"
#include "plugin/platform/substitute/substitute.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/runtime/startup.h"
#include "plugin/social/consequences.h"
#include "tests/native/runtime_fixture.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::AudioOp;

// The HRESULTs are cast to signed because the module logs them in decimal: 0x80004005 appears in a
// log line as -2147467259, 0x8007000E as -2147024882 and 0x80040218 as -2147220968.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);         // E_FAIL
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);  // E_OUTOFMEMORY
constexpr int32_t kCannotRender = static_cast<int32_t>(0x80040218); // VFW_E_CANNOT_RENDER
const std::u16string kSpanish = u"cj\u0130spanyolcaK\u00FCf\u00FCr.wav";
// The same name in UTF-8, the form the log lines use. The literal is split after \xBC because a
// hex escape takes every hex digit that follows, and the f of the name would be read as one.
const std::string kSpanishUtf8 = "cj\xC4\xB0spanyolcaK\xC3\xBC" "f\xC3\xBCr.wav";

// Sink is handed over as a plain function with no object behind it, so its lines land in this
// global. It outlives each test and has to be cleared before a test compares it.
std::vector<std::string> sunk;
void Sink(const std::string& message) { sunk.push_back(message); }

// Fixture for the tests that drive the module directly. It configures the global audioSystem on a
// temporary folder holding four short-named clips and the Spanish one, with the game volume
// already at full.
class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        // Substitutes come first, so that the reset and the configuration already run against them
        // and not against the real platform.
        subs = &platform::UseSubstitutes();
        ResetPluginState();
        sunk.clear();
        ConfigureAudio(audioSystem, dir.path, &Sink);
        // Cleared a second time because ConfigureAudio itself logs the ready line, which would
        // otherwise lead every expected list.
        sunk.clear();
        fs::create_directories(dir.path / "audio");
        // ConfigureAudio leaves the game volume at 0, and PlayClip refuses a clip at that volume
        // before it looks at anything else.
        audioSystem.hostVolume = 127;
        for (const char16_t* name : {u"cjOkay.wav", u"cjHello.wav", u"high.mp3", u"low.mp3"}) Ship(name);
        Ship(kSpanish);
    }
    void TearDown() override { ResetPluginState(); }

    // The content is a dummy: the module tests that the file exists, and the length of the clip
    // comes from the substitute's duration field.
    void Ship(std::u16string_view name) { WriteFileBytes(dir.path / "audio" / fs::path(name), "clip"); }
    platform::SubstituteAudio& DirectShow() { return subs->audio; }
    // Cut to 32 bits like the tick fields it is compared with, so sums such as Now() + 1500 wrap
    // the same way they do.
    uint32_t Now() const { return static_cast<uint32_t>(subs->clock.ticks); }
    void Advance(uint32_t ms) { subs->clock.ticks += ms; }
    // One frame as the module sees it: time passes first, then UpdateAudio runs. The default
    // volume equals the one from SetUp, so a plain Frame(ms) causes no volume change.
    void Frame(uint32_t afterMs, uint32_t hostVolume = 127) {
        Advance(afterMs);
        UpdateAudio(audioSystem, audioSession, hostVolume);
    }
    // Plays on the session's voice player at the configured percent, which is 45 here because the
    // folder has no settings file.
    bool PlayVoice(std::u16string_view name = u"cjOkay.wav") {
        return PlayClip(audioSystem, audioSession.voicePlayer, name, audioSystem.VoicePercent);
    }
    // The clip files the substitute was asked to render, by file name.
    std::vector<std::string> Rendered() {
        std::vector<std::string> out;
        for (const auto& call : DirectShow().CallsOf(AudioOp::RenderFile)) out.push_back(call.file.filename().string());
        return out;
    }
    // Looks at all five fields, since a null graph alone would not reveal a stale interface
    // pointer or a leftover end tick.
    static bool Idle(const VoicePlayer& p) {
        return p.graph == nullptr && p.control == nullptr && p.audio == nullptr && p.endTick == 0 && p.percent == 0;
    }
    // Every interface the substitute handed out was released once, and none was used after.
    void ExpectNothingHeld() {
        EXPECT_TRUE(DirectShow().live.empty());
        EXPECT_TRUE(DirectShow().misuses.empty());
    }

    // The folder lasts for the whole test, so cases that switch to fresh substitutes in a loop
    // still find the shipped clips.
    TempDir dir;
    // A pointer and not a reference, because the looping tests point it at a new set of
    // substitutes for each case.
    platform::Substitutes* subs = nullptr;
};

TEST(AudioConfigure, ReadsTheAudioSectionAndSaysSo) {
    struct Case {
        const char* name;
        const char* settings;  // null: no settings file
        uint8_t enabled;
        uint32_t voice, honor;
        const char* line;
    };
    // A missing key falls back on its own: "above 100" has no Enabled line and still gets 1.
    // Percents are read as unsigned and capped at 100, so -5 becomes 4294967291 and then 100,
    // while 0 stays 0. Enabled=-1 is stored as 1.
    const Case cases[] = {
        {"no settings file", nullptr, 1, 45, 10, "AUDIO ready; voice=45 honor=10"},
        {"no audio section", "[World]\r\nAutoRestore=1\r\n", 1, 45, 10, "AUDIO ready; voice=45 honor=10"},
        {"switched off", "[Audio]\r\nEnabled=0\r\nVoicePercent=30\r\nHonorPercent=5\r\n", 0, 30, 5,
         "AUDIO ready; voice=30 honor=5"},
        {"above 100", "[Audio]\r\nVoicePercent=250\r\nHonorPercent=101\r\n", 1, 100, 100,
         "AUDIO ready; voice=100 honor=100"},
        {"negative reads as large", "[Audio]\r\nEnabled=-1\r\nVoicePercent=-5\r\nHonorPercent=0\r\n", 1, 100, 0,
         "AUDIO ready; voice=100 honor=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& subs = platform::UseSubstitutes();
        ResetPluginState();
        TempDir dir;
        if (c.settings) WriteFileBytes(dir.path / "settings.ini", c.settings);
        // A local object, so the defaults checked next come from its construction and not from an
        // earlier ConfigureAudio on the global one.
        AudioSystem audio;
        // Building the object touches nothing: no COM until the first clip.
        EXPECT_EQ(audio.enabled, 1);
        EXPECT_EQ(audio.comInitialised, 0);
        sunk.clear();
        ConfigureAudio(audio, dir.path, &Sink);
        EXPECT_EQ(audio.audioFolder, dir.path / "audio");
        EXPECT_EQ(audio.enabled, c.enabled);
        EXPECT_EQ(audio.VoicePercent, c.voice);
        EXPECT_EQ(audio.HonorPercent, c.honor);
        // The volume stays 0 until a frame pass copies the game's value, and until then every clip
        // is refused.
        EXPECT_EQ(audio.hostVolume, 0u);
        EXPECT_EQ(sunk, std::vector<std::string>{c.line});
        EXPECT_TRUE(subs.audio.calls.empty());
    }
}

TEST(AudioConfigure, WithoutASinkNothingIsLogged) {
    auto& subs = platform::UseSubstitutes();
    ResetPluginState();
    TempDir dir;
    fs::create_directories(dir.path / "audio");
    sunk.clear();
    ConfigureAudio(audioSystem, dir.path, nullptr);
    // Without this the volume check would refuse the clip first, and the test would pass without
    // reaching the code that reports a missing file.
    audioSystem.hostVolume = 127;
    // A missing clip is not noted as reported either, so a sink bound later still hears of it.
    EXPECT_FALSE(PlayClip(audioSystem, audioSession.voicePlayer, u"cjOkay.wav", 45));
    EXPECT_TRUE(audioSystem.reportedMissingClips.empty());
    // The open failure is a second logging path, which has to cope with a null sink as well.
    // cjHello.wav is written so that the attempt gets past the file test.
    subs.audio.failing[AudioOp::RenderFile] = kFail;
    WriteFileBytes(dir.path / "audio" / "cjHello.wav", "clip");
    EXPECT_FALSE(PlayClip(audioSystem, audioSession.voicePlayer, u"cjHello.wav", 45));
    EXPECT_TRUE(sunk.empty());
    audioSystem.logSink = &Sink;
    // cjOkay.wav was already refused once above. It is reported now because the earlier refusal,
    // having no sink, did not enter it in reportedMissingClips.
    EXPECT_FALSE(PlayClip(audioSystem, audioSession.voicePlayer, u"cjOkay.wav", 45));
    EXPECT_EQ(sunk, std::vector<std::string>{"AUDIO missing: cjOkay.wav"});
    // Drops the global settings that still name this test's sink and its folder, which is deleted
    // when dir goes out of scope.
    ResetPluginState();
}

// The expected figures are 2000 * log10(host / 127 * percent / 100), cut towards zero. Host 64 at
// 45 % gives 0.5039 * 0.45 = 0.2268, whose value is -1288.8, so -1288. A zero on either side has
// no logarithm, and the clip is refused.
TEST_F(AudioTest, TheVolumeFollowsTheGameAndThePercent) {
    struct Case {
        uint32_t host, percent;
        bool plays;
        int32_t volume;  // hundredths of a decibel
    };
    const Case cases[] = {
        {127, 45, true, -693}, {127, 100, true, 0},   {64, 100, true, -595}, {64, 45, true, -1288},
        {100, 50, true, -809}, {1, 1, true, -8207},   {0, 45, false, 0},     {127, 0, false, 0},
        {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " at " << c.percent << " %");
        subs = &platform::UseSubstitutes();
        // The fresh substitutes have seen no COM call, but audioSystem outlives the loop. Clearing
        // the flag lets the refused cases prove that COM is not asked; a flag left at 1 would hide
        // such a call.
        audioSystem.comInitialised = 0;
        audioSystem.hostVolume = c.host;
        // PlayClip works on whichever player it is given, so a local one will do. It has to be
        // released by hand before it goes out of scope.
        VoicePlayer player;
        EXPECT_EQ(PlayClip(audioSystem, player, u"cjOkay.wav", c.percent), c.plays);
        if (c.plays) {
            ASSERT_EQ(DirectShow().volumes.size(), 1u);
            EXPECT_EQ(DirectShow().volumes.at(player.audio), c.volume);
            EXPECT_EQ(player.percent, c.percent);
            ReleaseVoicePlayer(player);
        } else {
            // Refused before anything: no COM, no file test, no graph, no line.
            EXPECT_TRUE(DirectShow().calls.empty());
            EXPECT_TRUE(subs->files.calls.empty());
            EXPECT_TRUE(Idle(player));
        }
        EXPECT_TRUE(sunk.empty());
        ExpectNothingHeld();
    }
}

// Volume 0 means two things: a new clip is refused, but a clip already playing goes on at -10000,
// the value DirectShow treats as silence, and can become audible again when the game's volume
// returns.
TEST_F(AudioTest, TheVolumeOfABusyPlayerIsSilentAtGameVolumeZero) {
    ASSERT_TRUE(PlayVoice());
    audioSystem.hostVolume = 0;
    EXPECT_TRUE(ApplyPlayerVolume(audioSystem, audioSession.voicePlayer));
    EXPECT_EQ(DirectShow().volumes.at(audioSession.voicePlayer.audio), -10000);
    VoicePlayer idle;
    // An idle player has no audio interface, so the call returns false without touching
    // DirectShow. The two volume calls counted below are the one at the start of the clip and the
    // silencing one.
    EXPECT_FALSE(ApplyPlayerVolume(audioSystem, idle));
    EXPECT_EQ(DirectShow().Count(AudioOp::PutVolume), 2u);
}

TEST_F(AudioTest, AClipIsBuiltStepByStepAndEndsThePlayersPreviousClip) {
    ASSERT_TRUE(PlayVoice());
    // A copy, because the next PlayClip overwrites the player and the old pointers are needed to
    // check what became of them.
    const VoicePlayer first = audioSession.voicePlayer;
    // The volume is set before Run, so a clip is not heard at the wrong loudness, and the duration
    // is read before the clip starts.
    const std::vector<AudioOp> steps = {AudioOp::InitializeCom, AudioOp::CreateFilterGraph, AudioOp::RenderFile,
                                        AudioOp::QueryMediaControl, AudioOp::QueryBasicAudio, AudioOp::ReadDuration,
                                        AudioOp::PutVolume, AudioOp::Run};
    std::vector<AudioOp> ops;
    for (const auto& call : DirectShow().calls) ops.push_back(call.op);
    EXPECT_EQ(ops, steps);
    EXPECT_EQ(DirectShow().CallsOf(AudioOp::RenderFile)[0].file, dir.path / "audio" / "cjOkay.wav");
    EXPECT_EQ(audioSystem.comInitialised, 1);
    EXPECT_NE(first.graph, nullptr);
    EXPECT_NE(first.control, nullptr);
    EXPECT_NE(first.audio, nullptr);
    EXPECT_EQ(first.percent, 45u);
    // 1500 ms is the length the substitute reports unless a test sets another. The clock moves
    // only when a test advances it, so the sum is exact.
    EXPECT_EQ(first.endTick, Now() + 1500);
    EXPECT_TRUE(DirectShow().running.count(first.control));

    // The next clip on the same player: COM is not asked again, the first clip is stopped and
    // released before the new graph is made.
    DirectShow().calls.clear();
    ASSERT_TRUE(PlayVoice(u"cjHello.wav"));
    ops.clear();
    for (const auto& call : DirectShow().calls) ops.push_back(call.op);
    // Stop goes to the old media control, then come three releases: the graph and its two
    // interfaces. InitializeCom is absent because the flag is already 1.
    const std::vector<AudioOp> again = {AudioOp::Stop, AudioOp::Release, AudioOp::Release, AudioOp::Release,
                                        AudioOp::CreateFilterGraph, AudioOp::RenderFile, AudioOp::QueryMediaControl,
                                        AudioOp::QueryBasicAudio, AudioOp::ReadDuration, AudioOp::PutVolume,
                                        AudioOp::Run};
    EXPECT_EQ(ops, again);
    EXPECT_EQ(DirectShow().calls[0].object, first.control);
    EXPECT_FALSE(DirectShow().live.count(first.graph));
    EXPECT_EQ(DirectShow().live.size(), 3u);  // the new graph and its two interfaces

    StopVoicePlayers(audioSession);
    EXPECT_TRUE(Idle(audioSession.voicePlayer));
    ExpectNothingHeld();
}

TEST_F(AudioTest, ComIsInitialisedOnceAndAFailureIsTriedAgainAtTheNextClip) {
    DirectShow().failing[AudioOp::InitializeCom] = kOutOfMemory;
    EXPECT_FALSE(PlayVoice());
    EXPECT_EQ(audioSystem.comInitialised, 0);
    EXPECT_EQ(DirectShow().calls.size(), 1u);  // nothing after the failed initialisation
    // COM comes before the file test, so while COM fails the module cannot tell whether a clip is
    // missing, and logs nothing.
    EXPECT_TRUE(subs->files.calls.empty());
    EXPECT_TRUE(sunk.empty());
    EXPECT_TRUE(Idle(audioSession.voicePlayer));

    // A thread that is already a multi-threaded apartment plays all the same.
    DirectShow().failing[AudioOp::InitializeCom] = platform::Audio::kChangedMode;
    EXPECT_TRUE(PlayVoice());
    EXPECT_EQ(audioSystem.comInitialised, 1);
    EXPECT_TRUE(PlayVoice());
    // Two in all: the failed attempt and the one answered with kChangedMode. The last clip did not
    // ask, although the substitute would still return that code.
    EXPECT_EQ(DirectShow().Count(AudioOp::InitializeCom), 2u);
    StopVoicePlayers(audioSession);
    ExpectNothingHeld();
}

TEST_F(AudioTest, AMissingClipIsLoggedOnceAndLeavesThePlayingClipAlone) {
    ASSERT_TRUE(PlayVoice());
    const VoicePlayer playing = audioSession.voicePlayer;
    const size_t calls = DirectShow().calls.size();
    // cjHeyYou!.wav was not shipped by SetUp, while the Spanish clip was and is removed here. Its
    // name also checks that the log line is converted to UTF-8.
    fs::remove(dir.path / "audio" / fs::path(kSpanish));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(PlayVoice(u"cjHeyYou!.wav"));
        EXPECT_FALSE(PlayVoice(kSpanish));
    }
    // Six refusals give two lines, because a name is logged the first time and then looked up in
    // reportedMissingClips.
    EXPECT_EQ(sunk, (std::vector<std::string>{"AUDIO missing: cjHeyYou!.wav", "AUDIO missing: " + kSpanishUtf8}));
    EXPECT_EQ(audioSystem.reportedMissingClips, (std::set<std::u16string>{u"cjHeyYou!.wav", kSpanish}));
    // The playing clip goes on: no call on the player, its fields as they were.
    EXPECT_EQ(DirectShow().calls.size(), calls);
    EXPECT_EQ(audioSession.voicePlayer.graph, playing.graph);
    EXPECT_EQ(audioSession.voicePlayer.endTick, playing.endTick);
    EXPECT_TRUE(DirectShow().running.count(playing.control));
}

TEST_F(AudioTest, AFileThatCannotBeTestedCountsAsMissingWithoutThrowing) {
    // The clip does exist on disk; it is the existence test itself that fails. The module has to
    // take that as missing instead of letting a filesystem exception out.
    subs->files.failing.insert(platform::FileOp::Exists);
    // Starts as true so that the check below fails unless PlayVoice really returned false.
    bool played = true;
    EXPECT_NO_THROW(played = PlayVoice());
    EXPECT_FALSE(played);
    EXPECT_EQ(sunk, std::vector<std::string>{"AUDIO missing: cjOkay.wav"});
    EXPECT_EQ(DirectShow().Count(AudioOp::CreateFilterGraph), 0u);
}

TEST_F(AudioTest, OpenFailuresAreLoggedWithTheSignedHresultAndLeaveThePlayerIdle) {
    struct Case {
        AudioOp failing;
        int32_t hr;
        std::u16string clip;
        std::string line;
        size_t stops;  // the media control was obtained, so it is stopped before its release
    };
    // The cases follow the order in which a clip is opened. Only the last one gets as far as
    // holding a media control, so it alone adds a Stop of its own.
    const Case cases[] = {
        {AudioOp::CreateFilterGraph, kOutOfMemory, u"cjOkay.wav", "AUDIO open failed: cjOkay.wav HRESULT=-2147024882", 0},
        {AudioOp::RenderFile, kCannotRender, u"cjHello.wav", "AUDIO open failed: cjHello.wav HRESULT=-2147220968", 0},
        {AudioOp::RenderFile, kFail, kSpanish, "AUDIO open failed: " + kSpanishUtf8 + " HRESULT=-2147467259", 0},
        {AudioOp::QueryMediaControl, kFail, u"cjOkay.wav", "AUDIO open failed: cjOkay.wav HRESULT=-2147467259", 0},
        {AudioOp::QueryBasicAudio, kFail, u"cjOkay.wav", "AUDIO open failed: cjOkay.wav HRESULT=-2147467259", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        subs = &platform::UseSubstitutes();
        sunk.clear();
        // A clip that played before ends with the attempt.
        ASSERT_TRUE(PlayVoice(u"cjHello.wav"));
        DirectShow().calls.clear();
        // The failure is set after the first clip has started, so it strikes the second attempt
        // and leaves a playing clip for that attempt to end.
        DirectShow().failing[c.failing] = c.hr;
        EXPECT_FALSE(PlayVoice(c.clip));
        EXPECT_EQ(sunk, std::vector<std::string>{c.line});
        EXPECT_TRUE(Idle(audioSession.voicePlayer));
        // One Stop belongs to the clip that was playing before; c.stops is what the failed attempt
        // adds.
        EXPECT_EQ(DirectShow().Count(AudioOp::Stop), 1 + c.stops);
        EXPECT_EQ(DirectShow().Count(AudioOp::Run), 0u);
        ExpectNothingHeld();
    }
}

// Both failures come after the file was rendered and both interfaces were obtained, so everything
// has to be given back. A clip whose volume cannot be set is not started at all, since it would
// ignore the game's volume.
TEST_F(AudioTest, AClipWhoseVolumeOrStartIsRefusedIsReleased) {
    struct Case {
        AudioOp failing;
        const char* line;
    };
    const Case cases[] = {
        {AudioOp::PutVolume, "AUDIO volume control unavailable; playback refused."},
        {AudioOp::Run, "AUDIO playback failed: cjOkay.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        subs = &platform::UseSubstitutes();
        sunk.clear();
        DirectShow().failing[c.failing] = kFail;
        EXPECT_FALSE(PlayVoice());
        EXPECT_EQ(sunk, std::vector<std::string>{c.line});
        EXPECT_TRUE(Idle(audioSession.voicePlayer));
        // The media control exists by then, so the release path stops it even though the clip did
        // not get to run.
        EXPECT_EQ(DirectShow().Count(AudioOp::Stop), 1u);
        ExpectNothingHeld();
    }
}

TEST_F(AudioTest, TheEndTickFollowsTheDurationWithinItsBounds) {
    struct Case {
        const char* name;
        int64_t duration;  // 100-ns units
        bool readable;
        uint32_t ms;
    };
    // Durations are divided by 10000 to get milliseconds and then held between 100 and 30000.
    // 5000000 gives 500, 999999 gives 99 and is raised to 100, and 4000000000 gives 400000 and is
    // lowered to 30000.
    const Case cases[] = {
        {"half a second", 5000000, true, 500},
        {"shorter than 100 ms", 999999, true, 100},
        {"no length", 0, true, 100},
        {"negative", -20000000, true, 100},
        {"exactly 30 s", 300000000, true, 30000},
        {"longer than 30 s", 4000000000LL, true, 30000},
        // Not readable: counted as the longest a clip may play, so it is not cut off early.
        {"unreadable", 5000000, false, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        subs = &platform::UseSubstitutes();
        DirectShow().duration = c.duration;
        if (!c.readable) DirectShow().failing[AudioOp::ReadDuration] = kFail;
        ASSERT_TRUE(PlayVoice());
        EXPECT_EQ(audioSession.voicePlayer.endTick - Now(), c.ms);
        // The frame step lets it play until then and releases it at its end tick.
        Frame(c.ms - 1);
        EXPECT_NE(audioSession.voicePlayer.graph, nullptr);
        // The end tick itself counts as finished: one millisecond earlier the clip was still held.
        Frame(1);
        EXPECT_TRUE(Idle(audioSession.voicePlayer));
        ExpectNothingHeld();
    }
}

TEST_F(AudioTest, FinishedClipsAreReleasedAcrossTheTickWrap) {
    // 256 ms before the 32-bit tick wraps. The end tick becomes 1500 - 256 = 1244, a far smaller
    // number than the current tick.
    subs->clock.ticks = 0xFFFFFF00u;
    ASSERT_TRUE(PlayVoice());
    EXPECT_EQ(audioSession.voicePlayer.endTick, 0xFFFFFF00u + 1500u);  // wrapped past zero
    // The tick is now 0xFFFFFF80, numerically above the end tick 1244 although 1372 ms remain. A
    // plain comparison of the two would release the clip here; the module has to judge by their
    // difference.
    Frame(0x80);
    EXPECT_NE(audioSession.voicePlayer.graph, nullptr);
    // Brings the tick to 1243, past the wrap and one short of the end.
    Frame(1500 - 0x80 - 1);
    EXPECT_NE(audioSession.voicePlayer.graph, nullptr);
    Frame(1);
    EXPECT_TRUE(Idle(audioSession.voicePlayer));
    ExpectNothingHeld();
}

TEST_F(AudioTest, AGameVolumeChangeIsAppliedOnceToEachBusyPlayer) {
    Frame(0, 127);
    ASSERT_TRUE(PlayVoice());
    const void* voice = audioSession.voicePlayer.audio;
    // Fetches the calls anew each time, so every check sees the ones made since.
    const auto puts = [&] { return DirectShow().CallsOf(AudioOp::PutVolume); };
    ASSERT_EQ(puts().size(), 1u);
    Frame(16, 64);
    ASSERT_EQ(puts().size(), 2u);
    EXPECT_EQ(puts()[1].object, voice);
    EXPECT_EQ(puts()[1].value, -1288);
    EXPECT_EQ(audioSystem.hostVolume, 64u);
    Frame(16, 64);
    EXPECT_EQ(puts().size(), 2u);  // unchanged: not applied again
    // The game's byte is read as at most 127; the idle honor player is not touched.
    Frame(16, 200);
    ASSERT_EQ(puts().size(), 3u);
    EXPECT_EQ(puts()[2].value, -693);
    EXPECT_EQ(audioSystem.hostVolume, 127u);
    Frame(16, 127);
    EXPECT_EQ(puts().size(), 3u);

    // Both players busy: each gets the new volume at its own percent.
    ASSERT_TRUE(PlayClip(audioSystem, audioSession.honorPlayer, u"high.mp3", 100));
    Frame(16, 64);
    ASSERT_EQ(puts().size(), 6u);
    EXPECT_EQ(puts()[4].object, voice);
    EXPECT_EQ(puts()[4].value, -1288);
    EXPECT_EQ(puts()[5].object, audioSession.honorPlayer.audio);
    EXPECT_EQ(puts()[5].value, -595);
}

// A clip that cannot follow the game's volume is ended instead of playing on at the old loudness.
// Unlike a refusal at the start of a clip, this writes no log line.
TEST_F(AudioTest, APlayerThatCannotTakeTheNewVolumeIsReleased) {
    Frame(0, 127);
    ASSERT_TRUE(PlayVoice());
    DirectShow().failing[AudioOp::PutVolume] = kFail;
    Frame(16, 100);
    EXPECT_TRUE(Idle(audioSession.voicePlayer));
    ExpectNothingHeld();
    EXPECT_TRUE(sunk.empty());
}

TEST_F(AudioTest, TheHonorCueWaitsForThePlayingVoiceClip) {
    // Only the sign of the change is kept: 3 becomes 1 and -2 becomes -1. With no voice clip
    // playing the sound falls due 200 ms from now.
    CueHonorSound(audioSession, 3, Now());
    EXPECT_EQ(audioSession.honorSoundDirection, 1);
    EXPECT_EQ(audioSession.honorSoundDueTick, Now() + 200);
    ASSERT_TRUE(PlayVoice());  // 1.5 s
    // The later cue replaces the pending one, direction and due tick alike. It now counts its 200
    // ms from the end of the voice clip.
    CueHonorSound(audioSession, -2, Now());
    EXPECT_EQ(audioSession.honorSoundDirection, -1);
    EXPECT_EQ(audioSession.honorSoundDueTick, audioSession.voicePlayer.endTick + 200);
}

TEST_F(AudioTest, TwoHonorSoundsWithinEightSecondsGiveOne) {
    Frame(0, 127);
    const uint32_t start = Now();
    ASSERT_TRUE(PlayVoice());  // ends at start + 1500
    // ChangeHonor cues the sound by itself, so this test also covers the way from the honor change
    // to the chime. The voice clip ends at start + 1500, hence a due tick of start + 1700.
    ChangeHonor(1);
    EXPECT_EQ(audioSession.honorSoundDueTick, start + 1700);
    Frame(1500);  // the voice clip ends
    EXPECT_TRUE(Idle(audioSession.voicePlayer));
    EXPECT_EQ(Rendered(), std::vector<std::string>{"cjOkay.wav"});
    Frame(199);
    EXPECT_EQ(Rendered().size(), 1u);
    Frame(1);  // due: the high chime, at the honor percent
    EXPECT_EQ(Rendered(), (std::vector<std::string>{"cjOkay.wav", "high.mp3"}));
    EXPECT_EQ(audioSession.honorPlayer.percent, 10u);
    EXPECT_EQ(audioSession.honorSoundDirection, 0);
    EXPECT_EQ(audioSystem.lastHonorSoundTick, start + 1700);

    // Three seconds later a loss: its sound falls due within the 8 s and is dropped, not delayed.
    Frame(3000);
    // The tick is start + 4700, so this sound falls due at start + 4900, only 3200 ms after the
    // chime.
    ChangeHonor(-1);
    Frame(200);
    EXPECT_EQ(audioSession.honorSoundDirection, 0);
    // Ten seconds of frames carry the clock past start + 9700, where the 8 s end. A sound merely
    // put off would show up here.
    for (int i = 0; i < 10; ++i) Frame(1000);
    EXPECT_EQ(Rendered().size(), 2u);

    // Once the 8 s are over a new change is heard again, with the low chime.
    ChangeHonor(-2);
    Frame(200);
    EXPECT_EQ(Rendered().back(), "low.mp3");
    EXPECT_EQ(audioSystem.lastHonorSoundTick, Now());
    StopVoicePlayers(audioSession);
    ExpectNothingHeld();
}

TEST_F(AudioTest, AnHonorSoundAtExactlyEightSecondsPlays) {
    Frame(0, 127);
    ChangeHonor(1);
    Frame(200);
    const uint32_t first = audioSystem.lastHonorSoundTick;
    ASSERT_EQ(first, Now());
    // 7800 ms plus the 200 ms delay of the cue make exactly 8000 ms since the first sound. One
    // millisecond earlier, after Frame(199), the sound is not yet due.
    Advance(7800);
    ChangeHonor(1);
    Frame(199);
    EXPECT_EQ(Rendered().size(), 1u);
    Frame(1);  // 8000 ms after the first
    EXPECT_EQ(Rendered().size(), 2u);
    EXPECT_EQ(audioSystem.lastHonorSoundTick, first + 8000);
}

TEST_F(AudioTest, StoppingThePlayersDropsAPendingHonorSound) {
    Frame(0, 127);
    ASSERT_TRUE(PlayVoice());
    ASSERT_TRUE(PlayClip(audioSystem, audioSession.honorPlayer, u"low.mp3", 10));
    ChangeHonor(1);
    // Stopping has to clear the pending direction as well as the players. Otherwise the chime
    // would still sound in a later frame, after whatever ended the playback.
    StopVoicePlayers(audioSession);
    EXPECT_TRUE(Idle(audioSession.voicePlayer));
    EXPECT_TRUE(Idle(audioSession.honorPlayer));
    EXPECT_EQ(audioSession.honorSoundDirection, 0);
    EXPECT_EQ(DirectShow().Count(AudioOp::Stop), 2u);
    ExpectNothingHeld();
    Frame(5000);
    // The two renders are the clips started above by hand.
    EXPECT_EQ(Rendered().size(), 2u);  // nothing more
}

TEST_F(AudioTest, NothingPlaysWhileAudioIsSwitchedOff) {
    // The game volume is still 127 from SetUp, so the switch alone is what keeps the clip from
    // playing. It also keeps the frame step quiet once the honor sound's 200 ms have passed.
    audioSystem.enabled = 0;
    EXPECT_FALSE(PlayVoice());
    ChangeHonor(1);
    Frame(500);
    EXPECT_TRUE(DirectShow().calls.empty());
    EXPECT_TRUE(sunk.empty());
}

// Decks.

std::vector<std::u16string> ListOf(VoiceClipCategory category) {
    // Copied into strings of their own, so lists can be compared and put into sets directly.
    const auto list = ListVoiceClips(category);
    return {list.begin(), list.end()};
}

// Draws count clips in a row with one seed. A count above the size of the list runs through
// several deals, as the refill count changes the order each time.
std::vector<std::string> Deal(ClipDecks& decks, VoiceClipCategory category, uint32_t seed, size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) out.push_back(WideToUtf8(PickVoiceClip(decks, category, seed)));
    return out;
}

TEST(VoiceClipDecks, EveryDealHoldsEachClipOnceAndNeverOpensWithTheLastOne) {
    // Numbers 0 to 25 are the categories; larger ones are covered by AnyOtherNumberDealsOkay.
    for (uint32_t number = 0; number <= 25; ++number) {
        const auto category = static_cast<VoiceClipCategory>(number);
        const std::vector<std::u16string> list = ListOf(category);
        // A multiset, because a plain set would hide a clip that was dealt twice.
        const std::multiset<std::u16string> whole(list.begin(), list.end());
        for (uint32_t seed = 0; seed < 60; ++seed) {
            SCOPED_TRACE(testing::Message() << "category " << number << ", seed " << seed);
            ClipDecks decks;
            std::u16string previous;
            for (uint32_t deal = 0; deal < 3; ++deal) {
                std::multiset<std::u16string> dealt;
                for (size_t i = 0; i < list.size(); ++i) {
                    const std::u16string clip = PickVoiceClip(decks, category, seed);
                    // The seam is where one deal ends and the next begins. The first deal has
                    // nothing before it, and a single-clip list cannot avoid repeating itself.
                    if (i == 0 && list.size() >= 2 && deal > 0) {
                        EXPECT_NE(clip, previous) << "repeated at the seam";
                    }
                    dealt.insert(clip);
                    previous = clip;
                }
                EXPECT_EQ(dealt, whole);
                // The count goes up when a pick finds the deck empty, not when the last clip is
                // taken, so after the first deal it is 1 and not 2.
                EXPECT_EQ(decks[number].reshuffles, deal + 1);
                EXPECT_EQ(decks[number].lastClip, previous);
            }
        }
    }
}

TEST(VoiceClipDecks, TheShuffleIsSeededByTheSeedAndTheRefillCount) {
    // Worked out by hand from the rule: from the end, h = lowbias32(refills + n + seed), the seed
    // becomes h, and clips n-1 and h mod n change places.
    ClipDecks decks;
    // Three deals of a three-clip list. The seed stays 7, so the differing orders come from the
    // refill count alone.
    EXPECT_EQ(Deal(decks, VoiceClipCategory::Okay, 7, 9),
              (std::vector<std::string>{"cjYeaaahhhh.wav", "cjYeahForSure.wav", "cjOkay.wav",   //
                                        "cjYeaaahhhh.wav", "cjOkay.wav", "cjYeahForSure.wav",   //
                                        "cjYeaaahhhh.wav", "cjYeahForSure.wav", "cjOkay.wav"}));
    ClipDecks greet;
    EXPECT_EQ(Deal(greet, VoiceClipCategory::GreetGuy, 0, 8),
              (std::vector<std::string>{"cjHeyYou!.wav", "cjHello.wav", "cjWhatsupPlayer.mp3", "cjAlrightHommie.wav",
                                        "cjHeyYou!.wav", "cjAlrightHommie.wav", "cjHello.wav",
                                        "cjWhatsupPlayer.mp3"}));
    // Seed 2: the second deal would open with cjYeahForSure.wav, the last of the first; its first
    // two clips change places.
    ClipDecks seam;
    // Before the exchange the second deal reads cjYeahForSure, cjYeaaahhhh, cjOkay. Only the first
    // two change places, so the third clip stays where the shuffle put it.
    EXPECT_EQ(Deal(seam, VoiceClipCategory::Okay, 2, 6),
              (std::vector<std::string>{"cjOkay.wav", "cjYeaaahhhh.wav", "cjYeahForSure.wav",  //
                                        "cjYeaaahhhh.wav", "cjYeahForSure.wav", "cjOkay.wav"}));
    // Each category keeps a deck of its own; the same seed and refill count give the same order.
    ClipDecks mixed;
    std::vector<std::string> okay;
    for (int i = 0; i < 9; ++i) {
        okay.push_back(WideToUtf8(PickVoiceClip(mixed, VoiceClipCategory::Okay, 7)));
        // Picks from another category with another seed fall between the Okay picks and must not
        // disturb their order.
        PickVoiceClip(mixed, VoiceClipCategory::Taunt, 99);
    }
    ClipDecks fresh;
    EXPECT_EQ(okay, Deal(fresh, VoiceClipCategory::Okay, 7, 9));
    // A deck comes into being with the first pick from its category, so there are two entries and
    // not one for every category.
    EXPECT_EQ(mixed.size(), 2u);
}

TEST(VoiceClipDecks, AOneClipCategoryDealsItEveryTime) {
    ClipDecks decks;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(PickVoiceClip(decks, VoiceClipCategory::AskWay, i * 31), u"cjsaysSanfierroLikeaQuestion.wav");
    // Category 14 is AskWay. With one clip the deck is empty after each pick, so five picks mean
    // five refills, and the rule about the seam has nothing to exchange.
    EXPECT_EQ(decks[14].reshuffles, 5u);
}

TEST(VoiceClipDecks, AnyOtherNumberDealsOkay) {
    for (uint32_t number : {26u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(number);
        const auto category = static_cast<VoiceClipCategory>(number);
        // This fallback list holds the single clip cjOkay.wav, unlike the Okay category itself,
        // which deals three.
        EXPECT_EQ(ListOf(category), std::vector<std::u16string>{u"cjOkay.wav"});
        ClipDecks decks;
        EXPECT_EQ(PickVoiceClip(decks, category, 5), u"cjOkay.wav");
        EXPECT_EQ(PickVoiceClip(decks, category, 5), u"cjOkay.wav");
        // The deck is kept under the number as given and not under that of Okay, so an unknown
        // number does not use up Okay's own deck.
        EXPECT_EQ(decks.count(number), 1u);
    }
}

TEST(VoiceClipTable, TheNamesAreTheShippedFilesNameForName) {
    std::set<std::u16string> table;
    // Runs one past the last category so the fallback list is included. Names that occur in
    // several lists merge in the set.
    for (uint32_t number = 0; number <= 26; ++number) {
        const auto list = ListOf(static_cast<VoiceClipCategory>(number));
        table.insert(list.begin(), list.end());
    }
    for (std::u16string_view named : {kEasterSongClip, kTurkishProvocationClip, kRussianProvocationClip,
                                      kSpanishProvocationClip, kHonorHighClip, kHonorLowClip})
        table.emplace(named);
    EXPECT_EQ(table.size(), 79u);  // 77 voice clips and the two chimes
    // The non-ASCII names are UTF-16 as written: "İ" is U+0130, "ü" U+00FC.
    EXPECT_EQ(kSpanishProvocationClip, kSpanish);
    EXPECT_EQ(kTurkishProvocationClip, std::u16string_view(u"cjNeettinG\u00FCl\u00FCm.wav"));

    // Reads the data folder of the source tree, so adding, removing or renaming a clip there has
    // to go together with a change to the table.
    std::set<std::u16string> folder;
    for (const auto& entry : fs::directory_iterator(fs::path(VELMARRA_SOURCE_DIR) / "data" / "audio"))
        folder.insert(entry.path().filename().u16string());
    folder.erase(u"README.txt");
    folder.erase(u"phone_ring.wav");  // shipped for modders, not played
    // Checked in both directions: a name without a file would end as a missing clip at play time,
    // and a file without a name would ship without being played.
    for (const auto& name : table) EXPECT_TRUE(folder.count(name)) << "not shipped: " << WideToUtf8(name);
    for (const auto& name : folder) EXPECT_TRUE(table.count(name)) << "not in the table: " << WideToUtf8(name);
}

// The plug-in's start-up and frame pass over the fake game.

class AudioWiringTest : public RuntimeTest {
public:
    // The base class builds the fake game first, and the data folder has to be in place before
    // ConfigureAudio reads it. The volume goes into the fake game's memory and not into
    // audioSystem, because copying it over is the frame pass's work.
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
        ConfigureAudio(audioSystem, plugin.dataFolder, &WriteLogLine);
        fs::create_directories(plugin.dataFolder / "audio");
        for (const char* name : {"cjOkay.wav", "high.mp3", "low.mp3"})
            WriteFileBytes(plugin.dataFolder / "audio" / name, "clip");
        fakegame::Mem<uint8_t>(fakegame::at::SfxVolume) = 100;
    }
    // Runs the plug-in's whole frame pass and not just UpdateAudio, so the conditions that stop
    // the players are evaluated too.
    void Frame(uint32_t afterMs = 16) {
        AdvanceTicks(afterMs);
        UpdateFrame();
    }
    // Public for the case functions of the last test, which are handed nothing but an
    // AudioWiringTest.
    platform::Substitutes& Subs() { return *subs; }
    // A voice clip and an honor chime playing, and an honor sound pending.
    void StartBothPlayers() {
        // One frame has to run first: until it has copied the game's volume, hostVolume is 0 and
        // both clips would be refused.
        Frame();
        ASSERT_EQ(audioSystem.hostVolume, 100u);
        ASSERT_TRUE(PlayClip(audioSystem, audioSession.voicePlayer, u"cjOkay.wav", audioSystem.VoicePercent));
        ASSERT_TRUE(PlayClip(audioSystem, audioSession.honorPlayer, u"high.mp3", audioSystem.HonorPercent));
        ChangeHonor(-1);
        ASSERT_EQ(audioSession.honorSoundDirection, -1);
    }
    void ExpectBothStopped() {
        EXPECT_EQ(audioSession.voicePlayer.graph, nullptr);
        EXPECT_EQ(audioSession.honorPlayer.graph, nullptr);
        EXPECT_EQ(audioSession.honorSoundDirection, 0);
        EXPECT_EQ(subs->audio.Count(AudioOp::Stop), 2u);
        EXPECT_TRUE(subs->audio.live.empty());
        EXPECT_TRUE(subs->audio.misuses.empty());
    }
};

TEST_F(AudioWiringTest, StartUpConfiguresTheAudioObject) {
    // Undoes the configuration made by SetUp, so that the values checked below can only come from
    // StartPlugin.
    ResetPluginState();
    subs->modules.paths[plugin.pluginModule] = pluginFile.u16string();
    ShipLanguages();
    WriteSettings("[Audio]\r\nVoicePercent=60\r\nHonorPercent=20\r\n");
    StartPlugin();
    EXPECT_EQ(audioSystem.audioFolder, folder.path / "Velmarra" / "audio");
    EXPECT_EQ(audioSystem.logSink, &WriteLogLine);
    EXPECT_EQ(audioSystem.VoicePercent, 60u);
    EXPECT_EQ(audioSystem.HonorPercent, 20u);
    EXPECT_EQ(CountLog("AUDIO ready; voice=60 honor=20"), 1u);
    EXPECT_TRUE(subs->audio.calls.empty());  // no COM at start-up
}

TEST_F(AudioWiringTest, TheFramePassCopiesTheGameVolumeReleasesEndedClipsAndPlaysTheHonorSound) {
    // SetUp wrote 100 into the fake game, but no frame has run, so the module still has 0.
    EXPECT_EQ(audioSystem.hostVolume, 0u);  // nothing plays before the first frame
    Frame();
    EXPECT_EQ(audioSystem.hostVolume, 100u);
    ASSERT_TRUE(PlayClip(audioSystem, audioSession.voicePlayer, u"cjOkay.wav", 45));
    ChangeHonor(2);
    // The byte can hold more than the scale allows; the pass lowers 255 to 127, which at 45 %
    // gives -693.
    fakegame::Mem<uint8_t>(fakegame::at::SfxVolume) = 255;
    Frame();
    EXPECT_EQ(audioSystem.hostVolume, 127u);
    EXPECT_EQ(subs->audio.volumes.at(audioSession.voicePlayer.audio), -693);
    Frame(1500);
    EXPECT_EQ(audioSession.voicePlayer.graph, nullptr);
    // With the voice clip started at tick T, the chime is due at T + 1700. The frames of 16, 1500
    // and 200 ms bring the clock to T + 1716.
    Frame(200);
    ASSERT_NE(audioSession.honorPlayer.graph, nullptr);
    EXPECT_EQ(subs->audio.CallsOf(AudioOp::RenderFile).back().file.filename(), "high.mp3");
    // A missing chime goes to the plug-in's log, once.
    fs::remove(plugin.dataFolder / "audio" / "low.mp3");
    // The waits of 8000 and 8200 ms put both losses beyond the 8 s rule. The single log line is
    // then due to the missing name being remembered, not to the second sound being dropped.
    Frame(8000);
    ChangeHonor(-1);
    Frame(200);
    Frame(8200);
    ChangeHonor(-1);
    Frame(200);
    EXPECT_EQ(CountLog("AUDIO missing: low.mp3"), 1u);
}

TEST_F(AudioWiringTest, EveryPlaceThatStopsThePlayersReleasesBoth) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and get the fixture as an
        // argument. Most set one condition and run a frame; the failed pass and the reset stop the
        // players without one.
        void (*stop)(AudioWiringTest&);
    };
    const Case cases[] = {
        {"pause", [](AudioWiringTest& t) { fakegame::SetPaused(true, false); t.Frame(); }},
        {"menu", [](AudioWiringTest& t) { fakegame::Mem<uint8_t>(fakegame::at::MenuActive) = 1; t.Frame(); }},
        {"background", [](AudioWiringTest& t) { t.Subs().input.foreground = false; t.Frame(); }},
        {"dead player",
         [](AudioWiringTest& t) {
             // Health 0 in the fake game's player slot is what the frame pass sees as a dead
             // player.
             PedHealth(reinterpret_cast<HostPed*>(fakegame::PedAddress(fakegame::kPlayerSlot))) = 0.0f;
             t.Frame();
         }},
        {"story", [](AudioWiringTest& t) { fakegame::Mem<uint8_t>(fakegame::at::StoryFlag) = 1; t.Frame(); }},
        {"game conversation", [](AudioWiringTest& t) { fakegame::Mem<int32_t>(fakegame::at::TalkActive) = 1; t.Frame(); }},
        {"failed pass", [](AudioWiringTest&) { RunGuardedPass([] { throw std::runtime_error("x"); }, &OnFramePassFailure); }},
        {"reset", [](AudioWiringTest&) { ResetSession(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game, substitutes and plug-in for each place
        StartBothPlayers();
        c.stop(*this);
        ExpectBothStopped();
        // Nothing is heard afterwards either: the pending sound, due by now, was dropped.
        fakegame::Reset();
        plugin.pluginDisabled = 0;
        subs->input.foreground = true;
        // The pending sound was due 200 ms after the 1500 ms voice clip, so 2500 ms take the clock
        // well past it.
        Frame(2500);
        // The two graphs are those from StartBothPlayers; a third would be the chime that should
        // have been dropped.
        EXPECT_EQ(subs->audio.Count(AudioOp::CreateFilterGraph), 2u);
        for (const std::string& fault : fakegame::Game().faults) ADD_FAILURE() << "fake game fault: " << fault;
    }
}

}  // namespace
