// Checks the data files the installer ships: the voice clips and sounds under data/audio, the icons under
// data/assets and the menu pictures under data/backgrounds. The clip names are written out here, category
// by category as the audio module deals them, so that a clip renamed on either side shows up as missing, and
// compared with the audio module's own table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plugin/core/text.h"
#include "plugin/media/audio.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The data is read from the source tree named by the build, so the tests don't depend on the
// working directory.
const fs::path kData = fs::path(VELMARRA_SOURCE_DIR) / "data";

// The decks, in category order 0 to 25, then the clips the conversation action plays by name.
const std::vector<std::vector<std::string>> kDecks = {
    {"cjHello.wav", "cjAlrightHommie.wav", "cjWhatsupPlayer.mp3", "cjHeyYou!.wav"},
    {"cjAlrightHommie.wav", "cjHello.wav", "cjYeaaahhhh.wav", "cjWhatsupPlayer.mp3", "cjYoHandsomeBro.wav"},
    {"cjHeyBabyYouWantCompany.wav", "cjHeyBeatiful.mp3", "cjHeyBaby,OfCourseImGonnaComeWithYou.wav"},
    {"cjSuchASSSSS(ragebaiting).wav", "cjManImDisappointingYouIToughtYouWasaGangsta.wav",
     "cjAaahhNotYourShitAgain.wav", "cjLaughandsaysWhatever.wav", "cjOhSoYouThinkIamAPunkDoYou.mp3",
     "cjIBlameYouFoThisShit.mp3", "cjYouHaventFunYetFool.mp3", "cjEatMyAssBitch!.wav", "cjGetLost,Bitch!.wav",
     "cjNo,GetAwayFromMeBitch!.wav", "cjYouAreUselessDog.wav", "cjGimmeSomeSpaceWillYou.wav",
     "cjYoStayAwayDog.wav"},
    {"cjAyPigsAintSupoossedToFly.wav", "cjSuchASSSSS(ragebaiting).wav"},
    {"cjOkayLaterThen.wav", "cjImmaSeeYouLater.wav", "cjISeeYouLaterHommie.wav", "cjYeahForSureIseeYouAround.wav",
     "cjYeahhYouTooHommie.wav", "cjAyPeaceMan.wav", "cjSeeYouAroundBlud.wav", "cjSeeYouAroundHommie.wav",
     "cjSeeYouLaterDog.wav", "cjHey,TakeCareMan.wav"},
    {"cjOkay.wav", "cjYeahForSure.wav", "cjYeaaahhhh.wav"},
    {"cjYeahWhat(questionlike).wav", "cjWhatareyoutalkingabout.wav", "cjIdontknowthatswhyimaskingyou.wav"},
    {"cjFORREAL(surprised).wav", "cjDamnWhatisThat.wav", "cjOhman.wav", "cjThisIsInsanity.mp3"},
    {"cjLaughs.wav", "cjFORREAL(surprised).wav", "cjLaughShorts.wav"},
    {"cjWasisalwayslikethis.wav", "cjOhman.wav"},
    {"cjThatwhatIwasdoing.wav", "cjYeahForSure.wav"},
    {"cjComeonManWeBrothersYouAndMe.wav", "cjYouCanAskmeAnything.wav"},
    {"cjYouCanAskmeAnything.wav", "cjYeahForSure.wav"},
    {"cjsaysSanfierroLikeaQuestion.wav"},
    {"cjYouAretheBoss.wav", "cjOkay.wav", "cjYeahForSure.wav"},
    {"cjYeahh(fearful).wav", "cjYouAretheBoss.wav", "cjImScared.mp3"},
    {"cjFinally.wav", "cjWeClean.wav", "cjYeaaahhhh.wav"},
    {"cjWhatstheproblem.wav", "cjYeahWhat(questionlike).wav", "cjYouCanAskmeAnything.wav"},
    {"cjYeahWhoNegativeNowBitch.wav", "cjLaughandsaysWhatever.wav", "cjYesIamAManiacWithaGun.mp3",
     "cjNowWhoTheBitch,Bitch.mp3", "cjGimmeYourWallet.wav", "cjGiveMeTheMoney,Baby.wav", "cjGiveMeYourMoney,Now!.wav"},
    {"cjAaahhNotYourShitAgain.wav", "cjOhman.wav", "cjLaughandsaysWhatever.wav"},
    {"cjAyThisAintNothingPersonal.mp3", "cjComeonAssholeThenFight.mp3", "cjYouHaventFunYetFool.mp3",
     "cjImGonnaSendYouToYourGod.wav"},
    {"cjOhhhNo.mp3", "cjThisIsInsanity.mp3", "cjHellNoooooo.wav"},
    {"cjHeyMadam.wav", "cjWassupLady.wav"},
    {"cjISeeYouAroundLady.wav", "cjYoSeeYouSoonLady.wav", "cjImmaSeeYouLater.wav"},
    {"cjComeinMyRide.wav", "cjHeyHopOnMyWheels.wav", "cjGonnaRideForYou.wav"},
};
// The rare greeting and the Turkish, Russian and Spanish provocations, in UTF-8.
const std::vector<std::string> kNamedClips = {
    "cjEasterSong.wav", "cjNeettinG\xC3\xBCl\xC3\xBCm.wav", "cjOyBlyat.wav", "cj\xC4\xB0spanyolcaK\xC3\xBC" "f\xC3\xBCr.wav"};
