// CJ's voice clips by category and the dealing of them. The file names are exact, with case,
// punctuation and extension, as the shipped audio folder has them; the list order is the order
// before shuffling, so it decides what a seed deals.
#include <algorithm>
#include <iterator>
#include <utility>

#include "plugin/core/lowbias32.h"
#include "plugin/media/audio.h"

namespace {

using Clip = std::u16string_view;

constexpr Clip kGreetGuy[] = {u"cjHello.wav", u"cjAlrightHommie.wav", u"cjWhatsupPlayer.mp3", u"cjHeyYou!.wav"};
// Some clips stand in several lists, as cjHello.wav does here and in kGreetGuy. Decks are kept per
// category, so the same line can still come twice running when two categories are asked for in
// turn.
constexpr Clip kGreetFriend[] = {u"cjAlrightHommie.wav", u"cjHello.wav", u"cjYeaaahhhh.wav", u"cjWhatsupPlayer.mp3",
                                 u"cjYoHandsomeBro.wav"};
constexpr Clip kFlirt[] = {u"cjHeyBabyYouWantCompany.wav", u"cjHeyBeatiful.mp3",
                           u"cjHeyBaby,OfCourseImGonnaComeWithYou.wav"};
// The longest list: thirteen picks pass before its deck is refilled. Names within a list must
// differ, because the refill compares the opening clip with the last one by name and swaps just
// once.
constexpr Clip kTaunt[] = {u"cjSuchASSSSS(ragebaiting).wav",
                           u"cjManImDisappointingYouIToughtYouWasaGangsta.wav",
                           u"cjAaahhNotYourShitAgain.wav",
                           u"cjLaughandsaysWhatever.wav",
                           u"cjOhSoYouThinkIamAPunkDoYou.mp3",
                           u"cjIBlameYouFoThisShit.mp3",
                           u"cjYouHaventFunYetFool.mp3",
                           u"cjEatMyAssBitch!.wav",
                           u"cjGetLost,Bitch!.wav",
                           u"cjNo,GetAwayFromMeBitch!.wav",
                           u"cjYouAreUselessDog.wav",
                           u"cjGimmeSomeSpaceWillYou.wav",
                           u"cjYoStayAwayDog.wav"};
// Two clips end up in strict alternation: after A, B the next deal cannot open with B, so it is A,
// B again whatever the seed.
constexpr Clip kTauntPolice[] = {u"cjAyPigsAintSupoossedToFly.wav", u"cjSuchASSSSS(ragebaiting).wav"};
constexpr Clip kByeGuy[] = {u"cjOkayLaterThen.wav",     u"cjImmaSeeYouLater.wav",   u"cjISeeYouLaterHommie.wav",
                            u"cjYeahForSureIseeYouAround.wav", u"cjYeahhYouTooHommie.wav", u"cjAyPeaceMan.wav",
                            u"cjSeeYouAroundBlud.wav",  u"cjSeeYouAroundHommie.wav", u"cjSeeYouLaterDog.wav",
                            u"cjHey,TakeCareMan.wav"};
constexpr Clip kOkay[] = {u"cjOkay.wav", u"cjYeahForSure.wav", u"cjYeaaahhhh.wav"};
constexpr Clip kPuzzled[] = {u"cjYeahWhat(questionlike).wav", u"cjWhatareyoutalkingabout.wav",
                             u"cjIdontknowthatswhyimaskingyou.wav"};
constexpr Clip kSurprised[] = {u"cjFORREAL(surprised).wav", u"cjDamnWhatisThat.wav", u"cjOhman.wav",
                               u"cjThisIsInsanity.mp3"};
constexpr Clip kLaugh[] = {u"cjLaughs.wav", u"cjFORREAL(surprised).wav", u"cjLaughShorts.wav"};
constexpr Clip kResigned[] = {u"cjWasisalwayslikethis.wav", u"cjOhman.wav"};
constexpr Clip kAgree[] = {u"cjThatwhatIwasdoing.wav", u"cjYeahForSure.wav"};
constexpr Clip kBrotherly[] = {u"cjComeonManWeBrothersYouAndMe.wav", u"cjYouCanAskmeAnything.wav"};
constexpr Clip kHelpful[] = {u"cjYouCanAskmeAnything.wav", u"cjYeahForSure.wav"};
constexpr Clip kAskWay[] = {u"cjsaysSanfierroLikeaQuestion.wav"};
constexpr Clip kCalm[] = {u"cjYouAretheBoss.wav", u"cjOkay.wav", u"cjYeahForSure.wav"};
constexpr Clip kFearful[] = {u"cjYeahh(fearful).wav", u"cjYouAretheBoss.wav", u"cjImScared.mp3"};
constexpr Clip kRelieved[] = {u"cjFinally.wav", u"cjWeClean.wav", u"cjYeaaahhhh.wav"};
constexpr Clip kWhatsUp[] = {u"cjWhatstheproblem.wav", u"cjYeahWhat(questionlike).wav", u"cjYouCanAskmeAnything.wav"};
constexpr Clip kRobDemand[] = {u"cjYeahWhoNegativeNowBitch.wav", u"cjLaughandsaysWhatever.wav",
                               u"cjYesIamAManiacWithaGun.mp3",   u"cjNowWhoTheBitch,Bitch.mp3",
                               u"cjGimmeYourWallet.wav",         u"cjGiveMeTheMoney,Baby.wav",
                               u"cjGiveMeYourMoney,Now!.wav"};
constexpr Clip kAnnoyed[] = {u"cjAaahhNotYourShitAgain.wav", u"cjOhman.wav", u"cjLaughandsaysWhatever.wav"};
constexpr Clip kFight[] = {u"cjAyThisAintNothingPersonal.mp3", u"cjComeonAssholeThenFight.mp3",
                           u"cjYouHaventFunYetFool.mp3", u"cjImGonnaSendYouToYourGod.wav"};
constexpr Clip kDismay[] = {u"cjOhhhNo.mp3", u"cjThisIsInsanity.mp3", u"cjHellNoooooo.wav"};
constexpr Clip kGreetLady[] = {u"cjHeyMadam.wav", u"cjWassupLady.wav"};
constexpr Clip kByeLady[] = {u"cjISeeYouAroundLady.wav", u"cjYoSeeYouSoonLady.wav", u"cjImmaSeeYouLater.wav"};
constexpr Clip kRideOffer[] = {u"cjComeinMyRide.wav", u"cjHeyHopOnMyWheels.wav", u"cjGonnaRideForYou.wav"};
// Must hold at least one clip: PickVoiceClip indexes the deck right after filling it, without a
// second check for emptiness.
constexpr Clip kAnyOther[] = {u"cjOkay.wav"};

// Indexed by category number.
constexpr std::span<const Clip> kCategories[] = {
    kGreetGuy, kGreetFriend, kFlirt,    kTaunt,    kTauntPolice, kByeGuy,    kOkay,      kPuzzled,  kSurprised,
    kLaugh,    kResigned,    kAgree,    kBrotherly, kHelpful,    kAskWay,    kCalm,      kFearful,  kRelieved,
    kWhatsUp,  kRobDemand,   kAnnoyed,  kFight,    kDismay,      kGreetLady, kByeLady,   kRideOffer,
};
// Catches a missing or extra entry, since RideOffer is 25 and the table needs 26, but not two
// entries in the wrong order. A category added after RideOffer has to be named here instead.
static_assert(std::size(kCategories) == static_cast<size_t>(VoiceClipCategory::RideOffer) + 1);

}  // namespace

