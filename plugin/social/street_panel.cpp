/*
 * Draws the street interface: the choices and title of the focused person, the subtitle, the
 * repair hint and the markers over heads. DrawStreetPanel reads the session state, MakeCardModel
 * condenses it into a CardModel, and BuildInteractionCard turns model and texts into a DrawList
 * that is then drawn. The markers bypass that list and are drawn after it from projected world
 * positions. Card sizes are units of a 1280 by 720 screen multiplied by UiScaleOf, mostly measured
 * from the right and bottom edges. GetEventActionLabel ties the side scenes to the card: its label
 * both names the greet choice and permits it.
 */
#include "plugin/social/street_panel.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/catalog.h"
#include "plugin/core/text.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/text_textures.h"
#include "plugin/population/family.h"
#include "plugin/social/activity.h"
#include "plugin/social/battery.h"
#include "plugin/social/directions.h"
#include "plugin/social/encounters.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/replies.h"
#include "plugin/social/speech.h"

namespace {

constexpr UiColour kLight{240, 233, 215, 255};
constexpr UiColour kDim{160, 153, 138, 210};
constexpr UiColour kAccent{214, 184, 112, 255};
constexpr UiColour kKeyHole{10, 10, 9, 232};
constexpr UiColour kRed{196, 52, 42, 255};
constexpr UiColour kBarTrack{240, 233, 215, 60};
constexpr UiColour kHintEdge{240, 233, 215, 90};
constexpr UiColour kProgressTrack{240, 233, 215, 50};
constexpr UiColour kHeadMarker{240, 237, 219, 245};
constexpr UiColour kHelpMarker{235, 213, 142, 255};

constexpr uint32_t kSubtitleWrapChars = 74;
constexpr size_t kSubtitleMaxLines = 2;
constexpr uint32_t kRepairHoldMs = 4000;
// Squared, because it is compared with DistanceSq: a reach of 4 units is 16 here.
constexpr float kRepairPointReachSq = 4.0f * 4.0f;
constexpr float kHeadMarkerRise = 1.0f;
constexpr float kHelpMarkerRise = 1.45f;
constexpr float kHelpMarkerEdge = 20.0f;
// The limit itself is already too much: a grudge of 54 can still be calmed, 55 cannot.
constexpr uint32_t kDefuseGrudgeLimit = 55;
// The hint names the Repair binding's key where the catalog's text has the default one.
constexpr std::string_view kRepairHintKey = "E basili tut  /  Aku baglantisini kontrol et";
constexpr std::string_view kRepairHintDefaultKey = "E";

// The smaller ratio wins, so the layout fits in both directions without being stretched: 2560 by
// 1080 gives min(2, 1.5) = 1.5.
float UiScaleOf(float w, float h) { return std::min(w / 1280.0f, h / 720.0f); }

std::string PrimaryKeyName(ControlAction action) {
    return KeyDisplayName(keyBindings[static_cast<uint32_t>(action)].primary);
}

// The first stand-alone word `word` of the text (bounded by blanks or the ends) replaced.
std::string ReplaceWord(std::string text, std::string_view word, std::string_view by) {
    // A hit inside a longer word is passed over and the search goes on one character later. In "E
    // basili tut" the E at 0 is followed by a blank, so with the key F the result starts "F basili
    // tut".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        const bool startsWord = at == 0 || text[at - 1] == ' ';
        const bool endsWord = end == text.size() || text[end] == ' ';
        if (startsWord && endsWord) return text.replace(at, word.size(), by);
    }
    // A text without the stand-alone word comes back unchanged, so a translation that lacks it
    // shows no key name.
    return text;
}

// The card's draw list in screen pixels: its texts are sized in the UI scale and translated into
// the interface language as they are added.
struct CardList {
    DrawList list;
    float s;