// Positions matter: the first two entries are compared by index with the audio module's honor
// sound constants.
const std::vector<std::string> kOtherSounds = {"high.mp3", "low.mp3", "phone_ring.wav"};

// The set merges clips that several decks share, so cjOkay.wav, dealt by categories 6 and 15,
// counts once. The totals below rely on this.
std::set<std::string> VoiceClips() {
    std::set<std::string> clips(kNamedClips.begin(), kNamedClips.end());
    for (const auto& deck : kDecks) clips.insert(deck.begin(), deck.end());
    return clips;
}

// The length test comes first because the subtraction would wrap for a string shorter than the
// tail.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Lists one level only. A subfolder fails the regular-file check but is still returned, so the
// caller also reports it as an unexpected name.
std::set<std::string> FolderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Compares a folder's listing with the expected names and lists each difference by name.
void ExpectFolderHolds(const fs::path& folder, const std::set<std::string>& expected) {
    // Stops before the directory iterator, which throws on a missing folder. The assertion leaves
    // just this helper; the calling test goes on.
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const std::set<std::string> found = FolderEntries(folder);
    for (const auto& name : expected) EXPECT_TRUE(found.count(name)) << "missing: " << (folder / name);
    for (const auto& name : found) EXPECT_TRUE(expected.count(name)) << "not expected: " << (folder / name);
}

