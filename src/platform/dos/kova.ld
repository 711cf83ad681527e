/* KOVA.EXE: one flat image that DOS loads at offset 100h of its segment,
   linked as ELF so that sections nothing reaches are dropped, then copied
   out as the raw image.
   The start-up stub comes first; code, constants and data follow; the
   uninitialised data lies behind the image and is cleared by the stub. The
   stack grows down from the top of the 64 KiB segment. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.ctors*) }
}

/* Leave at least 8 KiB of the segment for the stack. */
ASSERT(__bss_end <= 0xE000, "KOVA.EXE: code, data and stack do not fit one 64 KiB segment")
