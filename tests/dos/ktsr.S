// KTSR.COM: the harness's resident helper inside DOSBox. It plays the
// user at the keyboard for one run of KOVA.EXE at a time and records what
// the run wrote to handle 1.
//
//   KTSR I          stay resident (hooks INT 10h, 16h and 21h)
//   KTSR A FILE     arm for the next run: keys, typeahead, screen set-up
//   KTSR D FILE     disarm and dump: return code, flags, log, text screen
//   KTSR R FILE     read a line typed at the keyboard (INT 21h 0Ah, up
//                   to 80 characters) and write it to FILE, ended by CR
//   KTSR M [N]      take the memory DOS could lend, for the rest of the
//                   emulator's session: every free block but one of
//                   HOLE paragraphs, which holds the next program's 64 KiB
//                   and leaves less than KOVA.EXE's smallest request
//                   (4 KiB), so KOVA.EXE finds no memory to lend its
//                   engine and makes its passes; or of N paragraphs
//                   (hexadecimal), for a machine with less memory free
//
// Key arrival: a key of the list enters the BIOS buffer when the program
// waits for one, that is when it asks INT 16h 11h twice in a row with no
// other console call in between and the buffer empty both times (right
// after the second "no"), or reads (10h) from an empty buffer. A console
// call is any INT 10h call and a write to handle 1 when that is the
// console. A "Break" entry, and a wait once the list is used up, raise
// INT 1Bh as Ctrl-Break would; the latter also sets the waiting flag.
// INT 16h calls made while an INT 21h call is in progress are DOS's own
// (some DOS kernels poll the keyboard for Ctrl-C on every console write):
// they are passed on untouched and neither count as waiting nor take a
// key. Calls that do not return (00h, 31h, 4Ch) and EXEC (4Bh, whose
// child must be seen) are passed on uncounted; 4Ch also clears the count,
// since a run that Ctrl-C ends leaves its INT 21h call for good. Once
// the run has ended (4Ch), nothing more is played or recorded: the shell
// that runs the next batch line may poll the keyboard too.
// The run counts as started when the INT 1Bh vector differs from the one
// seen when armed (KOVA.EXE takes it first thing): then the typeahead keys
// are put into the buffer and a typeahead break is raised.
//
// FILE for A: byte flags (1 = handle 1 is the console, 2 = break in the
// typeahead, 4 = start in the 320 x 200 graphics mode 13h), byte rows (25, 28 or 50), byte column, byte row (1-based
// cursor), word typeahead count, word key count, the typeahead words,
// the key words (scan code * 256 + character; FFFFh = Break).
//
// FILE from D: "KD", exit code, termination type (DOS 4Dh), waiting,
// started, breaks raised, log overflow, cursor column and row (0-based),
// rows, keys used, log length (word), 1 when INT 1Bh was not given back,
// the memory blocks DOS gave the run (48h requests that succeeded, at most
// 255); then the log; then
// the text screen (80 * rows character and attribute pairs from B800:0).
        .code16
        .text
        .globl  _start
_start:
        jmp     main

// ---- resident data --------------------------------------------------
old10:      .word 0, 0
old16:      .word 0, 0
old21:      .word 0, 0
start1b:    .word 0, 0
armed:      .byte 0
started:    .byte 0
console:    .byte 0
breakstart: .byte 0
waiting:    .byte 0
empty:      .byte 0
in21:       .byte 0
ended:      .byte 0
fired:      .byte 0
logovf:     .byte 0
ntype:      .word 0
nkeys:      .word 0
kidx:       .word 0
loglen:     .word 0
lent:       .byte 0
        .set    MAXTYPE, 16
        .set    MAXKEYS, 1024
        .set    LOGMAX, 49152
        .set    IDENT_IN, 0x4B54
        .set    IDENT_OUT, 0x544B
        .set    HOLE, 0x1040        // paragraphs: 64 KiB and 1 KiB

// ---- resident code --------------------------------------------------
// Start of a run: the INT 1Bh vector has changed since arming.
check_start:
        cmpb    $0, %cs:armed
        je      1f
        cmpb    $0, %cs:started
        jne     1f
        pushw   %es
        xorw    %ax, %ax
        movw    %ax, %es
        movw    %es:0x6c, %ax
        movw    %es:0x6e, %dx
        popw    %es
        cmpw    %cs:start1b, %ax
        jne     2f
        cmpw    %cs:start1b+2, %dx
        je      1f
2:      movb    $1, %cs:started
        xorw    %si, %si
3:      cmpw    %cs:ntype, %si
        jae     4f
        movw    %si, %bx
        shlw    $1, %bx
        movw    %cs:typeahead(%bx), %cx
        movb    $5, %ah
        pushfw
        lcallw  *%cs:old16
        incw    %si
        jmp     3b