// Bytes pass through uint8_t because a plain char may be signed and would spread its sign bit over
// the result. Nothing checks the range, so the caller must ensure that at + 1 lies inside the
// string. Bytes 44 AC give 0xAC44, or 44100.
uint32_t Le16(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
// Built from two 16-bit halves, low half first; four bytes must be readable from the offset.
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
uint32_t Be16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
// The high half comes first here, as PNG and MPEG headers store it: bytes 00 00 00 80 give 128.
uint32_t Be32(const std::string& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// Zero fields mean nothing until the matching flag is set, so callers test fmtSeen and dataSeen
// first. dataAt is an offset into the whole file, not into the chunk.
struct WavInfo {
    bool fmtSeen = false;
    uint32_t format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    size_t dataAt = 0, dataSize = 0;
    bool dataSeen = false;
};

// Walks the RIFF chunks; fails the test on a header that DirectShow's WAVE parser would reject.
WavInfo ParseWav(const std::string& name, const std::string& b) {
    WavInfo info;
    EXPECT_GE(b.size(), 44u) << name;
    // An EXPECT doesn't stop the function, so this return protects the fixed offsets below. 44
    // bytes is the 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data header.
    if (b.size() < 44) return info;
    EXPECT_EQ(b.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(b.substr(8, 4), "WAVE") << name;
    // The RIFF size leaves out the four-byte tag and the size field itself, hence the 8.
    EXPECT_EQ(Le32(b, 4), b.size() - 8) << name << ": RIFF size";
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const size_t size = Le32(b, at + 4);
        const size_t body = at + 8;
        // Compared by subtraction so that a huge size can't overflow a sum; the loop condition
        // already guarantees that body is at most the file size.
        if (size > b.size() - body) {
            ADD_FAILURE() << name << ": chunk " << id << " runs past the end of the file";
            return info;
        }
        if (id == "fmt ") {
            EXPECT_GE(size, 16u) << name;
            // A shorter chunk leaves the flag clear, since the reads below need 16 bytes. Longer
            // fmt chunks are accepted and their extra bytes ignored.
            info.fmtSeen = size >= 16;
            if (info.fmtSeen) {
                info.format = Le16(b, body);
                info.channels = Le16(b, body + 2);
                info.rate = Le32(b, body + 4);
                info.byteRate = Le32(b, body + 8);
                info.blockAlign = Le16(b, body + 12);
                info.bits = Le16(b, body + 14);
            }
        } else if (id == "data") {
            EXPECT_TRUE(info.fmtSeen) << name << ": data before fmt";
            info.dataSeen = true;
            info.dataAt = body;
            info.dataSize = size;
        }
        // Chunks start on even offsets, and the pad byte isn't part of the stored size: a 5-byte
        // body advances by 6. Even an empty chunk moves on by its 8-byte header, so the loop ends.
        at = body + size + (size & 1);
    }
    return info;
}

// Checks the tables above without touching the disk. The 65 and 12 add up to 77, which rules out a
// clip with another extension.
TEST(ShippedAudio, TheDecksNameSeventySevenClips) {
    // The installer package counts on these numbers: 77 clips, 65 of them WAV and 12 MP3.
    const std::set<std::string> clips = VoiceClips();
    EXPECT_EQ(kDecks.size(), 26u);
    EXPECT_EQ(clips.size(), 77u);
    EXPECT_EQ(std::count_if(clips.begin(), clips.end(), [](const std::string& n) { return EndsWith(n, ".wav"); }),
              65);
    EXPECT_EQ(std::count_if(clips.begin(), clips.end(), [](const std::string& n) { return EndsWith(n, ".mp3"); }),
              12);
}

TEST(ShippedAudio, ThePlayersDealTheseDecksAndNameTheseClips) {
    // The plug-in's own table, category by category in list order (the order decides what a seed deals).
    for (uint32_t number = 0; number < kDecks.size(); ++number) {
        SCOPED_TRACE(number);
        std::vector<std::string> listed;
        // The position in kDecks is cast straight to the category value, so inserting or moving a
        // deck shifts each later comparison.
        for (std::u16string_view clip : ListVoiceClips(static_cast<VoiceClipCategory>(number)))
            listed.push_back(WideToUtf8(clip));
        // Vectors rather than sets are compared, so a changed order or a repeated clip fails as
        // well as a wrong name.
        EXPECT_EQ(listed, kDecks[number]);
    }
    EXPECT_EQ(WideToUtf8(kEasterSongClip), kNamedClips[0]);
    EXPECT_EQ(WideToUtf8(kTurkishProvocationClip), kNamedClips[1]);
    EXPECT_EQ(WideToUtf8(kRussianProvocationClip), kNamedClips[2]);
    EXPECT_EQ(WideToUtf8(kSpanishProvocationClip), kNamedClips[3]);
    EXPECT_EQ(WideToUtf8(kHonorHighClip), kOtherSounds[0]);
    EXPECT_EQ(WideToUtf8(kHonorLowClip), kOtherSounds[1]);
}

TEST(ShippedAudio, FolderHoldsExactlyTheClipsSoundsAndReadme) {
    std::set<std::string> expected = VoiceClips();
    expected.insert(kOtherSounds.begin(), kOtherSounds.end());
    expected.insert("README.txt");
    // 77 clips, 3 other sounds and the README. A sound that was also a voice clip would merge in
    // the set and lower the count.
    EXPECT_EQ(expected.size(), 81u);
    ExpectFolderHolds(kData / "audio", expected);
    // file_size throws if the file is absent, which also fails the test.
    EXPECT_GT(fs::file_size(kData / "audio" / "README.txt"), 200u);
}

TEST(ShippedAudio, EveryWavIsShortAudibleMonoPcm) {
    std::set<std::string> wavs;
    for (const auto& name : VoiceClips())
        if (EndsWith(name, ".wav")) wavs.insert(name);
    wavs.insert("phone_ring.wav");
    // 65 voice clips plus the ring tone.
    ASSERT_EQ(wavs.size(), 66u);
    for (const auto& name : wavs) {
        const fs::path file = kData / "audio" / name;
        if (!fs::exists(file)) continue;  // reported by the folder test
        const std::string b = ReadFileBytes(file);
        const WavInfo w = ParseWav(name, b);
        // Without both chunks the fields are still zero, and the checks below would only add
        // misleading failures.
        if (!w.fmtSeen || !w.dataSeen) {
            ADD_FAILURE() << name << ": no fmt or no data chunk";
            continue;
        }
        EXPECT_EQ(w.format, 1u) << name << ": not plain PCM";
        EXPECT_EQ(w.channels, 1u) << name;
        EXPECT_EQ(w.bits, 16u) << name;
        EXPECT_TRUE(w.rate >= 11025 && w.rate <= 48000) << name << ": " << w.rate << " Hz";
        // Both values follow from the others: mono 16-bit gives 1 * 16 / 8 = 2 bytes per sample
        // frame, and at 22050 Hz 44100 bytes per second.
        EXPECT_EQ(w.blockAlign, w.channels * w.bits / 8) << name;
        EXPECT_EQ(w.byteRate, w.rate * w.blockAlign) << name;
        // A zero rate has already failed a check above; going on would divide by it.
        if (w.byteRate == 0) continue;
        EXPECT_EQ(w.dataSize % 2, 0u) << name;
        const double seconds = double(w.dataSize) / w.byteRate;
        EXPECT_TRUE(seconds >= 0.3 && seconds <= 4.0) << name << ": " << seconds << " s";
        // Audible, not clipped flat at full scale.
        int peak = 0;
        size_t fullScale = 0;
        // Written as i + 1 < dataSize so that an empty chunk can't wrap and an odd last byte is
        // left out. ParseWav has already established that the whole chunk lies inside the file.
        for (size_t i = 0; i + 1 < w.dataSize; i += 2) {
            // The int16_t cast restores the sign, so FF FF reads as -1 and not 65535. Holding it
            // in an int lets abs turn -32768 into 32768.
            const int sample = int16_t(Le16(b, w.dataAt + i));
            peak = std::max(peak, std::abs(sample));
            fullScale += sample >= 32767 || sample <= -32768;
        }
        // The loudest sample must pass 8192, a quarter of full scale.
        EXPECT_GT(peak, 32768 / 4) << name << ": too quiet";
        EXPECT_LT(fullScale, 4u) << name << ": clipped";
    }
}

// Walks the MPEG audio frames from the first header to the end of the file and returns the duration.
double Mp3Seconds(const std::string& name, const std::string& b) {
    // Rates in kbit/s, indexed by the header's four-bit field. The 0 and -1 ends are placeholders
    // that the header check rejects before any lookup.
    static const int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},  // MPEG-1 layer III
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},      // MPEG-2 and 2.5 layer III
    };
    // Rows are MPEG-1, MPEG-2 and MPEG-2.5; columns follow the two-bit rate index. Index 3 has no
    // column, so it must be refused first.
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    size_t at = 0;
    // Skips the ten-byte tag header and the tag body. Size bytes 00 00 02 01 mean 2 * 128 + 1 =
    // 257, so the frames start at byte 267.
    if (b.compare(0, 3, "ID3") == 0 && b.size() >= 10) {
        // A syncsafe size: seven bits per byte.
        at = 10 + (size_t(b[6] & 0x7F) << 21 | size_t(b[7] & 0x7F) << 14 | size_t(b[8] & 0x7F) << 7 | (b[9] & 0x7F));
    }
    double seconds = 0;
    size_t frames = 0;
    while (at + 4 <= b.size()) {
        const uint32_t h = Be32(b, at);
        // A frame header begins with eleven set bits. Anything else between frames means that the
        // previous length was wrong or that foreign data follows.
        if ((h >> 21) != 0x7FF) {
            // An ID3v1 tag may close the file.
            if (b.size() - at == 128 && b.compare(at, 3, "TAG") == 0) break;
            ADD_FAILURE() << name << ": no frame header at byte " << at;
            // The zero also falls below the caller's minimum duration, so a broken stream can't
            // pass there.
            return 0;
        }
        const uint32_t version = (h >> 19) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
        const uint32_t layer = (h >> 17) & 3;    // 1 = layer III
        const uint32_t bitrateIndex = (h >> 12) & 15;
        const uint32_t rateIndex = (h >> 10) & 3;
        const uint32_t padding = (h >> 9) & 1;
        // Runs before the table lookups and keeps their indexes in range. Version 1 is reserved,
        // and bitrate index 0 is the free format, whose frame length can't be worked out from the
        // header.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            ADD_FAILURE() << name << ": not a layer III frame at byte " << at;
            return 0;
        }
        const int mpeg1 = version == 3;
        const int rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][rateIndex];
        const int kbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
        const int samples = mpeg1 ? 1152 : 576;
        // Multiplies before dividing, because the integer division must drop only the final
        // fraction. MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or
        // 418 with padding. The table values never yield 0, so the walk always advances.
        const size_t length = size_t(samples / 8) * kbps * 1000 / rate + padding;
        seconds += double(samples) / rate;
        ++frames;
        at += length;
    }
    EXPECT_GT(frames, 2u) << name;
    // The loop needs just the four header bytes, so the last frame's computed length can carry the
    // offset past the end; that is how a truncated file shows.
    EXPECT_LE(at, b.size()) << name << ": the last frame is cut short";
    return seconds;
}

