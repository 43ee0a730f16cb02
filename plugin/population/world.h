// The world record: everything the plug-in remembers from one start of the game to the next. One
// process-wide instance lives from load to unload; start-up fills it once from the save archive and
// the game thread changes it in place. Names, jobs and ages are not stored: the family generator
// derives them from the person id (family.h), so this header depends on nothing else of the
// population.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/core/point.h"

inline constexpr uint32_t kMaxPersons = 32768;
inline constexpr uint32_t kMaxAppointments = 8;
inline constexpr uint32_t kMaxConnections = 65536;
inline constexpr uint32_t kMaxMail = 256;
inline constexpr uint32_t kMaxMailTextBytes = 768;

// Stored as u32 in the records and the archive. Values that are accepted on reading but never
// produced (MailKind 5 and 6, InteractionKind 5) can be held too. Each kMax* is the greatest value
// a record may hold, the bound the archive checks.
enum class AppointmentState : uint32_t { Free = 0, Scheduled = 1, Due = 2, Met = 3, Ended = 4 };
inline constexpr AppointmentState kMaxAppointmentState = AppointmentState::Ended;
enum class ActivityKind : uint32_t { Meal = 0, Pool = 1, Drive = 2, Walk = 3 };
inline constexpr ActivityKind kMaxActivityKind = ActivityKind::Walk;
// The directed kinds read as "b is a's ..." for a link {a, b} with a < b.
enum class ConnectionKind : uint32_t { Friend = 0, Sibling = 1, Rival = 2, Mother = 3, Father = 4, Child = 5, Spouse = 6 };
inline constexpr ConnectionKind kMaxConnectionKind = ConnectionKind::Spouse;
enum class FamilyRole : uint32_t { Self = 0, Mother = 1, Father = 2, Spouse = 3, Sibling = 4, Child = 5 };
inline constexpr FamilyRole kMaxFamilyRole = FamilyRole::Child;
enum class MailKind : uint32_t { Text = 0, NetworkNews = 1, Invitation = 2, FamilyPlans = 3, Outing = 4 };
inline constexpr MailKind kMaxMailKind = static_cast<MailKind>(6);
enum class NewsKind : uint32_t { None = 0, Harmed = 1, Helped = 2, SeverelyHarmed = 3 };
inline constexpr NewsKind kMaxNewsKind = NewsKind::SeverelyHarmed;
enum class ChildStage : uint32_t { None = 0, Expecting = 1, Born = 2 };
inline constexpr ChildStage kMaxChildStage = ChildStage::Born;
// Unset: records from old archives, who keep the full family.
enum class HouseholdKind : uint32_t { Unset = 0, Single = 1, Family = 2, NoSpouse = 3 };
inline constexpr HouseholdKind kMaxHouseholdKind = HouseholdKind::NoSpouse;
enum class ReplyResult : uint32_t { None = 0, Accepted = 1, Ended = 2, Refused = 3, Attacks = 4 };
inline constexpr ReplyResult kMaxReplyResult = ReplyResult::Attacks;
enum class InteractionKind : uint32_t {
    None = 0, Talk = 1, Job = 2, Family = 3, Battery = 4, Provoked = 6, Robbed = 7, Helped = 8, PaidFare = 9, Outing = 10
};
inline constexpr InteractionKind kMaxInteractionKind = InteractionKind::Outing;
// Bit numbers of PersonRecord::helpsGiven.
enum class SideEventKind : uint32_t { Battery = 0, Directions = 1, BusFare = 2, Beggar = 3, Addict = 4, Ride = 5, Visit = 6 };
inline constexpr SideEventKind kMaxSideEventKind = SideEventKind::Visit;

// Bits of PersonRecord::disclosures: what the person has told the player. The family bits are
// kDisclosureBackground << role.
inline constexpr uint32_t kDisclosureName = 0x001;
inline constexpr uint32_t kDisclosureJob = 0x002;
inline constexpr uint32_t kDisclosureBackground = 0x004;
inline constexpr uint32_t kDisclosureMother = 0x008;
inline constexpr uint32_t kDisclosureFather = 0x010;
inline constexpr uint32_t kDisclosureSpouse = 0x020;
inline constexpr uint32_t kDisclosureSibling = 0x040;
inline constexpr uint32_t kDisclosureChild = 0x080;
inline constexpr uint32_t kDisclosureAge = 0x100;
inline constexpr uint32_t kDisclosureAll = 0x1FF;
constexpr uint32_t FamilyDisclosure(FamilyRole role) { return kDisclosureBackground << static_cast<uint32_t>(role); }

// Bits of PersonRecord::memoryFlags. A "recalled" bit marks a memory already told in a greeting.
inline constexpr uint32_t kMemoryArgument = 0x02;
inline constexpr uint32_t kMemoryGoodOuting = 0x04;
inline constexpr uint32_t kMemoryBatteryRecalled = 0x10;
inline constexpr uint32_t kMemoryRobberyRecalled = 0x20;
inline constexpr uint32_t kMemoryArgumentRecalled = 0x40;
inline constexpr uint32_t kMemoryOutingRecalled = 0x80;

inline constexpr uint32_t kChildWaitMinutes = 10080;  // world minutes from Expecting to Born

