// The plug-in's clip players over the real DirectShow under Wine. With ALSA's null device as the
// default device every shipped clip must open, tell a length that fits the file, take the volume and
// run; without a device the failure must be logged and refused. tests/cmake/audio.cmake runs the
// AudioDevice and AudioTable suites with the null device and NoAudioDevice without one.
#include <gtest/gtest.h>

#include <windows.h>

#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugin/core/text.h"
#include "plugin/media/audio.h"
#include "plugin/platform/audio.h"
#include "plugin/platform/platform.h"
#include "plugin/platform/win32/win32.h"
#include "tests/support/plugin_state.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(VELMARRA_SOURCE_DIR) / "data";

std::vector<std::string> lines;
void Sink(const std::string& message) { lines.push_back(message); }

// Every clip the plug-in plays: the decks, the clips played by name and the two chimes.
std::vector<std::u16string> TableClips() {
    std::set<std::u16string> clips;
    for (uint32_t number = 0; number <= 25; ++number)
        for (std::u16string_view clip : ListVoiceClips(static_cast<VoiceClipCategory>(number))) clips.emplace(clip);
    for (std::u16string_view clip : {kEasterSongClip, kTurkishProvocationClip, kRussianProvocationClip,
                                     kSpanishProvocationClip, kHonorHighClip, kHonorLowClip})
        clips.emplace(clip);
    return {clips.begin(), clips.end()};
}

