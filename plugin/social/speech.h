// Speech: the subtitle slot for the last line a person said, and CJ's voice clips. A newer line
// replaces the older one at once; the street panel shows the line for 5.5 s at the bottom of the
// screen, translated when drawn. Every scene that lets a person speak goes through SaySpeechLine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/media/audio.h"
#include "plugin/population/world.h"

inline constexpr uint32_t kSpeechLineMs = 5500;

struct SpeechLine {
    std::string speaker;   // DisplayName of the speaker when the line was said: the name, or "Yabanci"
    std::string line;      // a catalog key, a source sentence or an already translated text
    uint32_t endTick = 0;  // shown while the tick is before it; 0 = no line
};

// The running game's subtitle: the session reset starts it anew.
struct SpeechSession {
    SpeechLine speechLine;
};
extern SpeechSession speechSession;

// The person says the line: its speaker is taken now, so a person who has just told its name is
// already shown by it.
void SaySpeechLine(const PersonRecord& person, const std::string& line);
// No line is shown any more; the texts stay.
void EndSpeechLine();
// A line is showing at tick now.
bool IsSpeechLineShown(uint32_t now);

// Deals the next clip of the category from its deck.
std::u16string DealVoiceClip(VoiceClipCategory category, uint32_t seed);
// Plays the clip on the voice player at the voice volume, only while the player is idle: a line
// never cuts off the one before it. The deck that dealt the clip has advanced either way.
void PlayVoiceClip(std::u16string_view clip);
