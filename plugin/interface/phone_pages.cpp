/*
 * Turns the contact and message pages of the phone into rectangles and texts appended to the
 * caller's DrawList. AddContactPageBody picks one body by phone.page, and each body reads the
 * world and the phone state afresh without changing either, so a row or scroll left over from a
 * longer list has to be brought into range here before it is used. Thread layout and choice rows
 * live in functions of their own, outside the unnamed namespace, so that drawing and key handling
 * can count the same lines and rows. A text goes to the list as a bare catalog key when it stands
 * alone, and is translated first when it is joined to other text.
 */
#include "plugin/interface/phone_pages.h"

#include <algorithm>
#include <array>

#include "plugin/core/catalog.h"
#include "plugin/core/text.h"
#include "plugin/interface/phone_screen.h"
#include "plugin/population/connections.h"
#include "plugin/population/family.h"
#include "plugin/social/life_encounter.h"
#include "plugin/social/messages.h"
#include "plugin/social/replies.h"

namespace {

// Counted in characters, not in screen units: a thread line has to fit a text field 192 wide, an
// inbox preview one 240 wide.
constexpr uint32_t kThreadWrapChars = 26;
constexpr uint32_t kPreviewWrapChars = 30;
constexpr uint32_t kInboxRows = 3;
constexpr uint32_t kComposeRows = 3;
constexpr uint32_t kNetworkRows = 3;

// The position in the array is the row number. ACT_STOP must stay last, because ChoiceRowsOf hides
// it by giving a count of 3 instead of 4.
constexpr const char* kContactActionRows[4] = {"PHONE_MESSAGE", "PHONE_ACTIVITIES", "PHONE_INVITE", "ACT_STOP"};
constexpr const char* kPlanActivityRows[4] = {"ACT_MEAL", "ACT_POOL", "ACT_DRIVE", "ACT_WALK"};
constexpr const char* kActivityTalkRows[3] = {"ACT_ASK", "ACT_JOKE", "ACT_LISTEN"};

// Indexed by the value of ContactTab, so the order must follow that enum. The eight entries match
// the mask of 7 in AddContactDetailsBody.
constexpr const char* kTabNames[8] = {"PHONE_INFO",     "PHONE_FAMILY",  "PHONE_MEMORIES", "PHONE_NETWORK",
                                      "ROMANCE_FAMILY", "PHONE_ACTIONS", "PHONE_MESSAGES", "PHONE_ROUTINE"};

// Person ids start at 1 and 0 means nobody, so person n sits at world.persons[n - 1]. With 5
// persons, id 5 passes and 6 fails. Check an id here before indexing: 0 - 1 would wrap to a huge
// index.
bool NamesPerson(const WorldRecord& world, uint32_t personId) {
    return personId != 0 && personId <= PersonCount(world);
}

// For an id that names nobody this gives the untranslated key, so a caller that adds anything to
// the result must pass it through Translate first.
std::string PersonName(const WorldRecord& world, uint32_t personId) {
    return NamesPerson(world, personId) ? DisplayName(world.persons[personId - 1]) : "PHONE_UNKNOWN";
}

void AddInboxBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    const std::vector<const MailRecord*> inbox = ListInboxMessages(world);
    const uint32_t n = static_cast<uint32_t>(inbox.size());
    if (n == 0) {
        list.AddText(41, 227, 248, 15, "MAIL_EMPTY", TextAlign::Centre, PhoneInk);
        return;
    }
    // The empty inbox has already returned, so n is at least 1 here.
    const uint32_t selected = NormalisedRow(phone.row, n);
    const uint32_t first = FirstVisibleRow(selected, kInboxRows);
    // Two limits apply: the rows that fit and the end of the list. With 7 messages and first at 5,
    // only messages 5 and 6 are drawn.
    for (uint32_t i = 0; i < kInboxRows && first + i < n; ++i) {
        const MailRecord& message = *inbox[first + i];
        const float y = 198.0f + 45.0f * static_cast<float>(i);
        const bool isSelected = first + i == selected;
        const UiColour ink = RowInk(isSelected);
        if (isSelected) list.AddRect(36, y - 1, 260, 43, PhoneHighlight);
        // Translated before the unread mark goes in front, since "* PHONE_UNKNOWN" would no longer
        // match a catalog key.
        const std::string sender = Translate(PersonName(world, message.from));
        list.AddText(44, y, 240, 14, message.unread ? "* " + sender : sender, TextAlign::Left, ink);
        const std::vector<std::string> preview = WrapUtf8Lines(FormatMessageText(world.persons, message), kPreviewWrapChars);
        // Only the first wrapped line is shown. The vector is tested before front() is called,
        // which is undefined on an empty one.
        if (!preview.empty() && !preview.front().empty()) list.AddText(44, y + 21, 240, 11, preview.front(), TextAlign::Left, ink);
    }
}