std::span<const std::u16string_view> ListVoiceClips(VoiceClipCategory category) {
    const auto number = static_cast<uint32_t>(category);
    // The enum's underlying type is unsigned, so one upper bound is enough: 25 gives kRideOffer,
    // 26 and above kAnyOther. The span views constant arrays and stays valid while the program
    // runs.
    return number < std::size(kCategories) ? kCategories[number] : std::span<const Clip>(kAnyOther);
}

std::u16string PickVoiceClip(ClipDecks& decks, VoiceClipCategory category, uint32_t seed) {
    ClipDeck& deck = decks[static_cast<uint32_t>(category)];
    // A deck just created has next 0 and no clips, so 0 >= 0 sends it through the same refill as a
    // used-up one. The seed matters only on a call that refills.
    if (deck.next >= deck.clips.size()) {
        const std::span<const Clip> list = ListVoiceClips(category);
        deck.clips.assign(list.begin(), list.end());
        deck.next = 0;
        // Shuffled from the end; the same seed and refill count give the same order.
        for (uint32_t n = static_cast<uint32_t>(deck.clips.size()); n >= 2; --n) {
            // Each hash becomes the seed of the next step, and the unsigned sum may wrap without
            // harm. With four clips n runs 4, 3, 2; if the first hash were 10, 10 % 4 = 2 would
            // swap clips[3] with clips[2].
            const uint32_t h = Lowbias32(deck.reshuffles + n + seed);
            seed = h;
            std::swap(deck.clips[n - 1], deck.clips[h % n]);
        }
        // A new deal does not open with the clip the previous one ended on.
        if (deck.clips.size() >= 2 && deck.clips[0] == deck.lastClip) std::swap(deck.clips[0], deck.clips[1]);
        // Counted after the shuffle, so the first deal hashes with 0. Without the count, the same
        // seed would give the same shuffle at each refill.
        ++deck.reshuffles;
    }
    const std::u16string& clip = deck.clips[deck.next++];
    // Kept as a copy, because the next refill overwrites the clips and still has to compare
    // against this name.
    deck.lastClip = clip;
    return clip;
}