// One persistent person. The comments give the range every writer keeps and the archive checks.
struct PersonRecord {
    uint32_t id = 0;                   // 1..32768, index + 1
    bool isFemale = false;
    uint32_t timesMet = 0;             // 0..1,000,000
    int32_t model = -1;                // -1 not yet seen, else 0..311
    int32_t pedType = -1;              // -1 not yet seen, else 4..23
    Vec3 position;               // a valid world position
    float heading = 0;                 // finite
    float health = 100;                // 0..10,000
    uint32_t area = 0;                 // 0..255, 0 outdoors
    bool hasPresence = false;          // model, pedType and position are valid
    bool alive = true;
    uint32_t disclosures = 0;          // kDisclosure* bits, 0..0x1FF
    int32_t affinity = 0;              // -100..100
    uint32_t anger = 0;                // 0..100
    uint32_t encounters = 0;           // 0..1,000,000
    ReplyResult lastResult = ReplyResult::None;
    uint32_t talks = 0;                // 0..1,000,000
    uint32_t meetings = 0;             // 0..1,000,000
    uint32_t batteryHelps = 0;         // 0..1,000,000
    InteractionKind lastInteraction = InteractionKind::None;
    bool isContact = false;            // only with the Name bit of disclosures
    uint32_t robbed = 0;               // 0/1
    uint32_t helpsGiven = 0;           // bits 1 << SideEventKind, 0..0x7F
    uint32_t grudge = 0;               // 0..100
    uint32_t newsSubject = 0;          // person id of the last network news, 0 none
    NewsKind newsKind = NewsKind::None;
    uint32_t provocations = 0;         // 0..255
    uint32_t blocked = 0;              // 0/1
    uint32_t goodDates = 0;            // 0..1,000,000
    uint32_t homeVisits = 0;           // 0..1,000,000
    uint32_t datesAtLastVisit = 0;     // 0..goodDates
    ChildStage childStage = ChildStage::None;
    uint32_t childWaitMinutes = 0;     // 0..10,080
    uint32_t feud = 0;                 // 0/1
    uint32_t romanceStage = 0;         // 0..3; 3 = the partner (at most one alive)
    uint32_t familyOrigin = 0;         // id of the person whose relative this is, below id; 0 none
    FamilyRole familyRole = FamilyRole::Self;  // Mother..Child when familyOrigin != 0
    bool hasRoutine = false;
    Vec3 homePoint;
    Vec3 workPoint;
    Vec3 hangoutPoint;
    uint32_t lastDailyMessageDay = 0;  // 0..1,000,000
    uint32_t textEffectMinute = 0;     // 0..1,000,000,000
    uint32_t goodOutings = 0;          // 0..1,000,000
    uint32_t memoryFlags = 0;          // kMemory* bits, 0..255
    uint32_t busyUntilMinute = 0;      // 0..1,000,000,000
    bool originFemale = false;         // gender of the family origin
    HouseholdKind householdKind = HouseholdKind::Unset;

    bool operator==(const PersonRecord&) const = default;
};

struct Appointment {
    uint32_t personId = 0;             // 1..person count; one appointment per person
    AppointmentState state = AppointmentState::Free;
    uint32_t msUntilDue = 0;           // 0..3,600,000; counts down while Scheduled
    uint32_t msWaitWindow = 0;         // 0..600,000
    float x = 0, y = 0, z = 0;         // the meeting point, a valid world position
    ActivityKind activity = ActivityKind::Meal;
    bool operator==(const Appointment&) const = default;
};

// A link between persons a < b; a pair is linked at most once.
struct ConnectionRecord {
    uint32_t a = 0;
    uint32_t b = 0;
    ConnectionKind kind = ConnectionKind::Friend;
    bool operator==(const ConnectionRecord&) const = default;
};

struct MailRecord {
    uint32_t id = 0;                   // 1..nextMailId - 1, increasing in storage order
    uint32_t from = 0;                 // the contact whose conversation holds the message
    uint32_t subject = 0;              // the person a "{0}" in the text names; 0 none
    MailKind kind = MailKind::Text;
    uint64_t time = 0;                 // worldMinutes when made, 0..1,000,000,000
    bool outgoing = false;
    bool unread = false;
    bool isCall = false;
    std::string text;                  // 1..768 bytes, no byte below 0x20
    bool operator==(const MailRecord&) const = default;
};

// Storage for every person is reserved when the record is built, so appending a person never moves
// the records already stored and references to them stay valid. A copy keeps that reservation; so
// does a move, which is how start-up replaces the process-wide record with one read from disk.
struct WorldRecord {
    std::vector<PersonRecord> persons;
    std::vector<Appointment> appointments;
    std::vector<ConnectionRecord> connections;
    std::vector<MailRecord> mail;
    uint64_t worldMinutes = 0;         // 0..1,000,000,000
    uint32_t nextMailId = 1;           // 1..1,000,000,000
    int32_t honor = 0;                 // -100..100
    uint64_t savedAt = 0;              // Unix seconds of the last save attempt, 0..4,102,444,800
    uint32_t recycleCursor = 0;        // where the next search for a recyclable person starts; not saved

    WorldRecord() { persons.reserve(kMaxPersons); }
    WorldRecord(const WorldRecord& other);
    WorldRecord(WorldRecord&&) noexcept = default;
    WorldRecord& operator=(const WorldRecord& other);
    WorldRecord& operator=(WorldRecord&&) noexcept = default;
};

// The one world of the process, and its dirty flag: set by every change of persistent state (not by
// recycleCursor nor the running meeting countdowns) and by the world clock; cleared by a
// successful save.
extern WorldRecord worldRecord;
extern uint8_t saveDirty;

// Appends a new person (id = count + 1, no presence yet, household Family for about one in four)
// and returns it. Throws std::runtime_error("Archive full") at 32,768 persons. Does not set
// saveDirty; the caller does.
PersonRecord& CreatePersonRecord(WorldRecord& world, bool isFemale);
uint32_t PersonCount(const WorldRecord& world);
bool HasDisclosure(const PersonRecord& record, uint32_t mask);
// The household a new (or recycled) record of this id gets.
HouseholdKind NewHouseholdKind(uint32_t id);
