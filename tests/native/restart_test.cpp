// The restart hook and the reset of the running game.
#include <cstring>

#include "plugin/host/game.h"
#include "plugin/runtime/guarded_pass.h"
#include "plugin/runtime/lifecycle.h"
#include "plugin/social/side_events.h"
#include "tests/native/runtime_fixture.h"

// A probe in assembly: it sets every register to a known value, pushes two arguments and calls the
// restart hook as the game calls its displaced function; the fake target, also in assembly, records
// what it sees on entry and returns with `ret $8`, as a thiscall method of two arguments does.
extern "C" {
uint32_t probeSeen[10];        // at the target: eax ecx edx ebx esi edi ebp, [esp], [esp+4], [esp+8]
uint32_t probeAfter[8];        // back in the probe: eax ecx edx ebx esi edi ebp, esp change
uint32_t probeReturnAddress;   // where the hook's caller expects to come back
uint32_t probeSavedEsp;
void RestartProbe();
void RestartProbeTarget();
}

asm(".text\n"
    ".globl RestartProbeTarget\n"
    "RestartProbeTarget:\n"
    "    movl %eax, probeSeen+0\n"
    "    movl %ecx, probeSeen+4\n"
    "    movl %edx, probeSeen+8\n"
    "    movl %ebx, probeSeen+12\n"
    "    movl %esi, probeSeen+16\n"
    "    movl %edi, probeSeen+20\n"
    "    movl %ebp, probeSeen+24\n"
    "    movl (%esp), %eax\n"
    "    movl %eax, probeSeen+28\n"
    "    movl 4(%esp), %eax\n"
    "    movl %eax, probeSeen+32\n"
    "    movl 8(%esp), %eax\n"
    "    movl %eax, probeSeen+36\n"
    "    movl $0x5EB0C0DE, %eax\n"   // the displaced function's result
    "    movl $0x0D0D0D0D, %edx\n"
    "    ret $8\n"
    ".globl RestartProbe\n"
    "RestartProbe:\n"
    "    pushl %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl %esp, probeSavedEsp\n"
    "    pushl $0x22222222\n"
    "    pushl $0x11111111\n"
    "    movl $0xA0A0A0A0, %eax\n"
    "    movl $0xC0C0C0C0, %ecx\n"
    "    movl $0xD0D0D0D0, %edx\n"
    "    movl $0xB0B0B0B0, %ebx\n"
    "    movl $0x51515151, %esi\n"
    "    movl $0xD1D1D1D1, %edi\n"
    "    movl $0xBEBEBEBE, %ebp\n"
    "    movl $1f, probeReturnAddress\n"
    "    call RestartHook\n"
    "1:\n"
    "    movl %eax, probeAfter+0\n"
    "    movl %ecx, probeAfter+4\n"
    "    movl %edx, probeAfter+8\n"
    "    movl %ebx, probeAfter+12\n"
    "    movl %esi, probeAfter+16\n"
    "    movl %edi, probeAfter+20\n"
    "    movl %ebp, probeAfter+24\n"
    "    movl %esp, %eax\n"
    "    subl probeSavedEsp, %eax\n"
    "    movl %eax, probeAfter+28\n"
    "    movl probeSavedEsp, %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

namespace {

class RestartTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        UseDataFolder();
    }
    std::filesystem::path Archive() const { return folder.path / "Velmarra" / "velmarra.dat"; }
};

}  // namespace