TEST(ShippedAudio, EveryMp3IsALayerThreeStream) {
    std::set<std::string> mp3s;
    for (const auto& name : VoiceClips())
        if (EndsWith(name, ".mp3")) mp3s.insert(name);
    mp3s.insert("high.mp3");
    mp3s.insert("low.mp3");
    // 12 voice clips plus the two honor sounds.
    ASSERT_EQ(mp3s.size(), 14u);
    for (const auto& name : mp3s) {
        const fs::path file = kData / "audio" / name;
        if (!fs::exists(file)) continue;
        const std::string b = ReadFileBytes(file);
        // Guards the byte reads below, and a file of under four bytes could hold no frame header.
        if (b.size() < 4) {
            ADD_FAILURE() << name << ": empty";
            continue;
        }
        const bool tag = b.compare(0, 3, "ID3") == 0;
        // Tests the same eleven sync bits as the frame walk: all of the first byte and the top
        // three of the second.
        const bool sync = uint8_t(b[0]) == 0xFF && (uint8_t(b[1]) & 0xE0) == 0xE0;
        EXPECT_TRUE(tag || sync) << name << ": neither an ID3 tag nor a frame sync at the start";
        const double seconds = Mp3Seconds(name, b);
        // The honor sounds are chimes of about a second; the clips are short lines.
        const double longest = name == "high.mp3" || name == "low.mp3" ? 2.0 : 4.0;
        EXPECT_TRUE(seconds >= 0.3 && seconds <= longest) << name << ": " << seconds << " s";
    }
}