    // Only the size is scaled here: x, y and width must arrive in pixels, already multiplied by s.
    // The text goes through Translate, so finished text is pushed to list.texts directly instead.
    void AddText(float x, float y, float width, float size, std::string_view key, UiColour colour, TextAlign align,
                 bool shadow) {
        list.texts.push_back(
            {x, y, width, size * s, Translate(key), colour, align, static_cast<uint8_t>(shadow ? 1 : 0)});
    }
    // A disc of 25 horizontal strips.
    void AddCircle(float cx, float cy, float r, UiColour colour) {
        // Strips lie r / 13 apart but are r / 12 + 0.3 high, so neighbours overlap and leave no
        // gaps. With r = 13 the pitch is 1 and the height about 1.38.
        for (int i = -12; i <= 12; ++i) {
            const float dy = static_cast<float>(i) * r / 13.0f;
            const float hw = std::sqrt(std::max(r * r - dy * dy, 0.0f));
            list.AddRect(cx - hw, cy + dy, 2.0f * hw, r / 12.0f + 0.3f, colour);
        }
    }
    void DrawChoiceRow(float w, float h, uint32_t row, std::string_view caption, std::string_view keyLabel,
                       bool enabled) {
        const UiColour colour = enabled ? kLight : kDim;
        // Rows are 36 units apart, the first starting 236 units above the bottom edge, so row 3
        // starts at 128.
        const float top = h - 236.0f * s + static_cast<float>(row) * 36.0f * s;
        const float cx = w - 54.0f * s, r = 13.0f * s;
        AddText(w - 80.0f * s - 250.0f * s, top + 3.0f * s, 250.0f * s, 17.0f, caption, colour, TextAlign::Right, true);
        // The key's ring is two discs: the dark one, 2.2 units smaller in radius, must come second
        // to leave the rim visible.
        AddCircle(cx, top + 12.0f * s, r, colour);
        AddCircle(cx, top + 12.0f * s, r - 2.2f * s, kKeyHole);
        AddText(cx - r, top + 4.0f * s, 2.0f * r, 15.0f, keyLabel, colour, TextAlign::Centre, false);
    }
};

void AddChoiceRows(CardList& card, float w, float h, bool inConversation, const CardModel& m) {
    const bool ready = m.cooldownReady;
    // The refusal is tested first, yet it cannot hide a scene's label, because MakeCardModel sets
    // canGreet whenever there is one. The conversation state matters only when no scene names the
    // action.
    const char* greet = !m.canGreet              ? "KONUSMAK ISTEMIYOR"
                        : !m.actionLabel.empty() ? m.actionLabel.c_str()
                        : inConversation         ? "KONUSMAYA DEVAM ET"
                                                 : "SELAMLA";
    card.DrawChoiceRow(w, h, 0, greet, PrimaryKeyName(ControlAction::Greet), m.canGreet && ready);
    // During a pending night call the Defuse key declines the call, so the row is then enabled
    // without asking whether the person can be calmed.
    card.DrawChoiceRow(w, h, 1, m.nightCall ? "NIGHT_DECLINE" : "SAKINLESTIR", PrimaryKeyName(ControlAction::Defuse),
                       ready && (m.nightCall || (m.canDefuse && m.canGreet)));
    card.DrawChoiceRow(w, h, 2, "KISKIRT", PrimaryKeyName(ControlAction::Provoke), ready);
    card.DrawChoiceRow(w, h, 3, m.robbed ? "PARASINI ZATEN ISTEDIN" : "SOY", PrimaryKeyName(ControlAction::Rob),
                       m.canRob && !m.robbed && ready);
}

void AddTitle(CardList& card, float w, float h, const PersonRecord& person, const CardModel& m) {
    const float s = card.s;
    // The right edge of the key discs, centre 54 units from the screen edge plus radius 13, so
    // title and bar line up with the rows below.
    const float nr = w - 54.0f * s + 13.0f * s;
    const float ty = h - 236.0f * s - 74.0f * s;
    const bool nameKnown = HasDisclosure(person, kDisclosureName);
    // Until the name is disclosed the title falls back to the job, and without a job to a stranger
    // of the person's sex.
    const std::string name = nameKnown             ? DisplayName(person)
                             : !m.jobLabel.empty() ? m.jobLabel
                             : person.isFemale     ? "Yabanci kadin"
                                                   : "Yabanci erkek";
    card.AddText(nr - 300.0f * s, ty, 300.0f * s, 22.0f, name, kLight, TextAlign::Right, true);
    if (!m.relationLabel.empty()) {
        // The two parts are translated before joining, since each is a text of its own. The job is
        // added only when the name is known; otherwise it already stands as the title.
        const std::string label = !m.jobLabel.empty() && nameKnown
                                      ? Translate(m.jobLabel) + "  /  " + Translate(m.relationLabel)
                                      : m.relationLabel;
        card.AddText(nr - 300.0f * s, ty + 28.0f * s, 300.0f * s, 13.0f, label, kAccent, TextAlign::Right, true);
    }

    // The relationship bar: the track, the fill from the centre (left and red for a negative
    // affinity), and the centre tick.
    const float x0 = nr - 140.0f * s, y = ty + 50.0f * s;
    card.list.AddRect(x0, y, 140.0f * s, 3.0f * s, kBarTrack);
    // Affinity -50 gives v = -0.5: a red fill 35 units wide that starts 35 units left of the
    // centre and ends there. Values beyond 100 either way are clamped, so the fill stays within
    // the track.
    const float v = static_cast<float>(std::clamp(m.affinity, -100, 100)) / 100.0f;
    const float half = 70.0f * s, c = x0 + half;
    if (v != 0.0f)
        card.list.AddRect(v < 0.0f ? c + v * half : c, y, std::fabs(v) * half, 3.0f * s, v < 0.0f ? kRed : kLight);
    card.list.AddRect(c - 0.5f * s, y - 2.0f * s, s, 7.0f * s, kLight);
}