// Draws the visible part of the thread as one strip per line, outgoing lines against the right
// edge and incoming ones against the left. The hint at the bottom is drawn for an empty thread
// too.
void AddConversationBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    const std::vector<ThreadLine> lines = BuildThreadLines(world, phone.contact, phone.typing != 0);
    if (lines.empty()) {
        list.AddText(41, 227, 248, 15, "MAIL_EMPTY", TextAlign::Centre, PhoneInk);
    } else {
        const ThreadWindow window = VisibleThreadLines(lines.size(), phone.threadScroll);
        for (size_t k = window.first; k < window.end; ++k) {
            const ThreadLine& line = lines[k];
            // A gap draws nothing but still takes its place, because y is computed from k: if the
            // third visible line is a gap, the fourth still starts at 194 + 3 * 15.5 = 240.5.
            if (line.isGap) continue;
            const float y = 194.0f + 15.5f * static_cast<float>(k - window.first);
            if (line.outgoing) {
                list.AddRect(96, y - 1, 200, 15, PhoneHighlight);
                list.AddText(100, y, 192, 12, line.text, TextAlign::Right, PhoneScreen);
            } else {
                list.AddRect(36, y - 1, 200, 15, PhoneBubble);
                list.AddText(40, y, 192, 12, line.text, TextAlign::Left, PhoneInk);
            }
        }
    }
    // The hint follows the newest message: a waiting invitation changes what the page offers, so
    // the text changes with it.
    list.AddText(41, 331, 248, 11, IsInvitationWaiting(world, phone.contact) ? "MAIL_ACCEPT_INVITE" : "MAIL_REPLY_HINT",
                 TextAlign::Centre, PhoneInk);
}

// The row number doubles as the index into TextMessageKeys, so the order of the rows is the order
// of that table. Three rows show at a time, in a window that follows the selection.
void AddComposeBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    list.AddText(41, 197, 248, 13, PersonName(world, phone.contact), TextAlign::Left, PhoneInk);
    const uint32_t selected = NormalisedRow(phone.row, kTextKindCount);
    const uint32_t first = FirstVisibleRow(selected, kComposeRows);
    for (uint32_t i = 0; i < kComposeRows && first + i < kTextKindCount; ++i) {
        const float y = 222.0f + 31.0f * static_cast<float>(i);
        const bool isSelected = first + i == selected;
        if (isSelected) list.AddRect(36, y - 1, 260, 30, PhoneHighlight);
        list.AddText(44, y, 244, 13, TextMessageKeys[first + i], TextAlign::Left, RowInk(isSelected));
    }
    list.AddText(41, 331, 248, 11, "MAIL_SEND_HINT", TextAlign::Centre, PhoneInk);
}

// Draws every row without a scrolling window, which works for up to four rows: the fourth starts
// at 291 and its highlight ends at 315. The name is left out when the contact id names nobody, but
// the rows still appear.
void AddChoiceBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    if (NamesPerson(world, phone.contact))
        list.AddText(41, 195, 248, 12, DisplayName(world.persons[phone.contact - 1]), TextAlign::Left, PhoneInk);
    const ChoiceRows rows = ChoiceRowsOf(phone);
    // The count can drop between frames: row 3 is ACT_STOP while the activity runs with this
    // contact, and does not exist once it has ended. Normalising at each draw covers that.
    const uint32_t selected = NormalisedRow(phone.row, rows.count);
    for (uint32_t i = 0; i < rows.count; ++i) {
        const float y = 219.0f + 24.0f * static_cast<float>(i);
        const bool isSelected = i == selected;
        if (isSelected) list.AddRect(36, y - 1, 260, 25, PhoneHighlight);
        list.AddText(44, y, 244, 14, rows.keys[i], TextAlign::Left, RowInk(isSelected));
    }
}

