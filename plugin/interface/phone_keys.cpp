/*
 * Turns the six phone keys into page changes and actions once per call of HandlePhoneKeys. A
 * running key capture takes the frame first; otherwise the keys are polled, due replies are
 * delivered, and an open phone passes the keys to its notice, to Back or to the current page's
 * handler, in that order. The handlers share phoneState: page selects the handler, and row, tab
 * and contact carry the selection from one page to the next. The meaning of row changes with the
 * page, so a page change normally goes through ShowPage, which sets it to 0. Handlers that change
 * the world record call SaveArchive themselves.
 */
#include "plugin/interface/phone_keys.h"

#include <cmath>
#include <vector>

#include "plugin/core/bindings.h"
#include "plugin/core/lowbias32.h"
#include "plugin/core/process.h"
#include "plugin/core/settings.h"
#include "plugin/core/ticks.h"
#include "plugin/host/entity.h"
#include "plugin/host/game.h"
#include "plugin/interface/language.h"
#include "plugin/interface/phone_pages.h"
#include "plugin/interface/phone_screen.h"
#include "plugin/interface/ui_pass.h"
#include "plugin/media/phone_state.h"
#include "plugin/population/connections.h"
#include "plugin/population/save.h"
#include "plugin/population/world.h"
#include "plugin/social/activity.h"
#include "plugin/social/invitations.h"
#include "plugin/social/life_offers.h"
#include "plugin/social/messages.h"
#include "plugin/social/routines.h"
#include "plugin/social/side_events.h"

PhoneKeysProcess phoneKeysProcess;