void AddSubtitle(CardList& card, float w, float h, const std::string& speaker, const std::string& line) {
    const float s = card.s;
    // Ten bands of 19 units cover the lowest 190 units of the screen, their alpha rising from 18
    // to 117, which makes a dark fade behind the text.
    for (int i = 0; i < 10; ++i) {
        const UiColour shade{5, 5, 4, static_cast<uint8_t>(18 + 11 * i)};
        card.list.AddRect(0.0f, h - 190.0f * s + 19.0f * static_cast<float>(i) * s, w, 19.0f * s, shade);
    }
    // The width is capped so that at least 16 pixels stay free on each side, whatever the scale.
    const float pw = std::min(980.0f * s, w - 32.0f), px = (w - pw) / 2.0f;
    card.AddText(px, h - 112.0f * s, pw, 15.0f, speaker, kAccent, TextAlign::Centre, true);
    // Translated before wrapping, so the breaks fit the text that is shown. The pieces then go
    // into the list directly, as AddText would translate each one again.
    std::vector<std::string> lines = WrapUtf8Lines(Translate(line), kSubtitleWrapChars);
    // Text beyond the second line is cut off without a sign.
    if (lines.size() > kSubtitleMaxLines) lines.resize(kSubtitleMaxLines);
    for (size_t i = 0; i < lines.size(); ++i) {
        const float y = h - 112.0f * s + (26.0f + 26.0f * static_cast<float>(i)) * s;
        card.list.texts.push_back({px, y, pw, 21.0f * s, std::move(lines[i]), kLight, TextAlign::Centre, 1});
    }
}

void AddRepairHint(CardList& card, float w, float h, uint32_t progressMs) {
    const float s = card.s;
    const float px = w - 398.0f * s, py = h - 388.0f * s;
    card.list.AddRect(px, py, 370.0f * s, 58.0f * s, kKeyHole);
    card.list.AddRect(px, py, 370.0f * s, s, kHintEdge);
    std::string text =
        ReplaceWord(Translate(kRepairHintKey), kRepairHintDefaultKey, PrimaryKeyName(ControlAction::Repair));
    // Pushed directly because the key name is already in the translated text; AddText would look
    // up the altered text again.
    card.list.texts.push_back(
        {px + 15.0f * s, py + 10.0f * s, 340.0f * s, 17.0f * s, std::move(text), kLight, TextAlign::Left, 0});
    // Progress 1000 of 4000 ms fills a quarter, 85 of the 340 units. The min keeps a longer hold
    // from running past the track.
    const float filled = static_cast<float>(std::min(progressMs, kRepairHoldMs)) / static_cast<float>(kRepairHoldMs);
    card.list.AddRect(px + 15.0f * s, py + 43.0f * s, 340.0f * s, 4.0f * s, kProgressTrack);
    card.list.AddRect(px + 15.0f * s, py + 43.0f * s, 340.0f * s * filled, 4.0f * s, kRed);
}

bool IsNearBatteryPoint() {
    if (BatteryScenePersonId() == 0) return false;
    HostPed* player = HostGetPlayerPed();
    if (player == nullptr) return false;
    const HostPool* vehicles = HostVehiclePool();
    const PedRef car = BatterySceneCar();
    // The car's ref is checked before VehicleOfRef turns it into a vehicle, as the car may be gone
    // while the scene still exists.
    if (!IsVehicleHandleValid(vehicles, car)) return false;
    return DistanceSq(EntityPosition(player), PointInFrontOf(VehicleOfRef(vehicles, car))) < kRepairPointReachSq;
}

