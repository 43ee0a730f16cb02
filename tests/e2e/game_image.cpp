// The game's code as the executable file holds it, at the addresses of gta_sa.exe 1.0 US. The
// plug-in checks and redirects these bytes while the loader starts it, before this program's own
// start-up code has run, so they have to be in the file: the first code value at 0x401000 and the
// 37 redirectable call sites, each an E8 call of the game function it calls in the game, followed
// by a return. Everything else of the range is int3 in the code part and zero in the data part,
// as the fake game lays it out, and the fake game fills it in once the program runs.
//
// The section is named .init because the linker puts .init first in .text, at 0x401000; it spans
// the whole range up to 0xD00000, so this program's own code and data all lie above the game's.

#define GAME_ORG(address, fill) ".org " #address " - 0x401000, " #fill "\n"
#define GAME_CALL(site, target) GAME_ORG(site, 0xCC) ".byte 0xE8\n.long " #target " - (" #site " + 5)\n.byte 0xC3\n"

asm(".section .init,\"ax\"\n"
    ".globl _velmarraGameImage\n"
    "_velmarraGameImage:\n"
    // push ebp; mov ebp, esp; push ebx: the first instructions of the game's code.
    ".byte 0x55, 0x8B, 0xEC, 0x53\n"
    // Ascending, as .org only moves forward.
    GAME_CALL(0x53E981, 0x401100)  // frame
    GAME_CALL(0x53EBB1, 0x401110)  // drawing
    GAME_CALL(0x574001, 0x71A700)
    GAME_CALL(0x574313, 0x71A700)
    GAME_CALL(0x574DC1, 0x71A700)
    GAME_CALL(0x574E4D, 0x71A700)
    GAME_CALL(0x5750BA, 0x71A700)
    GAME_CALL(0x57511B, 0x71A700)
    GAME_CALL(0x575F89, 0x71A700)
    GAME_CALL(0x5764E7, 0x71A700)
    GAME_CALL(0x5791C4, 0x71A700)
    GAME_CALL(0x579311, 0x71A700)
    GAME_CALL(0x579698, 0x71A700)
    GAME_CALL(0x579878, 0x71A700)
    GAME_CALL(0x57A1FA, 0x71A700)
    GAME_CALL(0x57A405, 0x71A700)
    GAME_CALL(0x57B66F, 0x576FE0)  // menu input
    GAME_CALL(0x57B702, 0x576FE0)  // menu input
    GAME_CALL(0x57B9BB, 0x727B60)  // menu background
    GAME_CALL(0x57B9FD, 0x728350)  // menu sprite
    GAME_CALL(0x57BA58, 0x5794A0)  // menu draw
    GAME_CALL(0x57D9A1, 0x71A700)
    GAME_CALL(0x57DA52, 0x71A700)
    GAME_CALL(0x57DB00, 0x71A700)
    GAME_CALL(0x57EBAF, 0x71A700)
    GAME_CALL(0x57EC9A, 0x71A700)
    GAME_CALL(0x57ED53, 0x71A700)
    GAME_CALL(0x57F737, 0x71A700)
    GAME_CALL(0x57F78C, 0x71A700)
    GAME_CALL(0x57F7CB, 0x71A700)
    GAME_CALL(0x57FAD1, 0x71A700)
    GAME_CALL(0x57FD5F, 0x71A700)
    GAME_CALL(0x5860F7, 0x728350)  // radar sprite
    GAME_CALL(0x588347, 0x586D60)  // radar blip
    GAME_CALL(0x588411, 0x586D60)  // radar blip
    GAME_CALL(0x58FC45, 0x589650)  // statistics key
    GAME_CALL(0x748E48, 0x401120)  // restart
    GAME_ORG(0x860000, 0xCC)
    // The action byte of the pause-menu row after the one the language row takes.
    GAME_ORG(0x8CFD7C, 0) ".byte 2\n"
    GAME_ORG(0xD00000, 0)
    ".text\n");
