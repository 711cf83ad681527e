OUTPUT_FORMAT(binary)
SECTIONS
{
    . = 0x100;
    .text : { *(.text) }
    .bss (NOLOAD) : { *(.bss) }
}