// The entry may be null when the person has no encounter; that counts as nothing standing against
// a greeting or calming. The ped is read for its type, so the caller must pass a live one.
CardModel MakeCardModel(const PersonRecord& person, HostPed* ped, const EncounterState* entry, uint32_t now) {
    CardModel m;
    m.canRob = IsEligiblePedType(ped);
    m.robbed = person.robbed != 0;
    // The grudge counts with or without an encounter, as it does for the action.
    m.canDefuse = person.anger > 0 && person.grudge < kDefuseGrudgeLimit &&
                  (entry == nullptr || (!entry->defused && !entry->provokedAfterDefuse));
    m.cooldownReady = IsDeadlinePassed(now, encounterSession.interactionCooldownUntil);
    m.actionLabel = GetEventActionLabel(person.id);
    // Comes after the event label and so replaces it when the person is also the activity partner.
    if (ActivityPartnerId() == person.id) m.actionLabel = "ACT_ASK";
    // Must follow both label assignments: any label lets the player answer, even when the person
    // is blocked or its encounter no longer accepts a greeting.
    m.canGreet = (person.blocked == 0 && (entry == nullptr || CanGreet(*entry))) || !m.actionLabel.empty();
    m.relationLabel = GetRelationshipLabel(person);
    m.jobLabel = JobLabelOfPedType(static_cast<int32_t>(PedType(ped)));
    m.nightCall = IsPendingNightCall(person.id);
    m.affinity = person.affinity;
    return m;
}

// A wedge pointing down at the focused person, a little above its head.
void DrawHeadMarker(HostPed* ped, float w, float h) {
    Vec3 point = EntityPosition(ped);
    point.z += kHeadMarkerRise;
    Vec3 screen;
    float sw = 0.0f, sh = 0.0f;
    if (!HostProjectToScreen(point, screen, sw, sh)) return;
    const float s = UiScaleOf(w, h);
    // Ten steps of 1.44 units make a wedge 14.4 units high. It starts 18 units above the projected
    // point and so ends 3.6 units above it, its half width shrinking from 8 to 0.8.
    const float step = 8.0f * s * 1.8f / 10.0f;
    // At a small scale a step is under a pixel (0.72 at s = 0.5); strips of at least one pixel
    // keep the wedge solid.
    const float strip = std::max(step, 1.0f);
    const uint32_t colour = UiColourValue(kHeadMarker);
    for (int i = 0; i < 10; ++i) {
        const float half = (1.0f - static_cast<float>(i) / 10.0f) * 8.0f * s;
        DrawFilledRect(screen.x - half, screen.y - 18.0f * s + static_cast<float>(i) * step, 2.0f * half, strip,
                       colour);
    }
}

}  // namespace

// Types outside 6 to 22 give an empty string, which the card takes as no job. The others are texts
// that the card translates when it adds them.
const char* JobLabelOfPedType(int32_t pedType) {
    if (pedType == 6) return "Polis";
    if (pedType >= 7 && pedType <= 16) return "Cete uyesi";
    switch (pedType) {
        case 17: return "Satici";
        case 18: return "Saglik gorevlisi";
        case 19: return "Itfaiyeci";
        case 20: return "Suclu";
        case 21: return "Evsiz";
        case 22: return "Sokak kadini";
        default: return "";
    }
}

const char* GetEventActionLabel(uint32_t personId) {
    // The scene getters return 0 when no scene exists, so without this check an id of 0 would
    // match an idle battery scene.
    if (personId == 0) return "";
    if (BatteryScenePersonId() == personId) return "AKUYA YARDIM ET";
    if (DirectionsScenePersonId() == personId) {
        // A bus fare scene names its price at once, while a directions scene first offers the
        // question and shows the answer only after it was asked.
        if (DirectionsSceneKind() == SideEventKind::BusFare) return "YOL PARASI VER ($20)";
        return DirectionsSceneAsked() ? "YOL TARIF ET" : "NE OLDUGUNU SOR";
    }
    if (LifeEncounterPersonId() == personId) {
        switch (LifeEncounterKind()) {
            case SideEventKind::Beggar: return "LIFE_GIVE_BEGGAR";
            case SideEventKind::Addict: return "LIFE_GIVE_ADDICT";
            case SideEventKind::Ride: return "LIFE_ACCEPT_RIDE";
            case SideEventKind::Visit:
                // Night is tested before the own home, so a night call keeps its own label in both
                // cases.
                if (LifeEncounterIsNight()) return "NIGHT_ACCEPT";
                return LifeEncounterIsOwnHome() ? "ROMANCE_HOME_ACCEPT" : "LIFE_ACCEPT_VISIT";
            // Kinds without a label here end in the empty string, which leaves the greet row to
            // the ordinary conversation texts.
            default: break;
        }
    }
    return "";
}

