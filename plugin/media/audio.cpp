#include "plugin/media/audio.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "plugin/core/settings.h"
#include "plugin/core/text.h"
#include "plugin/core/ticks.h"
#include "plugin/platform/audio.h"
#include "plugin/platform/platform.h"

AudioSystem audioSystem;
AudioSession audioSession;

namespace {

constexpr uint32_t kFullHostVolume = 127;
constexpr double kFullScale = 12700.0;  // full game volume (127) times 100 %
constexpr int32_t kSilent = -10000;     // hundredths of a decibel
constexpr int64_t kMinClipMs = 100;
constexpr int64_t kMaxClipMs = 30000;
constexpr uint32_t kHonorSoundGapMs = 8000;
constexpr uint32_t kHonorSoundDelayMs = 200;

bool Failed(int32_t hr) { return hr < 0; }

void Log(const AudioSystem& audio, const std::string& message) {
    if (audio.logSink != nullptr) audio.logSink(message);
}

// A test that cannot throw: this runs inside the frame pass, where an exception would switch the
// plug-in off. A file whose existence cannot be told is treated as missing.
bool ClipExists(const std::filesystem::path& file) {
    std::error_code error;
    const bool exists = platform::Sys().files->Exists(file, error);
    return exists && !error;
}

// The frame pass asks this of every busy player each frame; it must stay right across the tick wrap.
bool HasEnded(const VoicePlayer& player, uint32_t now) { return now - player.endTick < 0x80000000u; }

}  // namespace

void ConfigureAudio(AudioSystem& audio, const std::filesystem::path& dataFolder, AudioLogSink logSink) {
    audio.audioFolder = dataFolder / "audio";
    audio.logSink = logSink;
    const AudioSettings settings = ReadAudioSettings(dataFolder / "settings.ini");
    audio.enabled = settings.enabled ? 1 : 0;
    audio.VoicePercent = settings.voicePercent;
    audio.HonorPercent = settings.honorPercent;
    Log(audio, "AUDIO ready; voice=" + std::to_string(audio.VoicePercent) +
                   " honor=" + std::to_string(audio.HonorPercent));
}

bool PlayClip(AudioSystem& audio, VoicePlayer& player, std::u16string_view clipFileName, uint32_t percent) {
    if (!audio.enabled || percent == 0 || audio.hostVolume == 0) return false;
    platform::Audio& directShow = *platform::Sys().audio;

    // The game thread becomes a single-threaded apartment at its first clip, and stays one. A thread
    // that is already a multi-threaded apartment can create the graph all the same.
    if (!audio.comInitialised) {
        const int32_t hr = directShow.InitializeCom();
        if (Failed(hr) && hr != platform::Audio::kChangedMode) return false;
        audio.comInitialised = 1;
    }

    const std::filesystem::path file = audio.audioFolder / clipFileName;
    if (!ClipExists(file)) {
        if (audio.logSink != nullptr && audio.reportedMissingClips.emplace(clipFileName).second)
            Log(audio, "AUDIO missing: " + WideToUtf8(clipFileName));
        return false;
    }

    ReleaseVoicePlayer(player);
    int32_t hr = directShow.CreateFilterGraph(player.graph);
    if (!Failed(hr)) hr = directShow.RenderFile(player.graph, file);
    if (!Failed(hr)) hr = directShow.QueryMediaControl(player.graph, player.control);
    if (!Failed(hr)) hr = directShow.QueryBasicAudio(player.graph, player.audio);
    if (Failed(hr)) {
        Log(audio, "AUDIO open failed: " + WideToUtf8(clipFileName) + " HRESULT=" + std::to_string(hr));
        ReleaseVoicePlayer(player);
        return false;
    }

    // A clip whose length cannot be read counts as long as the longest, so that the frame pass does
    // not take it for finished while it still plays.
    int64_t duration = 0;
    int64_t ms = kMaxClipMs;
    if (directShow.ReadDuration(player.graph, duration)) ms = std::clamp(duration / 10000, kMinClipMs, kMaxClipMs);

    player.percent = percent;
    if (!ApplyPlayerVolume(audio, player)) {
        Log(audio, "AUDIO volume control unavailable; playback refused.");
        ReleaseVoicePlayer(player);
        return false;
    }
    if (Failed(directShow.Run(player.control))) {
        Log(audio, "AUDIO playback failed: " + WideToUtf8(clipFileName));
        ReleaseVoicePlayer(player);
        return false;
    }
    player.endTick = NowTick() + static_cast<uint32_t>(ms);
    return true;
}

bool ApplyPlayerVolume(const AudioSystem& audio, VoicePlayer& player) {
    if (player.audio == nullptr) return false;
    const double share = static_cast<double>(audio.hostVolume) * static_cast<double>(player.percent) / kFullScale;
    double volume = kSilent;
    if (share > 0.0) volume = std::clamp(std::trunc(2000.0 * std::log10(share)), double{kSilent}, 0.0);
    return !Failed(platform::Sys().audio->PutVolume(player.audio, static_cast<int32_t>(volume)));
}

void ReleaseVoicePlayer(VoicePlayer& player) {
    platform::Audio* const directShow = platform::Sys().audio;
    if (player.control != nullptr) {
        directShow->Stop(player.control);
        directShow->Release(player.control);
    }
    if (player.audio != nullptr) directShow->Release(player.audio);
    if (player.graph != nullptr) directShow->Release(player.graph);
    player = VoicePlayer{};
}

void StopVoicePlayers(AudioSession& session) {
    ReleaseVoicePlayer(session.voicePlayer);
    ReleaseVoicePlayer(session.honorPlayer);
    session.honorSoundDirection = 0;
}

void UpdateAudio(AudioSystem& audio, AudioSession& session, uint32_t hostSfxVolume) {
    VoicePlayer* const players[] = {&session.voicePlayer, &session.honorPlayer};
    const uint32_t volume = std::min(hostSfxVolume, kFullHostVolume);
    if (volume != audio.hostVolume) {
        audio.hostVolume = volume;
        for (VoicePlayer* player : players)
            if (player->graph != nullptr && !ApplyPlayerVolume(audio, *player)) ReleaseVoicePlayer(*player);
    }

    const uint32_t now = NowTick();
    for (VoicePlayer* player : players)
        if (player->graph != nullptr && HasEnded(*player, now)) ReleaseVoicePlayer(*player);

    if (session.honorSoundDirection == 0 || !IsDeadlinePassed(now, session.honorSoundDueTick)) return;
    const int32_t direction = session.honorSoundDirection;
    session.honorSoundDirection = 0;
    // A second change soon after the first is not heard again: its sound is dropped, not delayed.
    if (audio.lastHonorSoundTick != 0 && now - audio.lastHonorSoundTick < kHonorSoundGapMs) return;
    if (PlayClip(audio, session.honorPlayer, direction > 0 ? kHonorHighClip : kHonorLowClip, audio.HonorPercent))
        audio.lastHonorSoundTick = now;
}

void CueHonorSound(AudioSession& session, int32_t direction, uint32_t now) {
    session.honorSoundDirection = direction > 0 ? 1 : -1;
    const VoicePlayer& voice = session.voicePlayer;
    session.honorSoundDueTick = (voice.graph != nullptr ? voice.endTick : now) + kHonorSoundDelayMs;
}