namespace {

constexpr int32_t kEscapeKey = 0x1B;
// With N actions the rows run from 0 to N: row N is the reset row and must not be used as an index
// into keyBindings.
constexpr uint32_t kControlEntries = kControlActionCount + 1;  // the bindings, then the reset row
constexpr uint32_t kReplyDelayMs = 2500;
constexpr uint32_t kReplySpreadMs = 3500;
constexpr uint32_t kRoutineMarkerMs = 180000;
constexpr int32_t kRoutineBlipDisplay = 2;
constexpr int32_t kRoutineBlipIcon = 37;

// The six phone keys pressed in this frame (newly down).
struct PhoneKeys {
    bool up = false, down = false, left = false, right = false, select = false, back = false;
    bool Any() const { return up || down || left || right || select || back; }
};

// Polls all six keys without stopping at the first hit, because each has its own latch that tells
// a new press from a held key. The latch order matters only in that an index must stay with its
// action.
PhoneKeys PollPhoneKeys() {
    uint8_t (&latch)[6] = phoneKeysProcess.phoneKeyLatch;
    PhoneKeys keys;
    keys.up = IsActionPressed(ControlAction::PhoneUp, latch[0]);
    keys.down = IsActionPressed(ControlAction::PhoneDown, latch[1]);
    keys.left = IsActionPressed(ControlAction::PhoneLeft, latch[2]);
    keys.right = IsActionPressed(ControlAction::PhoneRight, latch[3]);
    keys.select = IsActionPressed(ControlAction::PhoneSelect, latch[4]);
    keys.back = IsActionPressed(ControlAction::PhoneBack, latch[5]);
    return keys;
}

// Person ids count from 1 and 0 means nobody, so a valid id belongs to persons[id - 1]. Code that
// indexes with an id from phoneState checks it here first.
bool NamesPerson(uint32_t personId) { return personId != 0 && personId <= PersonCount(worldRecord); }


// Only page and row change here. Tab, contact and the scroll positions survive, so a page that
// needs them fresh must have them set by the caller.
void ShowPage(PhonePage page) {
    phoneState.page = page;
    phoneState.row = 0;
}

// A list of n rows: the row brought into the list first, then Up and Down move it round.
void WrapRow(uint32_t n, const PhoneKeys& keys) {
    uint32_t& row = phoneState.row;
    row = NormalisedRow(row, n);
    // Leaves before the modulo below, which would divide by zero on an empty list.
    if (n == 0) return;
    // n is added before 1 is taken off because the row is unsigned: with 5 rows, Up on row 0 gives
    // (0 + 5 - 1) % 5 = 4. Up and Down pressed together cancel out.
    if (keys.up) row = (row + n - 1) % n;
    if (keys.down) row = (row + 1) % n;
}

// Step 1: while the Controls page waits for a key, the frame belongs to the capture alone.
bool HandleKeyCapture() {
    // Returns true when the capture used the frame; HandlePhoneKeys then stops, so neither the
    // page handlers nor the delayed replies run until a key has been caught.
    if (!phoneSession.phoneOpen || phoneState.page != PhonePage::Controls || !phoneState.capturingKey) return false;
    PhoneKeysProcess& keys = phoneKeysProcess;
    if (keys.captureArmed) {
        CaptureKey(keys.captureKeyState);  // only what is down already: the Select that started it
        keys.captureArmed = 0;
        return true;
    }
    const int32_t key = CaptureKey(keys.captureKeyState);
    // No new key yet: capturingKey stays set and the next frame asks again.
    if (key == 0) return true;
    phoneState.capturingKey = 0;
    phoneSession.phoneRedraw = 1;
    // Escape ends the capture and leaves the binding as it was, so it cannot be bound from this
    // page.
    if (key != kEscapeKey) {
        const uint32_t row = phoneState.row % kControlEntries;
        // The reset row has no binding to write to, so a key caught there is dropped.
        if (row < kControlActionCount) {
            keyBindings[row].primary = key;
            WriteControls(SettingsPath());
        }
    }
    // The captured key acts on nothing else: not on the phone, nor as the close key while it is held.
    for (uint8_t& latch : keys.phoneKeyLatch) latch = 1;
    phoneSession.closeKeyBlocked = 1;
    return true;
}

// Copies values owned by other modules into phoneState, where the pages read them. It has to run
// before the page handlers: HandleConversation counts the typing line, and the contact's action
// rows depend on activityContact.
void RefreshDerivedFields() {
    bool typing = false;
    for (const DelayedReply& reply : messagesProcess.delayedReplies) typing = typing || reply.personId == phoneState.contact;
    phoneState.typing = typing ? 1 : 0;
    phoneState.sideEventsShown = sideEventsProcess.sideEventsEnabled ? 1 : 0;
    phoneState.scaleShown = ScalePercentOf(plugin.uiScale);
    const uint32_t partner = ActivityPartnerId();
    // 0 stands for no partner, so the first test keeps an unset contact of 0 from matching an
    // activity that does not exist.
    phoneState.activityContact = partner != 0 && partner == phoneState.contact ? phoneState.contact : 0;
}

// Goes one level up the page tree, whatever path led to the page: a conversation opened from the
// inbox also returns to the contact's actions. Back on Contacts closes the phone.
void HandleBack() {
    switch (phoneState.page) {
    case PhonePage::Contacts:
        ClosePhone();
        phoneState.row = 0;
        break;
    case PhonePage::MeetingsList:
    case PhonePage::Settings:
    case PhonePage::ContactDetails:
    case PhonePage::Inbox: ShowPage(PhonePage::Contacts); break;
    case PhonePage::MeetingDetails: ShowPage(PhonePage::MeetingsList); break;
    case PhonePage::Conversation:
    case PhonePage::PlanActivity:
    case PhonePage::ActivityTalk: ShowPage(PhonePage::ContactActions); break;
    case PhonePage::ContactActions: ShowPage(PhonePage::ContactDetails); break;
    case PhonePage::Compose:
        // The conversation is opened through OpenConversation, not ShowPage, so the row has to be
        // reset by hand.
        OpenConversation(phoneState.contact);
        phoneState.row = 0;
        break;
    case PhonePage::Controls: ShowPage(PhonePage::Settings); break;
    }
}

bool IsTopPage(PhonePage page) {
    return page == PhonePage::Contacts || page == PhonePage::Inbox || page == PhonePage::MeetingsList ||
           page == PhonePage::Settings;
}

// Left and Right on a top page: the neighbour along Contacts, Inbox, MeetingsList, Settings.
void StepTopRing(const PhoneKeys& keys) {
    // The caller must have checked IsTopPage: the search below has no end condition besides
    // finding the page in the ring.
    if (!keys.left && !keys.right) return;
    constexpr PhonePage ring[4] = {PhonePage::Contacts, PhonePage::Inbox, PhonePage::MeetingsList, PhonePage::Settings};
    uint32_t at = 0;
    while (ring[at] != phoneState.page) ++at;
    // Adding 3 modulo 4 is one step back without going below zero: Left on Contacts gives (0 + 3)
    // % 4 = 3, Settings. Left wins when both keys are pressed.
    ShowPage(ring[(at + (keys.left ? 3u : 1u)) % 4u]);
}

void HandleContacts(const PhoneKeys& keys) {
    // Only a key that needs the list scans the records for it.
    if (!keys.up && !keys.down && !keys.select) return;
    const std::vector<uint32_t> contacts = ListContacts(worldRecord.persons);
    WrapRow(static_cast<uint32_t>(contacts.size()), keys);
    if (!keys.select || contacts.empty()) return;
    // The list holds person ids, not indexes, so the contact stays the same person when the list
    // order changes.
    phoneState.contact = contacts[phoneState.row];
    phoneState.page = PhonePage::ContactDetails;
    phoneState.networkScroll = 0;
    phoneState.tab = static_cast<uint32_t>(ContactTab::Info);
}

void HandleMeetingsList(const PhoneKeys& keys) {
    const uint32_t n = static_cast<uint32_t>(worldRecord.appointments.size());
    WrapRow(n, keys);
    if (!keys.select || n == 0) return;
    phoneState.page = PhonePage::MeetingDetails;  // the row stays the appointment's index
    phoneState.tab = 0;
}

void HandleInbox(const PhoneKeys& keys) {
    if (!keys.up && !keys.down && !keys.select) return;
    const std::vector<const MailRecord*> inbox = ListInboxMessages(worldRecord);
    WrapRow(static_cast<uint32_t>(inbox.size()), keys);
    if (!keys.select || inbox.empty()) return;
    const uint32_t sender = inbox[phoneState.row]->from;
    OpenConversation(sender);
}

void HandleConversation(const PhoneKeys& keys) {
    if (keys.up || keys.down) {
        const size_t n = BuildThreadLines(worldRecord, phoneState.contact, phoneState.typing != 0).size();
        // The scroll counts lines back from the end of the thread, 0 being the newest. The limit
        // keeps the window full: with 10 lines and room for 6 it would be 4. A thread that fits
        // gets 0, which also avoids an unsigned underflow.
        const uint32_t limit = n > kVisibleThreadLines ? static_cast<uint32_t>(n - kVisibleThreadLines) : 0;
        if (keys.up && phoneState.threadScroll < limit) ++phoneState.threadScroll;
        if (keys.down && phoneState.threadScroll > 0) --phoneState.threadScroll;
    }
    if (keys.select) {
        // Select answers a waiting invitation only at the end of the thread; scrolled back, it
        // opens Compose like Right does.
        const bool plan = phoneState.threadScroll == 0 && IsInvitationWaiting(worldRecord, phoneState.contact);
        ShowPage(plan ? PhonePage::PlanActivity : PhonePage::Compose);
    } else if (keys.right) {
        ShowPage(PhonePage::Compose);
    }
}

// The player's text of the Compose row, and the contact's reply on its way when it was sent.
void SendText(uint32_t textKind) {
    // A copy of the contact, used for the whole exchange, so that opening the conversation cannot
    // change whom the text goes to.
    const uint32_t contact = phoneState.contact;
    OpenConversation(contact);
    const uint32_t minuteOfDay = GameMinuteOfDay();
    const TextReply reply = ReplyToText(worldRecord, contact, textKind);
    phoneState.notice = reply.status;
    // A status means the text was not simply accepted and is shown as a notice; then no reply is
    // queued, nor when the reply is empty.
    if (phoneState.notice.empty() && reply.reply[0] != '\0') {
        // The delay lies between 2500 and 5999 ms: a hash remainder of 1000 gives 3500 ms. It is
        // derived from the game minute and the contact, so the same contact in the same minute
        // gets the same delay.
        const uint32_t delay = kReplyDelayMs + Lowbias32(minuteOfDay + contact) % kReplySpreadMs;
        messagesProcess.delayedReplies.push_back({contact, reply.reply, DeadlineAfter(NowTick(), delay)});
    }
    phoneState.threadScroll = 0;
    // The player's own messages are left out; only what the contact sent can be unread.
    for (MailRecord& mail : worldRecord.mail) {
        if (mail.from == contact && !mail.outgoing) mail.unread = false;
    }
    saveDirty = 1;
    phoneSession.phoneRedraw = 1;
    SaveArchive();  // a refused text too: the conversation was read
}

void HandleCompose(const PhoneKeys& keys) {
    uint32_t& row = phoneState.row;
    // Brings a row left over from elsewhere into range before it is used as the text kind.
    row %= kTextKindCount;
    if (keys.up) row = (row + kTextKindCount - 1) % kTextKindCount;
    if (keys.down) row = (row + 1) % kTextKindCount;
    if (keys.select) SendText(row);
}

void HandleContactActions(HostPed* player, const PhoneKeys& keys) {
    // The number of rows comes from the same phoneState that RefreshDerivedFields updated this
    // frame, so a row beyond the current choices is corrected before Select acts on it.
    WrapRow(ChoiceRowsOf(phoneState).count, keys);
    if (!keys.select) return;
    switch (phoneState.row) {
    case 0: ShowPage(PhonePage::Compose); break;
    case 1: ShowPage(IsActivityWithContact(phoneState) ? PhonePage::ActivityTalk : PhonePage::PlanActivity); break;
    case 2:
        // Row 2 is a shortcut that skips the planning page. InviteContact receives only the
        // player, so the activity must be in phoneState before the call.
        phoneState.plannedActivity = static_cast<uint32_t>(ActivityKind::Meal);
        InviteContact(player);
        break;
    // Rows from 3 on end the running activity. The save follows EndActivity so that the archive
    // holds the ended state.
    default:
        EndActivity(true);
        SaveArchive();
        phoneState.notice = "ACT_CANCELLED";
        break;
    }
}

void HandlePlanActivity(HostPed* player, const PhoneKeys& keys) {
    WrapRow(ChoiceRowsOf(phoneState).count, keys);
    if (!keys.select) return;
    // The row number is stored as the activity kind, so the order of the choices on this page must
    // match the values of ActivityKind.
    phoneState.plannedActivity = phoneState.row;
    InviteContact(player);
}

void HandleActivityTalk(const PhoneKeys& keys) {
    WrapRow(ChoiceRowsOf(phoneState).count, keys);
    if (keys.select) SayActivityReply(phoneState.row);
}

void HandleMeetingDetails(HostPed* player, const PhoneKeys& keys) {
    std::vector<Appointment>& appointments = worldRecord.appointments;
    // The row is an index into a list that can shrink between frames, so it is checked on every
    // call before the reference below is taken.
    if (phoneState.row >= appointments.size()) {
        // The appointment went while the page showed it: back to the list.
        ShowPage(PhonePage::MeetingsList);
        // This can happen without a key press, when nothing else has asked for a redraw.
        phoneSession.phoneRedraw = 1;
        return;
    }
    Appointment& appointment = appointments[phoneState.row];
    const Vec3 point{appointment.x, appointment.y, appointment.z};
    // Worked out every frame, since the player moves while the page is open. The cast drops the
    // fraction: 12.9 becomes 12.
    phoneState.distance = static_cast<uint32_t>(std::sqrt(DistanceSq(EntityPosition(player), point)));
    // There are two tabs, so any direction key switches to the other one. The switch comes before
    // Select is looked at, which therefore acts on the new tab.
    if (keys.up || keys.down || keys.left || keys.right) phoneState.tab = phoneState.tab == 0 ? 1 : 0;
    if (!keys.select) return;
    const bool live = IsAppointmentLive(appointment);
    if (phoneState.tab == 1 && live) {
        appointment.state = AppointmentState::Ended;
        // Ending the appointment also ends an activity running with the same person. The test for
        // 0 is needed because an absent partner is 0 as well.
        if (appointment.personId != 0 && ActivityPartnerId() == appointment.personId) EndActivity(false);
        saveDirty = 1;
        SaveArchive();
        phoneState.notice = "PHONE_INVITE_CANCEL";
    } else {
        // Nothing but the notice changes here: a live appointment on tab 0 gets the route text,
        // and one no longer live gets the cancelled text on either tab.
        phoneState.notice = live ? "PHONE_ROUTE_READY" : "PHONE_CANCELLED";
    }
}

// The contact's usual place at this hour on the radar, for three minutes.
void MarkRoutinePlace(const PersonRecord& record) {
    // The place is given away only when the person has a routine and the player has learnt of the
    // job.
    if (!record.hasRoutine || !HasDisclosure(record, kDisclosureJob)) {
        phoneState.notice = "ROUTINE_NOT_READY";
        return;
    }
    Vec3 place;
    GetRoutinePlace(place, record, GameMinuteOfDay(), worldRecord.worldMinutes);
    RoutinesProcess& routines = routinesProcess;
    // One marker at a time: the earlier one is removed before its handle is overwritten, or it
    // could no longer be removed through this field. -1 means no marker.
    if (routines.routineRouteBlip != -1) HostRemoveBlip(routines.routineRouteBlip);
    routines.routineRouteBlip = HostAddCoordBlip(place, kRoutineBlipDisplay);
    if (routines.routineRouteBlip == -1) {
        phoneState.notice = "ROUTINE_NOT_READY";  // the game gave no marker
        return;
    }
    HostSetBlipIcon(routines.routineRouteBlip, kRoutineBlipIcon);
    // Only the deadline is noted here; it is set after the marker is known to exist, and a later
    // request starts the three minutes anew.
    routines.routineRouteBlipUntil = DeadlineAfter(NowTick(), kRoutineMarkerMs);
    phoneState.notice = "ROUTINE_ROUTE_READY";
}

void StartFamilyPlan(PersonRecord& record) {
    // Every condition must hold at once, with limits that differ in kind: an affinity of 70 is
    // enough, while an anger or grudge of 20 is already too much. A childStage other than None
    // refuses a second plan and gets its own notice.
    const bool ready = IsRomanceCandidate(record) && record.romanceStage >= 3 && record.goodDates >= 5 &&
                       record.homeVisits >= 2 && record.affinity >= 70 && record.anger < 20 && record.grudge < 20 &&
                       record.blocked == 0 && record.childStage == ChildStage::None;
    if (!ready) {
        phoneState.notice = record.childStage != ChildStage::None ? "ROMANCE_PLAN_EXISTS" : "ROMANCE_PLAN_WAIT";
        return;
    }
    record.childStage = ChildStage::Expecting;
    record.childWaitMinutes = 0;
    phoneState.notice = "ROMANCE_PLAN_ACCEPTED";
    saveDirty = 1;
    SaveArchive();
}

void HandleContactDetails(const PhoneKeys& keys) {
    // Keeps the index below in range; a contact of 0 would wrap round to a huge index.
    if (!NamesPerson(phoneState.contact)) return;
    PersonRecord& record = worldRecord.persons[phoneState.contact - 1];
    // On the network tab Up and Down scroll, so only Left and Right change tabs there. On the
    // other tabs all four keys do.
    if (phoneState.tab == static_cast<uint32_t>(ContactTab::Network)) {
        if (keys.up || keys.down) {
            // Three links show at a time: the scroll runs over the positions that keep three in view.
            const uint32_t links = CountConnections(worldRecord, record.id);
            // With 6 links there are 4 positions, 0 to 3, the last showing links 3 to 5. Up to 3
            // links fit at once and leave the single position 0, so the modulo is never by zero
            // and links - 2 cannot underflow.
            const uint32_t positions = links >= 4 ? links - 2 : 1;
            uint32_t& scroll = phoneState.networkScroll;
            scroll = keys.up ? (scroll + positions - 1) % positions : (scroll + 1) % positions;
        }
        if (keys.left) StepContactTab(record, -1);
        if (keys.right) StepContactTab(record, 1);
    } else {
        if (keys.left || keys.up) StepContactTab(record, -1);
        if (keys.right || keys.down) StepContactTab(record, 1);
    }
    if (!keys.select) return;
    // The tab is read after the steps above, so Select pressed together with a direction key acts
    // on the tab just reached.
    switch (static_cast<ContactTab>(phoneState.tab)) {
    case ContactTab::Info:
    case ContactTab::Family:
    case ContactTab::Memories:
    case ContactTab::Actions: ShowPage(PhonePage::ContactActions); break;
    case ContactTab::Messages: OpenConversation(record.id); break;
    case ContactTab::Network: break;
    case ContactTab::Routine: MarkRoutinePlace(record); break;
    case ContactTab::RomanceFamily: StartFamilyPlan(record); break;
    }
}

void HandleSettings(const PhoneKeys& keys) {
    uint32_t& row = phoneState.row;
    // The mask wraps the unsigned row over the four settings: Up on row 0 gives 3, and Down on row
    // 3 gives 0. It works only because the count is a power of two.
    if (keys.up) row = (row - 1) & 3u;
    if (keys.down) row = (row + 1) & 3u;
    if (!keys.select) return;
    switch (static_cast<SettingsRow>(row & 3u)) {
    case SettingsRow::Controls: ShowPage(PhonePage::Controls); return;
    case SettingsRow::Language: CycleLanguage(1); break;
    case SettingsRow::SideEvents: {
        bool& enabled = sideEventsProcess.sideEventsEnabled;
        enabled = !enabled;
        // Switching the events off also ends those in progress; switching them on starts nothing
        // here.
        if (!enabled) EndSideEvents();
        WriteSideEventsSetting(enabled, SettingsPath());
        break;
    }
    case SettingsRow::Scale: CycleUiScale(SettingsPath()); break;
    }
    // The page is drawn again this very frame: it shows the new values at once.
    RefreshDerivedFields();
    phoneSession.phoneRedraw = 1;
}

void HandleControls(const PhoneKeys& keys) {
    uint32_t& row = phoneState.row;
    row %= kControlEntries;
    if (keys.up) row = (row + kControlEntries - 1) % kControlEntries;
    if (keys.down) row = (row + 1) % kControlEntries;
    if (!keys.select) return;
    if (row < kControlActionCount) {
        phoneState.capturingKey = 1;
        // Select is still down in this frame. Arming makes the next frame's capture only record
        // the keys already held, or Select would be bound to the action at once.
        phoneKeysProcess.captureArmed = 1;
        return;
    }
    // The reset must come before the write, which stores the bindings as they then stand.
    ResetKeyBindings();
    WriteControls(SettingsPath());
    phoneState.notice = "CTRL_RESET_DONE";
}

void HandlePageKeys(HostPed* player, const PhoneKeys& keys) {
    // The page at the start of the frame, kept because a handler may change it.
    const PhonePage before = phoneState.page;
    switch (before) {
    case PhonePage::Contacts: HandleContacts(keys); break;
    case PhonePage::MeetingsList: HandleMeetingsList(keys); break;
    case PhonePage::Settings: HandleSettings(keys); break;
    case PhonePage::ContactDetails: HandleContactDetails(keys); break;
    case PhonePage::MeetingDetails: HandleMeetingDetails(player, keys); break;
    case PhonePage::Inbox: HandleInbox(keys); break;
    case PhonePage::Conversation: HandleConversation(keys); break;
    case PhonePage::Compose: HandleCompose(keys); break;
    case PhonePage::ContactActions: HandleContactActions(player, keys); break;
    case PhonePage::PlanActivity: HandlePlanActivity(player, keys); break;
    case PhonePage::ActivityTalk: HandleActivityTalk(keys); break;
    case PhonePage::Controls: HandleControls(keys); break;
    }
    // Left and Right move along the ring only if the handler stayed on its page, so a Select in
    // the same frame keeps the page it opened. The test also gives StepTopRing the top page it
    // relies on.
    if (IsTopPage(before) && phoneState.page == before) StepTopRing(keys);
}

}  // namespace

void HandlePhoneKeys(HostPed* player) {
    if (HandleKeyCapture()) return;
    // Polled even with the phone closed, so that the latches keep up with the keys; replies are
    // likewise delivered to a closed phone.
    const PhoneKeys keys = PollPhoneKeys();
    DeliverDelayedReplies();
    if (!phoneSession.phoneOpen) return;
    RefreshDerivedFields();

    // A notice blocks the page beneath it: Select or Back clears it and does nothing else in that
    // frame, and other keys are ignored. These presses do not renew phoneLastInputTick.
    if (!phoneState.notice.empty()) {
        if (keys.select || keys.back) phoneState.notice.clear();
        phoneSession.phoneRedraw = 1;
        return;
    }
    if (keys.Any()) {
        phoneSession.phoneRedraw = 1;
        phoneSession.phoneLastInputTick = NowTick();
    }
    // Back wins over the other keys of the frame, which are dropped.
    if (keys.back) {
        HandleBack();
        return;
    }
    HandlePageKeys(player, keys);
}
