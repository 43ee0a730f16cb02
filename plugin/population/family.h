// Families. A person's family is never stored: it is derived from the person id every time it is
// needed, so the same person always has the same name, age, job and relatives. Once the player
// knows a person by name, its relatives become person records of their own, placed around it and
// linked to it, and it gets one friend or rival among nearby strangers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/population/world.h"

// Identity tables the family generator draws from; the jobs are catalog keys.
inline constexpr const char* kMaleFirstNames[36] = {
    "Miguel", "Carlos", "Luis", "David", "Marcus", "James", "Daniel", "Robert", "Andre", "Victor", "Ray", "Leon",
    "Tyrone", "Darnell", "Marcel", "Jamal", "Isaiah", "Roberto", "Eddie", "Frank", "Tony", "Calvin", "Dante", "Hector",
    "Ivan", "Jerome", "Kevin", "Lamar", "Mario", "Nathan", "Omar", "Pablo", "Quincy", "Ruben", "Samuel", "Trevor"};
inline constexpr const char* kFemaleFirstNames[36] = {
    "Elena", "Maria", "Rosa", "Diana", "Denise", "Angela", "Sandra", "Linda", "Ana", "Grace", "Carmen", "Lisa",
    "Tanya", "Monica", "Keisha", "Nicole", "Olivia", "Patrice", "Renee", "Sonia", "Tina", "Valerie", "Yolanda", "Zoe",
    "Alicia", "Bianca", "Camila", "Dolores", "Erica", "Felicia", "Gloria", "Hannah", "Irene", "Jasmine", "Kayla", "Lorena"};
inline constexpr const char* kSurnames[40] = {
    "Herrera", "Williams", "Garcia", "Walker", "Miller", "Reyes", "Davis", "Torres", "Brooks", "Bennett",
    "Carter", "Morales", "Jackson", "Ramirez", "Johnson", "Flores", "Harris", "Mendoza", "Cooper", "Ortiz",
    "Parker", "Rivera", "Stewart", "Vargas", "Wright", "Castillo", "Fisher", "Gomez", "Hayes", "Jimenez",
    "Knight", "Lopez", "Monroe", "Navarro", "Owens", "Perez", "Quinn", "Rojas", "Sanders", "Tucker"};
inline constexpr const char* kJobKeys[8] = {"Tamirci", "Sofor", "Asci", "Tezgahtar", "Elektrikci", "Guvenlikci", "Postaci", "Berber"};
inline constexpr const char* kRetiredJobKey = "Emekli";
inline constexpr const char* kStrangerKey = "Yabanci";

// A list of at most two member ids (no family slot has more siblings or children than that).
struct MemberIds {
    uint32_t ids[2] = {0, 0};
    uint32_t count = 0;
    void push_back(uint32_t id) { if (count < 2) ids[count++] = id; }
    void clear() { count = 0; }
    bool empty() const { return count == 0; }
    uint32_t size() const { return count; }
    uint32_t front() const { return count ? ids[0] : 0; }
    uint32_t operator[](uint32_t i) const { return ids[i]; }
    const uint32_t* begin() const { return ids; }
    const uint32_t* end() const { return ids + count; }
    bool operator==(const MemberIds& o) const {
        return count == o.count && (count < 1 || ids[0] == o.ids[0]) && (count < 2 || ids[1] == o.ids[1]);
    }
};

// One member. Member ids are the family's person id * 8 + role, not person ids; 0 = none.
struct FamilySlot {
    uint32_t id = 0;
    std::string name;                  // first name, initial and surname: "Miguel K. Herrera"
    uint32_t age = 0;
    std::string_view job;              // a job catalog key, or "Emekli" for the parents
    uint32_t motherId = 0, fatherId = 0, spouseId = 0;
    MemberIds siblings;
    MemberIds children;
};

// Six slots indexed by FamilyRole.
struct Family {
    FamilySlot slots[6];
    FamilySlot& operator[](FamilyRole role) { return slots[static_cast<uint32_t>(role)]; }
    const FamilySlot& operator[](FamilyRole role) const { return slots[static_cast<uint32_t>(role)]; }
};

// The family of the record's own id. Throws std::runtime_error("Invalid family ID") for id 0 or
// above 32,768.
Family BuildFamily(const PersonRecord& record);
// The family seen from the person: for a relative, re-centred on its place in its origin's family.
// Throws std::runtime_error("Invalid family origin") for an origin that is not an earlier person
// or a role outside Mother..Child.
Family GetFamily(const PersonRecord& record);
void CopyFamilyMember(const Family& source, Family& target, uint32_t k, uint32_t memberId);
bool HasChild(const PersonRecord& record);
bool HasSpouse(const PersonRecord& record);

// Creates the missing relatives of a known person, links them, and gives the person a friend or
// rival nearby. Ids outside 1..person count do nothing.
void GenerateFamily(WorldRecord& world, uint32_t id);
// GenerateFamily on the process-wide world, the new records put into the person grid, the world
// marked dirty.
void EnsureFamily(uint32_t id);
// The families step of start-up: EnsureFamily for every person (present before the call) who is no
// relative and whose name the player knows, in id order. The same result as calling EnsureFamily
// for each, built with lookups shared over the whole pass.
void EnsureKnownFamilies();

// The generated full name once the player has learned it, else the catalog key "Yabanci".
std::string DisplayName(const PersonRecord& record);

// Game minutes pass for every living person who expects the player's child: each child waits at
// most until its term and is born then, with the birth notice shown once for each.
void AdvanceExpectedChildren(WorldRecord& world, uint32_t minutes);