// The job is taken from the generated family but shown only when the contact's record has the job
// disclosure. Sex and relationship need no disclosure.
void AddInfoTab(DrawList& list, const PersonRecord& record, const Family& family) {
    const std::string job(HasDisclosure(record, kDisclosureJob) ? family[FamilyRole::Self].job : "PHONE_UNKNOWN_JOB");
    list.AddText(41, 238, 248, 14, job, TextAlign::Left, PhoneInk);
    list.AddText(41, 262, 248, 14, record.isFemale ? "PHONE_FEMALE" : "PHONE_MALE", TextAlign::Left, PhoneInk);
    list.AddText(41, 286, 248, 14, GetRelationshipLabel(record), TextAlign::Left, PhoneInk);
}

void AddFamilyTab(DrawList& list, const PersonRecord& record, const Family& family) {
    struct Line {
        const char* label;
        uint32_t bit;
        FamilyRole role;
    };
    // Each row ties a label to the disclosure that unlocks it and to the family member whose name
    // it then shows, so the three must be changed together.
    constexpr Line lines[4] = {{"PHONE_MOTHER", kDisclosureMother, FamilyRole::Mother},
                               {"PHONE_FATHER", kDisclosureFather, FamilyRole::Father},
                               {"PHONE_SIBLING", kDisclosureSibling, FamilyRole::Sibling},
                               {"PHONE_CHILD", kDisclosureChild, FamilyRole::Child}};
    const bool hasChild = !family[FamilyRole::Self].children.empty();
    for (uint32_t i = 0; i < 4; ++i) {
        const Line& line = lines[i];
        const bool told = HasDisclosure(record, line.bit);
        std::string name;
        if (line.role == FamilyRole::Child && !hasChild) {
            // No child in the generated family: the player's own child with a partner, if born.
            if (record.childStage == ChildStage::Born) {
                name = GetChildName(record);
            } else {
                // Without the child disclosure the line stays "unknown", so the page does not give
                // away that there is no child. Only a contact who has told gets PHONE_NO_CHILD.
                name = Translate(told ? "PHONE_NO_CHILD" : "PHONE_UNKNOWN");
            }
        } else {
            name = told ? family[line.role].name : Translate("PHONE_UNKNOWN");
        }
        list.AddText(41, 235.0f + 20.0f * static_cast<float>(i), 248, 12, Translate(line.label) + ": " + name,
                     TextAlign::Left, PhoneInk);
    }
}

void AddMemoriesTab(DrawList& list, const PersonRecord& record) {
    list.AddText(41, 242, 248, 14, TranslateFormat("PHONE_ENCOUNTERS", std::to_string(record.meetings)),
                 TextAlign::Left, PhoneInk);
    const char* memory = "PHONE_TALK_MEMORY";
    // The order sets the priority. A robbery as the last interaction beats everything, and battery
    // help beats an outing: with batteryHelps at 2 and an outing last, PHONE_BATTERY_MEMORY shows.
    if (record.lastInteraction == InteractionKind::Robbed) {
        memory = "PHONE_BAD_MEMORY";
    } else if (record.batteryHelps != 0) {
        memory = "PHONE_BATTERY_MEMORY";
    } else if (record.lastInteraction == InteractionKind::Outing) {
        memory = "PHONE_MEETING_MEMORY";
    }
    list.AddText(41, 270, 248, 13, memory, TextAlign::Left, PhoneInk);
}

// The disclosure bit that names a relative of the contact, by the kind of their link; 0 for a
// friend or rival.
uint32_t RelativeDisclosure(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::Mother: return kDisclosureMother;
    case ConnectionKind::Father: return kDisclosureFather;
    case ConnectionKind::Child: return kDisclosureChild;
    case ConnectionKind::Spouse: return kDisclosureSpouse;
    case ConnectionKind::Sibling: return kDisclosureSibling;
    default: return 0;
    }
}

// A link holds two person ids in either order, so the other end is whichever one is not the
// contact. The name stays hidden until someone has disclosed it.
std::string NetworkLine(const WorldRecord& world, const PersonRecord& contact, const ConnectionRecord& link) {
    const uint32_t otherId = link.a == contact.id ? link.b : link.a;
    const PersonRecord* other = NamesPerson(world, otherId) ? &world.persons[otherId - 1] : nullptr;
    const char* label = GetConnectionLabel(link, contact.id);
    // One side marked NoSpouse is enough to turn the spouse label into ROMANCE_EX; the link itself
    // keeps its Spouse kind.
    if (link.kind == ConnectionKind::Spouse &&
        (contact.householdKind == HouseholdKind::NoSpouse ||
         (other != nullptr && other->householdKind == HouseholdKind::NoSpouse)))
        label = "ROMANCE_EX";
    std::string name;
    if (other != nullptr) {
        const uint32_t bit = RelativeDisclosure(link.kind);
        // What the contact told about a relative counts only if that person's family originates
        // from this contact. The test for bit != 0 keeps friends and rivals out, as no disclosure
        // of the contact covers them.
        const bool toldByContact = other->familyOrigin == contact.id && bit != 0 && HasDisclosure(contact, bit);
        if (HasDisclosure(*other, kDisclosureName) || toldByContact) name = GetFamily(*other)[FamilyRole::Self].name;
    }
    // Catches an id that names nobody, an undisclosed name and an empty generated name alike.
    if (name.empty()) name = Translate("PHONE_UNKNOWN");
    return Translate(label) + ": " + name;
}

