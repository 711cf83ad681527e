// Start-up of KOVA.EXE, a flat image that DOS loads at offset 100h with
// CS = DS = ES = SS = the program segment prefix, and the three interrupt
// entry points of the DOS platform. Assembled as 16-bit code; the C++ parts
// are built with -m16, so they are called with 32-bit near calls.
        .code16

// The stack the program needs (the budget the stack check holds it to).
#ifndef KOVA_STACK_BYTES
#error "KOVA_STACK_BYTES: the stack budget, set by the build"
#endif
        .set    EXIT_CANNOT_RUN, 13
        .set    SEGMENT_PARAGRAPHS, 0x1000      // 64 KiB

        .section .startup, "ax"
        .globl  _start
_start:
        cld
        // Up to the 386 check only instructions an 8086 has. FLAGS bits
        // 12-15 cannot be cleared on an 8086 and cannot be set on a 286
        // in real mode; a 386 keeps what is written there.
        pushfw
        popw    %ax
        movw    %ax, %cx
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      need_386
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0xF000, %ax
        jz      need_386
        // The block DOS gave ends at the segment in PSP:02h. The image,
        // its data and the stack must fit in it; the stack is set inside
        // it, at the top of the 64 KiB segment or of a smaller block,
        // before anything is written past the image.
        movw    0x02, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $SEGMENT_PARAGRAPHS, %ax
        jae     1f
        movzwl  %ax, %eax
        shll    $4, %eax
        cmpl    $(__bss_end + KOVA_STACK_BYTES), %eax
        jb      need_memory
        movw    %ax, %sp
1:
        movzwl  %sp, %esp               // C++ addresses the stack through ESP
        xorl    %ebp, %ebp
        // Clear the uninitialised data: DOS leaves whatever was in memory.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // Keep the command tail (PSP:80h, 128 bytes) and the environment
        // segment (PSP:2Ch) before anything can overwrite them.
        movw    $0x80, %si
        movw    $kova_psp_tail, %di
        movw    $128, %cx
        rep movsb
        movw    0x2c, %ax
        movw    %ax, kova_env_segment
        calll   kova_main               // never returns
        movw    $0x4cff, %ax
        int     $0x21

need_386:
        movw    $no_386_line, %dx
        jmp     cannot_run
need_memory:
        movw    $no_memory_line, %dx
cannot_run:
        movb    $0x09, %ah
        int     $0x21
        movw    $(0x4C00 | EXIT_CANNOT_RUN), %ax
        int     $0x21

no_386_line:
        .ascii  ">>> Error: KOVA.EXE needs an 80386 or later [13].\r\n$"
no_memory_line:
        .ascii  ">>> Error: not enough memory to run KOVA.EXE [13].\r\n$"

        .text
// INT 1Bh (Ctrl-Break from the keyboard BIOS) and INT 23h (Ctrl-C seen by
// DOS): note the break; the platform ends the run at its next check. IRET
// from INT 23h makes DOS go on with the interrupted request.
        .globl  kova_break_entry
kova_break_entry:
        movb    $1, %cs:kova_break_flag
        iretw

// INT 24h (critical error): note the error number (low byte of DI) and
// answer "fail", so the request fails instead of asking the user.
        .globl  kova_critical_entry
kova_critical_entry:
        movw    %di, %cs:kova_critical_code
        movb    $1, %cs:kova_critical_seen
        movb    $3, %al
        iretw
