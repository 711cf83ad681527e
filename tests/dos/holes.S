// HOLES.COM: leaves DOS's free memory in pieces for the programs that
// follow, for the rest of the emulator's session, so that a block the next
// program borrows cannot grow in place and must move (a new block and a
// copy): from low to high, a hole of about 6 KiB (this program's own block
// and environment joined to it once it ends), a paragraph held, a hole of
// 96 KiB, a paragraph held, and the rest. A program loaded after it gets
// the rest (DOS loads into the largest block); the blocks it asks for are
// given first fit from the bottom: a 4 KiB block in the first hole, which
// must move to grow to 8 KiB, to the second hole, where it grows in place
// to 64 KiB and must move again, with a copy of 64 KiB, to grow past it.
// Exit code 0, or 3 where DOS refuses a request.
        .code16
        .text
        .globl  _start
_start:
        movw    $0x3FE, %sp         // the stack inside the block kept below
        movb    $0x4A, %ah          // this program's block: 1 KiB
        movw    $0x40, %bx
        int     $0x21
        jc      fail
        movw    $FIRST, %bx
        call    hole
        movw    $SECOND, %bx
        call    hole
        movw    $0x4C00, %ax
        int     $0x21

// A free hole of BX paragraphs with one paragraph that DOS keeps right
// behind it: one block of BX + 2 paragraphs is taken (first fit, where the
// next program's blocks will go), its memory control block made that of a
// free block of BX paragraphs, and the control block of a held paragraph
// (owner 0008h, DOS) written behind that. A held paragraph taken by a
// request of its own could land in any small free block further down.
hole:
        movw    %bx, %dx
        addw    $2, %bx
        movb    $0x48, %ah
        int     $0x21
        jc      fail
        decw    %ax
        movw    %ax, %es            // the block's control block
        movw    $0, %es:1           // free
        movw    %dx, %es:3          // of BX paragraphs
        addw    %dx, %ax
        incw    %ax
        movw    %ax, %es            // behind it: the held paragraph's
        movb    $0x4D, %es:0
        movw    $8, %es:1
        movw    $1, %es:3
        ret

fail:
        movw    $0x4C03, %ax
        int     $0x21

        .set    FIRST, 0x130        // with this program's 1 KiB and environment: some 6 KiB
        .set    SECOND, 0x1800      // 96 KiB