void AddNetworkTab(DrawList& list, const WorldRecord& world, const PersonRecord& contact, const PhoneState& phone) {
    std::array<const ConnectionRecord*, kNetworkRows> shown{};
    uint32_t count = 0;  // every link of the contact
    // A first pass only counts, because the scroll can't be limited until the number of links is
    // known.
    for (const ConnectionRecord& link : world.connections) {
        if (link.a != contact.id && link.b != contact.id) continue;
        ++count;
    }
    // The links can have gone since the scroll was set: the last ones then show, never none.
    const uint32_t scroll = std::min(phone.networkScroll, count > kNetworkRows ? count - kNetworkRows : 0u);
    // The second pass skips the scrolled links and collects up to three. With 5 links and
    // networkScroll at 4, scroll becomes 2, so links 0 and 1 are skipped and 2, 3 and 4 are shown.
    uint32_t seen = 0, n = 0;
    for (const ConnectionRecord& link : world.connections) {
        if (link.a != contact.id && link.b != contact.id) continue;
        if (seen++ < scroll) continue;
        shown[n++] = &link;
        // Must stop here: shown has exactly kNetworkRows slots.
        if (n == kNetworkRows) break;
    }
    if (n == 0) {
        list.AddText(41, 252, 248, 13, "NET_EMPTY", TextAlign::Centre, PhoneInk);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float y = 239.0f + 25.0f * static_cast<float>(i);
        list.AddRect(44, y + 3, 3, 15, PhoneHighlight);
        list.AddRect(47, y + 9, 8, 1, PhoneHighlight);
        list.AddText(59, y, 230, 12, NetworkLine(world, contact, *shown[i]), TextAlign::Left, PhoneInk);
    }
}

void AddRomanceFamilyTab(DrawList& list, const PersonRecord& record) {
    std::string child;
    if (record.childStage == ChildStage::Born) {
        child = GetChildName(record);
    } else {
        child = record.childStage == ChildStage::Expecting ? "ROMANCE_EXPECTING" : "ROMANCE_NO_CHILD";
    }
    list.AddText(41, 239, 248, 13, child, TextAlign::Left, PhoneInk);
    list.AddText(41, 268, 248, 12, TranslateFormat("ROMANCE_HOME_COUNT", std::to_string(record.homeVisits)),
                 TextAlign::Left, PhoneInk);
    list.AddText(41, 293, 248, 12, record.childStage != ChildStage::None ? "ROMANCE_FAMILY_SAVED" : "ROMANCE_PLAN_HINT",
                 TextAlign::Left, PhoneInk);
}

void AddContactDetailsBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    if (!NamesPerson(world, phone.contact)) return;
    const PersonRecord& record = world.persons[phone.contact - 1];
    const Family family = GetFamily(record);
    // The mask keeps the tab within 0 to 7, so kTabNames can't be read past its end; a tab of 9
    // shows as 1.
    const auto tab = static_cast<ContactTab>(phone.tab & 7u);
    list.AddText(41, 196, 248, 16, DisplayName(record), TextAlign::Left, PhoneInk);
    list.AddText(41, 216, 248, 11, FramedTitle(Translate(kTabNames[static_cast<uint32_t>(tab)])), TextAlign::Centre,
                 PhoneInk);
    // The label for the tabs that don't set their own: Info, Family, Memories and Actions.
    const char* button = "PHONE_OPEN_ACTIONS";
    switch (tab) {
    case ContactTab::Info: AddInfoTab(list, record, family); break;
    case ContactTab::Family: AddFamilyTab(list, record, family); break;
    case ContactTab::Memories: AddMemoriesTab(list, record); break;
    case ContactTab::Network:
        AddNetworkTab(list, world, record, phone);
        button = "NET_SCROLL";
        break;
    case ContactTab::RomanceFamily:
        AddRomanceFamilyTab(list, record);
        button = "ROMANCE_PLAN";
        break;
    case ContactTab::Actions: list.AddText(41, 245, 248, 14, "PHONE_ACTIONS_HINT", TextAlign::Centre, PhoneInk); break;
    case ContactTab::Messages:
        list.AddText(41, 245, 248, 14, "PHONE_MESSAGES_HINT", TextAlign::Centre, PhoneInk);
        button = "PHONE_MESSAGES";
        break;
    case ContactTab::Routine:
        list.AddText(41, 238, 248, 12, "ROUTINE_WORK_HOURS", TextAlign::Left, PhoneInk);
        list.AddText(41, 264, 248, 12, "ROUTINE_SOCIAL_HOURS", TextAlign::Left, PhoneInk);
        list.AddText(41, 290, 248, 12, "ROUTINE_HOME_HOURS", TextAlign::Left, PhoneInk);
        button = "PHONE_ROUTINE_ROUTE";
        break;
    }
    list.AddRect(37, 323, 258, 1, PhoneHighlight);
    list.AddText(41, 331, 248, 14, button, TextAlign::Centre, PhoneInk);
}

}  // namespace

std::vector<ThreadLine> BuildThreadLines(const WorldRecord& world, uint32_t contactId, bool typing) {
    std::vector<ThreadLine> lines;
    for (const MailRecord* message : ListPersonMessages(world, contactId)) {
        // A gap is added only when something stands above it, so the thread never begins with one.
        if (!lines.empty()) lines.push_back({"", false, true});
        // The loop takes each line by non-const reference so that its text can be moved out of the
        // temporary vector rather than copied.
        for (std::string& text : WrapUtf8Lines(FormatMessageText(world.persons, *message), kThreadWrapChars))
            lines.push_back({std::move(text), message->outgoing, false});
    }
    if (typing) {
        if (!lines.empty()) lines.push_back({"", false, true});
        lines.push_back({Translate("MAIL_TYPING"), false, false});
    }
    return lines;
}

// The scroll counts lines back from the newest. With 20 lines and a scroll of 5, end is 15 and
// first is 7. The scroll is capped at lineCount because the unsigned subtraction would otherwise
// wrap.
ThreadWindow VisibleThreadLines(size_t lineCount, uint32_t threadScroll) {
    ThreadWindow window;
    window.end = lineCount - std::min<size_t>(threadScroll, lineCount);
    window.first = window.end > kVisibleThreadLines ? window.end - kVisibleThreadLines : 0;
    return window;
}

// Relies on ListPersonMessages giving the newest message last. Any later message in either
// direction, unless it is itself an incoming invitation, ends the waiting state.
bool IsInvitationWaiting(const WorldRecord& world, uint32_t contactId) {
    const std::vector<const MailRecord*> messages = ListPersonMessages(world, contactId);
    return !messages.empty() && !messages.back()->outgoing && messages.back()->kind == MailKind::Invitation;
}

bool IsActivityWithContact(const PhoneState& phone) {
    // Without the test for 0, a phone with no contact and no activity would count as a match, 0
    // being equal to 0.
    return phone.contact != 0 && phone.activityContact == phone.contact;
}

ChoiceRows ChoiceRowsOf(const PhoneState& phone) {
    switch (phone.page) {
    case PhonePage::ContactActions: return {kContactActionRows, IsActivityWithContact(phone) ? 4u : 3u};
    case PhonePage::PlanActivity: return {kPlanActivityRows, 4};
    case PhonePage::ActivityTalk: return {kActivityTalkRows, 3};
    // Null keys come with a count of 0, so callers must go by the count before reading keys.
    default: return {};
    }
}

void AddContactPageBody(DrawList& list, const WorldRecord& world, const PhoneState& phone) {
    switch (phone.page) {
    case PhonePage::ContactDetails: AddContactDetailsBody(list, world, phone); break;
    case PhonePage::Inbox: AddInboxBody(list, world, phone); break;
    case PhonePage::Conversation: AddConversationBody(list, world, phone); break;
    case PhonePage::Compose: AddComposeBody(list, world, phone); break;
    case PhonePage::ContactActions:
    case PhonePage::PlanActivity:
    case PhonePage::ActivityTalk: AddChoiceBody(list, world, phone); break;
    default: break;
    }
}
