// The sounds the plug-in plays through DirectShow: CJ's voice clips, dealt per category from a
// shuffled deck so that a line does not come again before the others of its kind, and the two honor
// chimes that follow a change of the player's honor. Each sound plays on a player of its own, at a
// percentage of the game's sound-effects volume. Everything runs on the game thread; DirectShow plays
// on threads of its own and the plug-in only polls the end tick of a clip, never waits for one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One DirectShow clip player; all fields zero while idle. The player is busy while graph is set.
struct VoicePlayer {
    void* graph = nullptr;    // IGraphBuilder
    void* control = nullptr;  // IMediaControl
    void* audio = nullptr;    // IBasicAudio
    uint32_t endTick = 0;     // tick at which the clip counts as finished
    uint32_t percent = 0;     // the volume percentage the clip was started with
};

// The shuffled deck of one category of voice clips.
struct ClipDeck {
    std::vector<std::u16string> clips;  // in dealing order
    uint32_t next = 0;                  // index of the next clip to deal
    std::u16string lastClip;            // the clip dealt last
    uint32_t reshuffles = 0;            // how often the deck was refilled
};
// Category number -> deck; a deck is created empty the first time its category is asked for.
using ClipDecks = std::map<uint32_t, ClipDeck>;

enum class VoiceClipCategory : uint32_t {
    GreetGuy = 0,
    GreetFriend = 1,
    Flirt = 2,
    Taunt = 3,
    TauntPolice = 4,
    ByeGuy = 5,
    Okay = 6,
    Puzzled = 7,
    Surprised = 8,
    Laugh = 9,
    Resigned = 10,
    Agree = 11,
    Brotherly = 12,
    Helpful = 13,
    AskWay = 14,
    Calm = 15,
    Fearful = 16,
    Relieved = 17,
    WhatsUp = 18,
    RobDemand = 19,
    Annoyed = 20,
    Fight = 21,
    Dismay = 22,
    GreetLady = 23,
    ByeLady = 24,
    RideOffer = 25,
};

// The clips the conversation action plays by name, and the two honor chimes.
inline constexpr std::u16string_view kEasterSongClip = u"cjEasterSong.wav";
inline constexpr std::u16string_view kTurkishProvocationClip = u"cjNeettinGülüm.wav";
inline constexpr std::u16string_view kRussianProvocationClip = u"cjOyBlyat.wav";
inline constexpr std::u16string_view kSpanishProvocationClip = u"cjİspanyolcaKüfür.wav";
inline constexpr std::u16string_view kHonorHighClip = u"high.mp3";
inline constexpr std::u16string_view kHonorLowClip = u"low.mp3";

// Takes one UTF-8 message; start-up binds it to the plug-in's log.
using AudioLogSink = void (*)(const std::string& message);

// The process-wide audio object: its settings, the game's volume as last copied, the honor sounds'
// spacing, the clips already reported missing and the decks. Building it touches no file and no
// COM; nothing of it is released at process exit.
struct AudioSystem {
    std::filesystem::path audioFolder;  // data folder / "audio"
    AudioLogSink logSink = nullptr;     // no line is written while it is unbound
    uint32_t VoicePercent = 0;          // 0..100
    uint32_t HonorPercent = 0;          // 0..100
    uint32_t hostVolume = 0;            // the game's effects volume (0..127); nothing plays while it is 0
    uint32_t lastHonorSoundTick = 0;    // 0 = none yet
    std::set<std::u16string> reportedMissingClips;
    uint8_t enabled = 1;
    uint8_t comInitialised = 0;
    ClipDecks clipDecks;
};
extern AudioSystem audioSystem;

// What the running game holds: the two players and a pending honor sound. The session reset
// releases the players first.
struct AudioSession {
    VoicePlayer voicePlayer;
    VoicePlayer honorPlayer;
    uint32_t honorSoundDueTick = 0;
    int32_t honorSoundDirection = 0;  // 1 high, -1 low, 0 nothing pending
};
extern AudioSession audioSession;

// Start-up: the audio folder and the log sink, then [Audio] Enabled, VoicePercent and HonorPercent
// from dataFolder / "settings.ini", and one log line with the two percentages.
void ConfigureAudio(AudioSystem& audio, const std::filesystem::path& dataFolder, AudioLogSink logSink);

// Starts the clip file of the audio folder on the player, ending the player's previous clip; true
// when it plays. Refused without a call (the player untouched) while audio is disabled, the percent
// or the game's volume is 0, COM cannot be initialised, or the file is missing (logged once per
// name). Every other failure is logged and leaves the player idle. Voice lines start a clip only
// while the voice player is idle, so no line is cut off by the next.
bool PlayClip(AudioSystem& audio, VoicePlayer& player, std::u16string_view clipFileName, uint32_t percent);

// Sets the player's volume from the game's volume and the player's percent:
// trunc(2000 * log10(hostVolume * percent / 12700)) hundredths of a decibel, -10000 for silence.
// False when the player has no volume control or the volume is refused.
bool ApplyPlayerVolume(const AudioSystem& audio, VoicePlayer& player);
// Stops the clip and frees the player.
void ReleaseVoicePlayer(VoicePlayer& player);
// Frees both players and drops a pending honor sound.
void StopVoicePlayers(AudioSession& session);

// The audio step of every frame pass that gets that far: the game's volume copied and applied to
// the busy players (a player that cannot take it is freed), players whose clip has ended freed, and
// a due honor sound played, unless one started less than 8 s ago (then it is dropped, not delayed).
void UpdateAudio(AudioSystem& audio, AudioSession& session, uint32_t hostSfxVolume);

// An honor change cues the high (direction > 0) or low chime 200 ms after the voice clip that
// plays now, or 200 ms from now; a newer cue replaces an older one.
void CueHonorSound(AudioSession& session, int32_t direction, uint32_t now);

// The clips of a category in list order (the order before shuffling); any number outside the
// categories has cjOkay.wav alone.
std::span<const std::u16string_view> ListVoiceClips(VoiceClipCategory category);
// Deals the next clip of the category. An empty or used-up deck is refilled from the list and
// shuffled with the seed and the refill count; the first clip of a new deal is never the last of
// the previous one when there are two or more.
std::u16string PickVoiceClip(ClipDecks& decks, VoiceClipCategory category, uint32_t seed);