4:      cmpb    $0, %cs:breakstart
        je      1f
        incb    %cs:fired
        int     $0x1b
1:      ret

// The next key of the list enters the buffer.
arrive:
        movw    %cs:kidx, %bx
        cmpw    %cs:nkeys, %bx
        jae     2f
        incw    %cs:kidx
        shlw    $1, %bx
        movw    %cs:keys(%bx), %cx
        cmpw    $0xFFFF, %cx
        je      3f
        movb    $5, %ah
        pushfw
        lcallw  *%cs:old16
        ret
2:      movb    $1, %cs:waiting
3:      incb    %cs:fired
        int     $0x1b
        ret

int16:
        cmpw    $IDENT_IN, %ax
        je      ident
        cmpb    $0, %cs:armed
        je      chain16
        cmpb    $0, %cs:in21
        jne     chain16
        cmpb    $0, %cs:ended
        jne     chain16
        pushaw
        call    check_start
        popaw
        cmpb    $0, %cs:started
        je      chain16
        cmpb    $0x11, %ah
        je      question
        cmpb    $0x01, %ah
        je      question
        cmpb    $0x10, %ah
        je      keyread
        cmpb    $0x00, %ah
        je      keyread
chain16:
        ljmpw   *%cs:old16
ident:
        movw    $IDENT_OUT, %ax
        pushw   %cs
        popw    %es
        iretw
question:
        pushfw
        lcallw  *%cs:old16
        jnz     1f
        pushaw
        incb    %cs:empty
        cmpb    $2, %cs:empty
        jb      2f
        movb    $0, %cs:empty
        call    arrive
2:      popaw
        pushw   %ax
        xorw    %ax, %ax            // ZF = 1: no key
        popw    %ax
        sti
        lretw   $2
1:      movb    $0, %cs:empty       // ZF = 0: a key waits
        sti
        lretw   $2
keyread:
        movb    $0, %cs:empty
        pushaw
        movb    $0x11, %ah
        pushfw
        lcallw  *%cs:old16
        jnz     1f
        call    arrive
1:      popaw
        ljmpw   *%cs:old16

int10:
        cmpb    $0, %cs:armed
        je      1f
        pushaw
        call    check_start
        popaw
        movb    $0, %cs:empty
1:      ljmpw   *%cs:old10

int21:
        cmpb    $0, %cs:armed
        je      9f
        pushaw
        call    check_start
        popaw
        cmpb    $0, %cs:started
        je      9f
        cmpb    $0, %cs:ended
        jne     9f
        cmpb    $0x40, %ah
        jne     8f
        cmpw    $1, %bx
        jne     8f
        pushaw
        pushw   %es
        pushw   %cs
        popw    %es
        movw    %dx, %si
        movw    $LOGMAX, %ax
        subw    %cs:loglen, %ax
        cmpw    %ax, %cx
        jbe     1f
        movw    %ax, %cx
        movb    $1, %cs:logovf
1:      movw    $log, %di
        addw    %cs:loglen, %di
        addw    %cx, %cs:loglen
        cld
        rep movsb
        cmpb    $0, %cs:console
        je      2f
        movb    $0, %cs:empty
2:      popw    %es
        popaw
// the call itself, counted in in21 while it is in progress
8:      cmpb    $0x4C, %ah
        je      7f
        cmpb    $0x00, %ah
        je      9f
        cmpb    $0x31, %ah
        je      9f
        cmpb    $0x4B, %ah
        je      9f
        incb    %cs:in21
        cmpb    $0x48, %ah
        je      6f
        pushfw
        lcallw  *%cs:old21
5:      pushfw
        decb    %cs:in21
        popfw
        lretw   $2                  // DOS's result flags go back to the caller
// a memory request: counted when DOS grants it, whose clear carry goes back
6:      pushfw
        lcallw  *%cs:old21
        jc      5b
        cmpb    $255, %cs:lent
        je      5b
        incb    %cs:lent
        clc
        jmp     5b
7:      movb    $0, %cs:in21
        movb    $1, %cs:ended
9:      ljmpw   *%cs:old21

// ---- transient part ---------------------------------------------------
main:
        cld
        movw    $0x81, %si
1:      lodsb
        cmpb    $' ', %al
        je      1b
        cmpb    $9, %al
        je      1b
        andb    $0xDF, %al
        movb    %al, %bl
        // the file name: from the next non-blank to CR, made NUL-terminated
2:      lodsb
        cmpb    $' ', %al
        je      2b
        decw    %si
        movw    %si, filename