bool EndsWith(const std::u16string& s, std::u16string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The length of a PCM WAV file from its header: data bytes over bytes per second; 0 when unknown.
double WavSeconds(const fs::path& file) {
    const std::string b = ReadFileBytes(file);
    uint32_t byteRate = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = Le32(b, at + 4);
        if (id == "fmt " && at + 20 <= b.size()) byteRate = Le32(b, at + 16);
        if (id == "data" && byteRate != 0) return double(size) / byteRate;
        at += 8 + size + (size & 1);
    }
    return 0;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

long VolumeOf(const VoicePlayer& player) {
    long volume = 1;
    EXPECT_GE(static_cast<IBasicAudio*>(player.audio)->get_Volume(&volume), 0);
    return volume;
}

OAFilterState StateOf(const VoicePlayer& player) {
    OAFilterState state = -1;
    static_cast<IMediaControl*>(player.control)->GetState(2000, &state);
    return state;
}

class RealAudio : public testing::Test {
protected:
    void SetUp() override {
        platform::UseWin32();
        ResetPluginState();
        lines.clear();
        ConfigureAudio(audioSystem, kData, &Sink);
        ASSERT_EQ(lines, std::vector<std::string>{"AUDIO ready; voice=45 honor=10"});  // the shipped settings
        lines.clear();
        audioSystem.hostVolume = 127;
    }
    void TearDown() override {
        StopVoicePlayers(audioSession);
        ResetPluginState();
    }
};

class AudioDevice : public RealAudio {};
class NoAudioDevice : public RealAudio {};

TEST_F(AudioDevice, EveryShippedClipOpensTellsItsLengthTakesTheVolumeAndRuns) {
    const std::vector<std::u16string> clips = TableClips();
    ASSERT_EQ(clips.size(), 79u);
    std::vector<double> openMs, releaseMs, wavMs, mp3Ms;
    for (const std::u16string& clip : clips) {
        const std::string name = WideToUtf8(clip);
        SCOPED_TRACE(name);
        VoicePlayer& player = audioSession.voicePlayer;
        LARGE_INTEGER before, after;
        // The previous clip is let go first, so that the time below is the opening alone.
        QueryPerformanceCounter(&before);
        ReleaseVoicePlayer(player);
        QueryPerformanceCounter(&after);
        if (openMs.size() > 0) releaseMs.push_back(Milliseconds(before, after));
        const uint32_t tickBefore = GetTickCount();
        QueryPerformanceCounter(&before);
        const bool played = PlayClip(audioSystem, player, clip, 45);
        QueryPerformanceCounter(&after);
        const uint32_t tickAfter = GetTickCount();
        openMs.push_back(Milliseconds(before, after));
        (EndsWith(clip, u".wav") ? wavMs : mp3Ms).push_back(openMs.back());
        EXPECT_TRUE(played);
        EXPECT_EQ(lines, std::vector<std::string>{});
        lines.clear();
        if (!played) continue;

        // The length DirectShow tells, against the file's own.
        int64_t duration = 0;
        ASSERT_TRUE(platform::Sys().audio->ReadDuration(player.graph, duration));
        const double seconds = double(duration) / 1e7;
        if (EndsWith(clip, u".wav")) {
            EXPECT_NEAR(seconds, WavSeconds(kData / "audio" / fs::path(clip)), 0.02);
        } else {
            const double longest = clip == kHonorHighClip || clip == kHonorLowClip ? 2.0 : 4.0;
            EXPECT_TRUE(seconds >= 0.3 && seconds <= longest) << seconds << " s";
        }
        // The end tick is that length from the start.
        const uint32_t ms = static_cast<uint32_t>(std::clamp<int64_t>(duration / 10000, 100, 30000));
        EXPECT_GE(player.endTick - tickBefore, ms);
        EXPECT_LE(player.endTick - tickAfter, ms);

        EXPECT_EQ(VolumeOf(player), -693);  // the game at full volume, 45 %
        EXPECT_EQ(StateOf(player), State_Running);
        EXPECT_EQ(player.percent, 45u);
    }
    // The last clip still plays: a change of the game's volume reaches it at once.
    UpdateAudio(audioSystem, audioSession, 64);
    ASSERT_NE(audioSession.voicePlayer.graph, nullptr);
    EXPECT_EQ(VolumeOf(audioSession.voicePlayer), -1288);
    StopVoicePlayers(audioSession);
    EXPECT_EQ(audioSession.voicePlayer.graph, nullptr);

    // A figure for the record, not a check: PlayClip builds its graph on the game thread.
    std::vector<double> sorted = openMs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("clip opening (graph built, file rendered, volume set, run): first %.1f ms, median %.1f ms, "
                "fastest %.1f ms, slowest %.1f ms over %zu clips\n",
                openMs.front(), sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
    std::sort(wavMs.begin(), wavMs.end());
    std::sort(mp3Ms.begin(), mp3Ms.end());
    std::printf("median opening: WAV %.1f ms (%zu clips), MP3 %.1f ms (%zu clips)\n", wavMs[wavMs.size() / 2],
                wavMs.size(), mp3Ms[mp3Ms.size() / 2], mp3Ms.size());
    std::sort(releaseMs.begin(), releaseMs.end());
    std::printf("stopping and releasing a running clip: median %.1f ms, slowest %.1f ms\n",
                releaseMs[releaseMs.size() / 2], releaseMs.back());
}

TEST_F(AudioDevice, TheHonorSoundOfAChangePlaysOnTheHonorPlayer) {
    audioSystem.HonorPercent = 50;
    CueHonorSound(audioSession, -1, GetTickCount());
    Sleep(250);
    UpdateAudio(audioSystem, audioSession, 127);
    ASSERT_NE(audioSession.honorPlayer.graph, nullptr);
    EXPECT_EQ(audioSession.honorPlayer.percent, 50u);
    EXPECT_EQ(VolumeOf(audioSession.honorPlayer), -602);
    EXPECT_EQ(StateOf(audioSession.honorPlayer), State_Running);
    EXPECT_NE(audioSystem.lastHonorSoundTick, 0u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(NoAudioDevice, OpeningFailsIsLoggedAndRefused) {
    for (std::u16string_view clip : {std::u16string_view(u"cjOkay.wav"), kHonorHighClip, kSpanishProvocationClip}) {
        const std::string name = WideToUtf8(clip);
        SCOPED_TRACE(name);
        lines.clear();
        EXPECT_FALSE(PlayClip(audioSystem, audioSession.voicePlayer, clip, 45));
        ASSERT_EQ(lines.size(), 1u);
        const std::string prefix = "AUDIO open failed: " + name + " HRESULT=-";
        EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix) << lines[0];
        const VoicePlayer& player = audioSession.voicePlayer;
        EXPECT_EQ(player.graph, nullptr);
        EXPECT_EQ(player.control, nullptr);
        EXPECT_EQ(player.audio, nullptr);
        EXPECT_EQ(player.endTick, 0u);
    }
}

TEST(AudioTable, MatchesTheShippedAudioFolderNameForName) {
    const std::vector<std::u16string> clips = TableClips();
    const std::set<std::u16string> table(clips.begin(), clips.end());
    std::set<std::u16string> folder;
    for (const auto& entry : fs::directory_iterator(kData / "audio")) folder.insert(entry.path().filename().u16string());
    folder.erase(u"README.txt");
    folder.erase(u"phone_ring.wav");  // shipped for modders, not played
    for (const auto& name : table) EXPECT_TRUE(folder.count(name)) << "not shipped: " << WideToUtf8(name);
    for (const auto& name : folder) EXPECT_TRUE(table.count(name)) << "not in the table: " << WideToUtf8(name);
}

}  // namespace
