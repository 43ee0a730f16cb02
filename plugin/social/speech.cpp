/*
 * Keeps one subtitle with its end tick for the street panel to read, and hands voice clips from
 * their decks to the audio player.
 */
#include "plugin/social/speech.h"

#include "plugin/core/ticks.h"
#include "plugin/population/family.h"

SpeechSession speechSession;

void SaySpeechLine(const PersonRecord& person, const std::string& line) {
    SpeechLine& s = speechSession.speechLine;
    s.speaker = DisplayName(person);
    s.line = line;
    s.endTick = DeadlineAfter(NowTick(), kSpeechLineMs);
}

void EndSpeechLine() { speechSession.speechLine.endTick = 0; }

bool IsSpeechLineShown(uint32_t now) { return !IsDeadlinePassed(now, speechSession.speechLine.endTick); }

std::u16string DealVoiceClip(VoiceClipCategory category, uint32_t seed) {
    return PickVoiceClip(audioSystem.clipDecks, category, seed);
}

void PlayVoiceClip(std::u16string_view clip) {
    // An existing graph means the player is busy; the new clip is then dropped, not queued.
    if (audioSession.voicePlayer.graph != nullptr) return;
    PlayClip(audioSystem, audioSession.voicePlayer, clip, audioSystem.VoicePercent);
}
