// Start-up of KOVA.EXE, a flat image that DOS loads at offset 100h with
// CS = DS = ES = SS = the program segment prefix, and the three interrupt
// entry points of the DOS platform. Assembled as 16-bit code; the C++ parts
// are built with -m16, so they are called with 32-bit near calls.
        .code16

        .section .startup, "ax"
        .globl  _start
_start:
        cld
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