TEST(ShippedIcons, ThreeRgbaPngsOfTheDecodeSize) {
    ExpectFolderHolds(kData / "assets", {"heart.png", "heartandqmark.png", "meeting.png"});
    for (const char* name : {"heart.png", "heartandqmark.png", "meeting.png"}) {
        const fs::path file = kData / "assets" / name;
        if (!fs::exists(file)) continue;
        const std::string b = ReadFileBytes(file);
        // 33 bytes is the 8-byte signature plus the whole IHDR chunk: length 4, type 4, body 13
        // and checksum 4. The fixed offsets below all lie inside it.
        if (b.size() < 33) {
            ADD_FAILURE() << name << ": too short for a PNG header";
            continue;
        }
        EXPECT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8)) << name;
        // IHDR is the first chunk: width, height, bit depth, colour type.
        EXPECT_EQ(Be32(b, 8), 13u) << name;
        EXPECT_EQ(b.substr(12, 4), "IHDR") << name;
        // The plug-in decodes every icon into 128 by 128; a file of that size is drawn unscaled.
        EXPECT_EQ(Be32(b, 16), 128u) << name;
        EXPECT_EQ(Be32(b, 20), 128u) << name;
        EXPECT_EQ(uint8_t(b[24]), 8u) << name;
        // The IHDR body starts at byte 16, after the signature, length and type; width and height
        // take eight bytes, the depth is at 24 and the colour type at 25. Type 6 is true colour
        // with alpha.
        EXPECT_EQ(uint8_t(b[25]), 6u) << name << ": not RGBA, so no transparent background";
    }
}