TEST_F(RestartTest, TheGamesFunctionSeesItsRegistersArgumentsAndReturnAddressUnchanged) {
    savedRestartTarget = reinterpret_cast<uintptr_t>(&RestartProbeTarget);
    // The plug-in's work runs in between and uses registers of its own: a dirty world is saved.
    CreatePersonRecord(worldRecord, false);
    saveDirty = 1;
    frameSession.gameplayInitDone = 1;
    std::memset(probeSeen, 0, sizeof probeSeen);
    RestartProbe();

    const uint32_t expectedSeen[9] = {0xA0A0A0A0, 0xC0C0C0C0, 0xD0D0D0D0, 0xB0B0B0B0, 0x51515151,
                                      0xD1D1D1D1, 0xBEBEBEBE, probeReturnAddress, 0x11111111};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(probeSeen[i], expectedSeen[i]) << "value " << i;
    EXPECT_EQ(probeSeen[9], 0x22222222u);
    // Back in the caller: the target's result and its registers, the callee-saved ones as set, and
    // the stack as before the two pushes (the target removed its arguments).
    EXPECT_EQ(probeAfter[0], 0x5EB0C0DEu);
    EXPECT_EQ(probeAfter[2], 0x0D0D0D0Du);
    EXPECT_EQ(probeAfter[3], 0xB0B0B0B0u);
    EXPECT_EQ(probeAfter[4], 0x51515151u);
    EXPECT_EQ(probeAfter[5], 0xD1D1D1D1u);
    EXPECT_EQ(probeAfter[6], 0xBEBEBEBEu);
    EXPECT_EQ(probeAfter[7], 0u);

    EXPECT_TRUE(std::filesystem::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(frameSession.gameplayInitDone, 0);
}

TEST_F(RestartTest, ThroughTheGamesRestartSiteADirtyWorldIsSavedOnceAndACleanOneNot) {
    ASSERT_TRUE(InstallHooks());
    CreatePersonRecord(worldRecord, true);
    saveDirty = 1;
    fakegame::RunRestartSite();
    EXPECT_EQ(game().restartCalls, 1);
    ASSERT_TRUE(std::filesystem::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);

    std::filesystem::remove(Archive());
    fakegame::RunRestartSite();
    EXPECT_EQ(game().restartCalls, 2);
    EXPECT_FALSE(std::filesystem::exists(Archive()));
}

TEST_F(RestartTest, AFailedSaveIsLoggedAndTheResetAndTheGameRunAnyway) {
    ASSERT_TRUE(InstallHooks());
    saveDirty = 1;
    frameSession.gameplayInitDone = 1;
    subs->files.failing.insert(platform::FileOp::Create);
    fakegame::RunRestartSite();
    EXPECT_EQ(game().restartCalls, 1);
    EXPECT_EQ(saveDirty, 1);
    EXPECT_EQ(frameSession.gameplayInitDone, 0);
    EXPECT_FALSE(std::filesystem::exists(Archive()));
    // The save's own line, once; the reset adds none.
    const auto lines = LogMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Write failed");
    EXPECT_EQ(CountLog("Write failed"), 1u);
}

TEST_F(RestartTest, TheRestartHookKeepsSavingAndResettingAfterTheFramePassFailed) {
    ASSERT_TRUE(InstallHooks());
    RunGuardedPass([] { throw std::runtime_error("Invalid mail"); }, &OnFramePassFailure);
    ASSERT_EQ(plugin.pluginDisabled, 1);
    CreatePersonRecord(worldRecord, false);
    saveDirty = 1;
    frameSession.gameplayInitDone = 1;
    fakegame::RunRestartSite();
    EXPECT_EQ(game().restartCalls, 1);
    EXPECT_TRUE(std::filesystem::exists(Archive()));
    EXPECT_EQ(saveDirty, 0);
    EXPECT_EQ(frameSession.gameplayInitDone, 0);
}

TEST_F(RestartTest, TheResetDropsTheRunningGameAndKeepsTheWorld) {
    using namespace fakegame;
    // A bound street ped, a given gesture, a pending restore, the plug-in's marker, a notice.
    PedSpec desc;
    desc.position = {5, 5, 0};
    const int pedIndex = AddPed(desc);
    PersonRecord& person = CreatePersonRecord(worldRecord, false);
    const HostPool* pool = HostPedPool();
    ASSERT_TRUE(BindPersonToPed(pedIndex, PedSlotFlag(pedIndex), desc.model, person.id));
    restoreSession.spawnedPersons.insert(person.id);
    PlayGesture(pool, pedIndex, PedSlotFlag(pedIndex), desc.model, 0x0C);
    ASSERT_NE(SecondaryTask(pedIndex, 4), 0u);
    PedSpec other;
    other.position = {7, 7, 0};
    const int runner = AddPed(other);
    ASSERT_TRUE(GiveFleeTask(reinterpret_cast<HostPed*>(PedAddress(runner)), HostGetPlayerPed()));
    ASSERT_NE(PrimaryTask(runner, 3), 0u);
    restoreSession.pendingRestore.personId = person.id;
    sideEventsSession.eventMarkerBlip = HostAddEntityBlip(PedHandle(pedIndex));
    ASSERT_NE(sideEventsSession.eventMarkerBlip, -1);
    const int32_t marker = sideEventsSession.eventMarkerBlip;
    ShowNotice("SAVE_RECOVERED");
    frameSession.lastGameMinute = 700;
    frameSession.lastFrameTick = frameSession.nextAmbientRestoreTick = frameSession.nextPopulationTick = frameSession.lastHostGameMs = 1234;
    frameSession.gameplayInitDone = 1;
    // What stays.
    frameProcess.storySuspended = 1;
    restoreProcess.reunionPersonId = person.id;
    frameProcess.nextAutosaveTick = 777;
    frameProcess.nextRecordCountLogTick = 888;
    frameProcess.ambientRestoreRotation = 5;
    plugin.recoveredFromBackup = 1;
    saveDirty = 1;

    ResetSession();

    EXPECT_FALSE(IsPersonBound(person.id));
    EXPECT_TRUE(restoreSession.spawnedPersons.empty());
    EXPECT_EQ(SecondaryTask(pedIndex, 4), 0u);
    EXPECT_EQ(PrimaryTask(runner, 3), 0u);  // withdrawn although its 15 s were not over
    EXPECT_TRUE(tasksSession.timedTasks.empty());
    EXPECT_TRUE(tasksSession.gestures.empty());
    EXPECT_EQ(restoreSession.pendingRestore.personId, 0u);
    EXPECT_EQ(sideEventsSession.eventMarkerBlip, -1);
    ASSERT_EQ(CallsOf("HostRemoveBlip").size(), 1u);
    EXPECT_EQ(CallsOf("HostRemoveBlip")[0].args[0], static_cast<uint32_t>(marker));
    EXPECT_EQ(notice.endTick, 0u);
    EXPECT_EQ(frameSession.lastGameMinute, -1);
    EXPECT_EQ(frameSession.lastFrameTick, 0u);
    EXPECT_EQ(frameSession.nextAmbientRestoreTick, 0u);
    EXPECT_EQ(frameSession.nextPopulationTick, 0u);
    EXPECT_EQ(frameSession.lastHostGameMs, 0u);
    EXPECT_EQ(frameSession.gameplayInitDone, 0);

    EXPECT_EQ(frameProcess.storySuspended, 1);
    EXPECT_EQ(restoreProcess.reunionPersonId, person.id);
    EXPECT_EQ(frameProcess.nextAutosaveTick, 777u);
    EXPECT_EQ(frameProcess.nextRecordCountLogTick, 888u);
    EXPECT_EQ(frameProcess.ambientRestoreRotation, 5u);
    EXPECT_EQ(plugin.recoveredFromBackup, 1);
    EXPECT_EQ(saveDirty, 1);
    EXPECT_EQ(PersonCount(worldRecord), 1u);
    // The ped itself is left to the game.
    EXPECT_TRUE(PedSlotFlag(pedIndex) < 0x80);
}