// The three parts are independent: without a person the subtitle and the repair hint can still
// appear, and the model is then not read.
DrawList BuildInteractionCard(const PersonRecord* person, bool inConversation, const std::string& speaker,
                              const std::string& line, bool speechActive, bool nearBatteryPoint,
                              uint32_t batteryProgressMs, float w, float h, const CardModel& model) {
    CardList card{DrawList{}, UiScaleOf(w, h)};
    if (person != nullptr) {
        AddChoiceRows(card, w, h, inConversation, model);
        AddTitle(card, w, h, *person, model);
    }
    if (speechActive) AddSubtitle(card, w, h, speaker, line);
    if (nearBatteryPoint) AddRepairHint(card, w, h, batteryProgressMs);
    // The list is a member of a local object, so returning it without the move would copy all its
    // rectangles and texts.
    return std::move(card.list);
}

void DrawHelpMarker(const HostPool* pool, float w, float h) {
    // Only these scenes have a person to mark; an ambush alone marks nobody.
    PedRef marked;
    if (BatteryScenePersonId() != 0) {
        marked = BatteryScenePed();
    } else if (DirectionsScenePersonId() != 0) {
        marked = DirectionsScenePed();
    } else if (LifeEncounterPersonId() != 0) {
        // Unlike the radar marker, this one does not ask for the Offered stage, so the companion
        // stays marked for as long as the encounter has a person.
        marked = LifeEncounterCompanion();
    } else {
        return;
    }
    if (!IsPoolUsable(pool) || !IsPedRefLive(pool, marked)) return;
    Vec3 point = EntityPosition(PedOfRef(pool, marked));
    point.z += kHelpMarkerRise;
    Vec3 screen;
    float sw = 0.0f, sh = 0.0f;
    if (!HostProjectToScreen(point, screen, sw, sh)) return;
    // The 20 pixel margin is not scaled. A point nearer to an edge gets no marker at all instead
    // of one pushed back inside.
    const bool clearOfEdges = screen.x > kHelpMarkerEdge && screen.x < w - kHelpMarkerEdge &&
                              screen.y > kHelpMarkerEdge && screen.y < h - kHelpMarkerEdge;
    if (!clearOfEdges) return;
    const float s = UiScaleOf(w, h);
    // The label's box is 120 units wide and starts 60 left of the point, which centres it; the
    // small square below is centred the same way, 3 units to each side.
    DrawCatalogText(screen.x - 60.0f * s, screen.y - 20.0f * s, 120.0f * s, 16.0f, s, "YARDIM", kHelpMarker,
                    TextAlign::Centre, true);
    DrawFilledRect(screen.x - 3.0f * s, screen.y + 3.0f * s, 6.0f * s, 6.0f * s, UiColourValue(kHelpMarker));
}

void DrawStreetPanel(float w, float h) {
    const uint32_t now = NowTick();
    const HostPool* pool = HostPedPool();
    const EncounterSession& focus = encounterSession;
    const PersonRecord* person = nullptr;
    HostPed* focusPed = nullptr;
    // Person ids start at 1 and are stored at id - 1, so 0 and anything above the count must be
    // ruled out before indexing. The ped must be live too, since the card reads its type and the
    // head marker its position.
    if (focus.focusActive && focus.focusPersonId != 0 && focus.focusPersonId <= PersonCount(worldRecord) &&
        IsPoolUsable(pool) && IsPedRefLive(pool, focus.focusPed)) {
        person = &worldRecord.persons[focus.focusPersonId - 1];
        focusPed = PedOfRef(pool, focus.focusPed);
    }
    // Read, never inserted: drawing changes nothing.
    const EncounterState* entry = person != nullptr ? FindEncounter(person->id) : nullptr;
    // An encounter entry alone is not a conversation: at least one turn must have been made and
    // the talk must not be over.
    const bool inConversation = entry != nullptr && entry->turns > 0 && !entry->over;
    CardModel model;
    if (person != nullptr) model = MakeCardModel(*person, focusPed, entry, now);
    // The texts outlive their display time, so IsSpeechLineShown, not an empty line, decides
    // whether the subtitle is drawn.
    const SpeechLine& speech = speechSession.speechLine;
    const DrawList list =
        BuildInteractionCard(person, inConversation, speech.speaker, speech.line, IsSpeechLineShown(now),
                             IsNearBatteryPoint(), BatterySceneProgress(), w, h, model);
    DrawDrawList(list, 1.0f, 0.0f, 0.0f, true);
    DrawHelpMarker(pool, w, h);
    if (person != nullptr) DrawHeadMarker(focusPed, w, h);
}