3:      lodsb
        cmpb    $0x0D, %al
        je      4f
        cmpb    $' ', %al
        je      4f
        jmp     3b
4:      movb    $0, -1(%si)
        cmpb    $'I', %bl
        je      install
        cmpb    $'A', %bl
        je      arm
        cmpb    $'D', %bl
        je      dump
        cmpb    $'M', %bl
        je      take_memory
        cmpb    $'R', %bl
        je      read_line
        movb    $1, %al
        jmp     quit

// ES = the resident copy, or quit with 2 when there is none.
find_resident:
        movw    $IDENT_IN, %ax
        int     $0x16
        cmpw    $IDENT_OUT, %ax
        je      1f
        movb    $2, %al
        jmp     quit
1:      ret

install:
        movw    $IDENT_IN, %ax
        int     $0x16
        cmpw    $IDENT_OUT, %ax
        jne     1f
        xorb    %al, %al
        jmp     quit
1:      movw    $0x3510, %ax
        int     $0x21
        movw    %bx, old10
        movw    %es, old10+2
        movw    $0x3516, %ax
        int     $0x21
        movw    %bx, old16
        movw    %es, old16+2
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, old21
        movw    %es, old21+2
        movw    $0x2510, %ax
        movw    $int10, %dx
        int     $0x21
        movw    $0x2516, %ax
        movw    $int16, %dx
        int     $0x21
        movw    $0x2521, %ax
        movw    $int21, %dx
        int     $0x21
        movw    $resident_end, %dx
        addw    $15, %dx
        shrw    $4, %dx
        movw    $0x3100, %ax
        int     $0x21

arm:
        call    find_resident
        movb    $0, %es:armed
        // read the file
        movw    $0x3D00, %ax
        movw    filename, %dx
        int     $0x21
        jc      fail
        movw    %ax, %bx
        movb    $0x3F, %ah
        movw    $4096, %cx
        movw    $filebuf, %dx
        int     $0x21
        jc      fail
        movb    $0x3E, %ah
        int     $0x21
        // state
        movb    filebuf, %al
        movb    %al, %ah
        andb    $1, %al
        movb    %al, %es:console
        shrb    $1, %ah
        andb    $1, %ah
        movb    %ah, %es:breakstart
        movb    $0, %es:started
        movb    $0, %es:waiting
        movb    $0, %es:empty
        movb    $0, %es:in21
        movb    $0, %es:ended
        movb    $0, %es:fired
        movb    $0, %es:logovf
        movb    $0, %es:lent
        movw    $0, %es:kidx
        movw    $0, %es:loglen
        movw    filebuf+4, %cx
        cmpw    $MAXTYPE, %cx
        jbe     1f
        movw    $MAXTYPE, %cx
1:      movw    %cx, %es:ntype
        movw    $filebuf+8, %si
        movw    $typeahead, %di
        rep movsw
        movw    filebuf+4, %ax      // the keys follow all typeahead words
        shlw    $1, %ax
        movw    $filebuf+8, %si
        addw    %ax, %si
        movw    filebuf+6, %cx
        cmpw    $MAXKEYS, %cx
        jbe     2f
        movw    $MAXKEYS, %cx
2:      movw    %cx, %es:nkeys
        movw    $keys, %di
        rep movsw
        // the screen: 80-column colour text, rows, cursor; or graphics
        movw    $0x0003, %ax
        int     $0x10
        testb   $4, filebuf
        jz      7f
        movw    $0x0013, %ax
        int     $0x10
        jmp     8f
7:
        cmpb    $50, filebuf+1
        jne     3f
        movw    $0x1112, %ax
        xorb    %bl, %bl
        int     $0x10
3:      cmpb    $28, filebuf+1
        jne     4f
        movw    $0x1111, %ax
        xorb    %bl, %bl
        int     $0x10
4:      movb    $2, %ah
        xorb    %bh, %bh
        movb    filebuf+2, %dl
        decb    %dl
        movb    filebuf+3, %dh
        decb    %dh
        int     $0x10
8:
        // empty keyboard buffer: head = tail
        pushw   %es
        movw    $0x40, %ax
        movw    %ax, %es
        cli
        movw    %es:0x1c, %ax
        movw    %ax, %es:0x1a
        sti
        xorw    %ax, %ax
        movw    %ax, %es
        movw    %es:0x6c, %ax
        movw    %es:0x6e, %dx
        popw    %es
        movw    %ax, %es:start1b
        movw    %dx, %es:start1b+2
        movb    $1, %es:armed
        xorb    %al, %al
        jmp     quit

