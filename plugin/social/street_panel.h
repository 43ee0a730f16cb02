// What the player sees of street life while the phone is closed: the interaction card of the
// focused person (name or stranger label, job and relationship, a relationship bar and the four
// choices with their keys, each lit when the action would be taken now), the marker over that
// person's head, the speech subtitle in a band at the bottom, the repair hint at the car of a
// battery scene, and the help marker over the person of a running side scene. It only reflects
// state: nothing here changes the simulation or keeps anything beyond the frame.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/host/types.h"
#include "plugin/media/draw_list.h"
#include "plugin/population/world.h"

// What the card shows of the focused person; all false or empty without one.
struct CardModel {
    bool canRob = false;         // a ped type that may be robbed
    bool robbed = false;         // the player has robbed the person
    bool canDefuse = false;      // angry, not too resentful, and not calmed or provoked after calming in this encounter
    bool cooldownReady = false;  // the interaction cooldown has passed
    bool canGreet = false;       // not blocked and greetable in this encounter, or a scene action waits
    std::string actionLabel;     // the special action of a side scene or the activity with the person
    std::string relationLabel;   // GetRelationshipLabel
    std::string jobLabel;        // the label of the ped type, empty for most types
    bool nightCall = false;      // the person's night call waits for an answer
    int32_t affinity = 0;
};

// The catalog key of a ped type's job ("Polis", "Cete uyesi", ...), empty for the other types.
const char* JobLabelOfPedType(int32_t pedType);
// The special action of a side scene with the person, or "".
const char* GetEventActionLabel(uint32_t personId);

// The card of the person (or none), the subtitle while speechActive and the repair hint while the
// player stands at the battery car, for a screen of w × h pixels, to be drawn at scale 1 from the
// screen's origin.
DrawList BuildInteractionCard(const PersonRecord* person, bool inConversation, const std::string& speaker,
                              const std::string& line, bool speechActive, bool nearBatteryPoint,
                              uint32_t batteryProgressMs, float w, float h, const CardModel& model);

// The "YARDIM" marker over the person of the battery, directions or LIFE scene.
void DrawHelpMarker(const HostPool* pool, float w, float h);

// Draws all of it for a screen of w × h pixels; called by the UI pass in every drawn frame in which
// the phone is not shown.
void DrawStreetPanel(float w, float h);