// All zeros mean that no frame header was read; the minimum width and height checks then fail as
// well.
struct JpegSize {
    uint32_t width = 0, height = 0, components = 0;
};

// Reads the frame header that follows the markers before it.
JpegSize ReadJpegSize(const std::string& name, const std::string& b) {
    JpegSize size;
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) {
        ADD_FAILURE() << name << ": no JPEG start marker";
        return size;
    }
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xFF) {
            ADD_FAILURE() << name << ": lost marker sync at byte " << at;
            return size;
        }
        const uint8_t marker = uint8_t(b[at + 1]);
        // The stored length counts its own two bytes but not the marker's two, hence the step of 2
        // + length below. A segment at byte 2 with length 16 puts the next marker at byte 20.
        const size_t length = Be16(b, at + 2);
        // C0 to CF are frame headers for the various coding modes, baseline and progressive
        // included, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic coding settings).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The fields read here end at byte 9 of the segment: marker, length, one precision
            // byte, height, width and component count. Leaving the loop reports a cut-off header
            // as missing.
            if (at + 10 > b.size()) break;
            size.height = Be16(b, at + 5);
            size.width = Be16(b, at + 7);
            size.components = uint8_t(b[at + 9]);
            return size;
        }
        at += 2 + length;
    }
    ADD_FAILURE() << name << ": no frame header";
    return size;
}

TEST(ShippedPictures, ThreeThemedJpegsAtLeast720p) {
    // Kept apart from the expected folder listing, because the README belongs in the folder but
    // mustn't reach the JPEG reader.
    const std::set<std::string> pictures = {"gtasanandreas8.jpg", "gtasanandreas9.jpg", "gtasanandreas10.jpg"};
    std::set<std::string> expected = pictures;
    expected.insert("README.txt");
    ExpectFolderHolds(kData / "backgrounds", expected);
    EXPECT_GT(fs::file_size(kData / "backgrounds" / "README.txt"), 200u);
    for (const auto& name : pictures) {
        const fs::path file = kData / "backgrounds" / name;
        if (!fs::exists(file)) continue;
        const JpegSize size = ReadJpegSize(name, ReadFileBytes(file));
        EXPECT_GE(size.width, 1280u) << name;
        EXPECT_GE(size.height, 720u) << name;
        EXPECT_EQ(size.components, 3u) << name << ": not a colour picture";
        // 16:9, so the menu's fill-the-screen crop takes nothing off on a wide screen.
        EXPECT_EQ(size.width * 9, size.height * 16) << name;
    }
}

}  // namespace