dump:
        movb    $0x4D, %ah
        int     $0x21
        movw    %ax, header+2
        call    find_resident
        movb    $0, %es:armed
        movb    %es:waiting, %al
        movb    %al, header+4
        movb    %es:started, %al
        movb    %al, header+5
        movb    %es:fired, %al
        movb    %al, header+6
        movb    %es:logovf, %al
        movb    %al, header+7
        movw    %es:kidx, %ax
        movb    %al, header+11
        movw    %es:loglen, %ax
        movw    %ax, header+12
        // was INT 1Bh given back?
        pushw   %es
        xorw    %ax, %ax
        movw    %ax, %es
        movw    %es:0x6c, %ax
        movw    %es:0x6e, %dx
        popw    %es
        xorb    %cl, %cl
        cmpw    %es:start1b, %ax
        jne     5f
        cmpw    %es:start1b+2, %dx
        je      6f
5:      movb    $1, %cl
6:      movb    %cl, header+14
        movb    %es:lent, %al
        movb    %al, header+15
        pushw   %es
        movw    $0x40, %ax
        movw    %ax, %es
        movw    %es:0x50, %ax
        movw    %ax, header+8
        movb    %es:0x84, %al
        popw    %es
        incb    %al
        cmpb    $1, %al
        jne     1f
        movb    $25, %al
1:      movb    %al, header+10
        // create the file
        movb    $0x3C, %ah
        xorw    %cx, %cx
        movw    filename, %dx
        int     $0x21
        jc      fail
        movw    %ax, %bx
        movb    $0x40, %ah
        movw    $16, %cx
        movw    $header, %dx
        int     $0x21
        // the log, from the resident copy
        movb    $0x40, %ah
        movw    %es:loglen, %cx
        movw    $log, %dx
        pushw   %ds
        pushw   %es
        popw    %ds
        int     $0x21
        popw    %ds
        // the screen
        movb    header+10, %al
        movb    $160, %cl
        mulb    %cl
        movw    %ax, %cx
        movb    $0x40, %ah
        xorw    %dx, %dx
        pushw   %ds
        pushw   $0xB800
        popw    %ds
        int     $0x21
        popw    %ds
        movb    $0x3E, %ah
        int     $0x21
        xorb    %al, %al
        jmp     quit

// Every free block is taken and given to DOS (owner 0008h in its memory
// control block, so that it stays when this program ends); this
// program's own block, cut to HOLE paragraphs first, is what is left free.
take_memory:
        movw    $HOLE, %bx
        movw    filename, %si
        cmpb    $0, (%si)
        je      3f
        xorw    %bx, %bx
4:      lodsb
        subb    $'0', %al
        jb      3f
        cmpb    $9, %al
        jbe     5f
        andb    $0xDF, %al          // a-f as A-F, less '0'
        subb    $('A' - '0' - 10), %al
        cmpb    $10, %al
        jb      3f
        cmpb    $15, %al
        ja      3f
5:      shlw    $4, %bx
        orb     %al, %bl
        jmp     4b
        // A hole below 64 KiB holds this program's stack too: moved to
        // its top before the cut (the transient part needs no more).
3:      cmpw    $0x1000, %bx
        jae     6f
        movw    %bx, %ax
        shlw    $4, %ax
        subw    $2, %ax
        movw    %ax, %sp
6:      movb    $0x4A, %ah
        pushw   %cs
        popw    %es
        int     $0x21
        jc      fail
1:      movb    $0x48, %ah
        movw    $0xFFFF, %bx
        int     $0x21               // fails, with the largest block in BX
        testw   %bx, %bx
        jz      2f
        movb    $0x48, %ah
        int     $0x21
        jc      fail
        decw    %ax
        movw    %ax, %es
        movw    $8, %es:1           // the block's owner: DOS
        jmp     1b
2:      xorb    %al, %al
        jmp     quit

read_line:
        movb    $80, filebuf
        movb    $0x0A, %ah
        movw    $filebuf, %dx
        int     $0x21
        movb    $0x3C, %ah
        xorw    %cx, %cx
        movw    filename, %dx
        int     $0x21
        jc      fail
        movw    %ax, %bx
        movb    $0x40, %ah
        movb    filebuf+1, %cl
        xorb    %ch, %ch
        incw    %cx                 // the CR that ended it
        movw    $filebuf+2, %dx
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
        xorb    %al, %al
        jmp     quit

fail:
        movb    $3, %al
quit:
        movb    $0x4C, %ah
        int     $0x21

filename:   .word 0
header:     .ascii "KD"
            .space 14

// ---- resident buffers (kept by KTSR I) and the transient file buffer ---
        .bss
typeahead:  .space 2 * MAXTYPE
keys:       .space 2 * MAXKEYS
log:        .space LOGMAX
resident_end:
filebuf:    .space 4096
