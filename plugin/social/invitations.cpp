#include "plugin/social/invitations.h"

#include <algorithm>
#include <string>

#include "plugin/core/catalog.h"
#include "plugin/core/log.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/host/tasks.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/registry.h"
#include "plugin/population/restore.h"
#include "plugin/population/save.h"
#include "plugin/social/meetings.h"
#include "plugin/social/routines.h"
#include "plugin/social/venues.h"

InvitationsProcess invitationsProcess;

namespace {

constexpr int32_t kMinAffinity = 20;
constexpr uint32_t kMaxAnger = 25;    // refused from this much on
constexpr uint32_t kMaxGrudge = 30;
constexpr uint32_t kVenueSeedFactor = 977;

// The spots tried around the player when no venue suits the plan, in this order.
struct SpotOffset {
    float dx, dy;
};
constexpr SpotOffset kSpotOffsets[] = {{18, 0}, {0, 18}, {-18, 0}, {0, -18}, {26, 12}, {-26, -12}};

bool NamesPerson(const WorldRecord& world, uint32_t personId) {
    return personId != 0 && personId <= PersonCount(world);
}

// The contact's ped, when it is bound to a live one, may take an invitation: a street ped on foot,
// free and with the plug-in's task slot empty. A contact without a live ped passes.
bool IsContactPedFree(uint32_t personId, HostPed* player) {
    PedRef ref;
    const HostPool* pool = HostPedPool();
    if (!FindPedOfPerson(personId, ref) || !IsPoolUsable(pool) || !IsPedRefLive(pool, ref)) return true;
    HostPed* ped = PedOfRef(pool, ref);
    return IsAmbientPed(ped, player) && !PedIsInVehicle(ped) && !IsPedBusy(ped) && !IsTaskSlotTaken(ped);
}

// No story mission, on foot, outdoors and free.
bool IsPlayerFree(HostPed* player) {
    return !HostIsStoryRunning() && !PedIsInVehicle(player) && EntityArea(player) == 0 && !IsPedBusy(player);
}

// The first of the spots around the player on ground within 4 units of his height and free of
// anything in the way; the point lies one unit above the ground.
bool FindSpotNearPlayer(const Vec3& player, HostPed* ignore, Vec3& point) {
    for (const SpotOffset& offset : kSpotOffsets) {
        Vec3 candidate{player.x + offset.dx, player.y + offset.dy, player.z};
        if (FindSpawnSpot(&candidate, ignore, false)) {
            point = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsAppointmentLive(const Appointment& appointment) {
    return appointment.state == AppointmentState::Scheduled || appointment.state == AppointmentState::Due;
}

bool HasLiveAppointment(const WorldRecord& world, uint32_t personId) {
    for (const Appointment& a : world.appointments) {
        if (a.personId == personId && IsAppointmentLive(a)) return true;
    }
    return false;
}

bool CanBeInvited(const PersonRecord& record) {
    // A blocked person never starts an outing, so a meeting with one could never take place.
    return record.alive && record.hasPresence && record.area == 0 && record.isContact &&
           record.affinity >= kMinAffinity && record.anger < kMaxAnger && record.grudge < kMaxGrudge &&
           record.robbed == 0 && record.blocked == 0;
}

bool AddAppointment(WorldRecord& world, uint32_t personId, float x, float y, float z, uint32_t msUntilDue,
                    uint32_t msWaitWindow) {
    if (!NamesPerson(world, personId) || !CanBeInvited(world.persons[personId - 1])) return false;
    std::vector<Appointment>& list = world.appointments;
    const Appointment fresh{personId, AppointmentState::Scheduled, msUntilDue, msWaitWindow, x, y, z, ActivityKind::Meal};
    const auto own = std::find_if(list.begin(), list.end(), [&](const Appointment& a) { return a.personId == personId; });
    if (own != list.end()) {
        if (IsAppointmentLive(*own)) return false;
        *own = fresh;
    } else {
        if (list.size() >= kMaxAppointments) {
            const auto finished = std::find_if(list.begin(), list.end(), [](const Appointment& a) { return !IsAppointmentLive(a); });
            if (finished == list.end()) return false;
            list.erase(finished);
        }
        list.push_back(fresh);
    }
    // What the runtime remembers of an earlier meeting (started, arrived, the point resolved) must
    // not carry over: the new meeting would never start.
    ResetMeetingRuntime(personId);
    return true;
}

void InviteContact(HostPed* player) {
    WorldRecord& world = worldRecord;
    const uint32_t contact = phoneState.contact;
    if (!NamesPerson(world, contact)) return;
    PersonRecord& person = world.persons[contact - 1];
    std::string& answer = phoneState.notice;
    if (person.busyUntilMinute > world.worldMinutes) {  // family plans
        answer = "PHONE_INVITE_BUSY";
        return;
    }
    const uint32_t now = NowTick();
    if (HasLiveAppointment(world, contact)) {
        answer = "PHONE_INVITE_ACTIVE";
        return;
    }
    const auto gap = invitationsProcess.inviteCooldowns.find(contact);
    if (gap != invitationsProcess.inviteCooldowns.end() && !IsDeadlinePassed(now, gap->second)) {
        answer = "PHONE_INVITE_BUSY";
        return;
    }
    if (!person.alive || !person.hasPresence) {
        answer = "PHONE_UNAVAILABLE";
        return;
    }
    if (person.grudge >= kMaxGrudge || person.anger >= kMaxAnger || person.robbed != 0 || person.blocked != 0) {
        answer = "PHONE_INVITE_REFUSED";
        return;
    }
    if (!CanBeInvited(person)) {
        answer = "PHONE_INVITE_REJECT";
        return;
    }
    ReleaseRoutinePed(contact);  // stays released whatever the answer below
    if (!IsContactPedFree(contact, player)) {
        answer = "PHONE_INVITE_BUSY";
        return;
    }
    if (!IsPlayerFree(player)) {
        answer = "PHONE_INVITE_SAFE";
        return;
    }

    const Vec3 at = EntityPosition(player);
    const ActivityKind planned = static_cast<ActivityKind>(phoneState.plannedActivity);
    const Venue* venue = PickVenueForActivity(at.x, at.y, contact * kVenueSeedFactor + now, planned);
    Vec3 point;
    uint32_t due = kSpotDueMs, window = kSpotWaitMs;
    if (venue != nullptr) {
        point = {venue->x, venue->y, venue->z};
        Vec3 sidewalk;
        if (FindSidewalkPoint(venue->x, venue->y, venue->z, player, &sidewalk, kVenueRadius)) point = sidewalk;
        due = kVenueDueMs;
        window = kVenueWaitMs;
    } else if (!FindSpotNearPlayer(at, player, point)) {
        answer = "PHONE_INVITE_NO_SPOT";
        return;
    }
    if (!AddAppointment(world, contact, point.x, point.y, point.z, due, window)) {
        answer = "PHONE_INVITE_FULL";
        return;
    }
    // Only a kind the archive can hold is stored: any other value would make every later save fail.
    // The appointment then keeps its Meal.
    if (planned <= kMaxActivityKind) {
        for (Appointment& a : world.appointments) {
            if (a.personId == contact && IsAppointmentLive(a)) a.activity = planned;
        }
    }
    invitationsProcess.inviteCooldowns[contact] = DeadlineAfter(now, kInviteGapMs);
    answer = venue != nullptr ? TranslateFormat("PHONE_INVITE_VENUE", venue->key) : std::string("PHONE_INVITE_ACCEPT");
    saveDirty = 1;
    SaveArchive();
    WriteLogLine("MEETING scheduled identity=" + std::to_string(contact));
}
