/* The DOS image: linked at BASE (the image tool links it twice, at two bases, and takes the
   words that differ as the relocations), one flat binary from the header to the end of .data,
   then .bss and the stack, which the loader zeroes. The first megabyte is addressed one to one:
   ConventionalMemory is address 0. */
ENTRY(_start)
ConventionalMemory = 0;

SECTIONS
{
    . = BASE;
    .header : {
        LONG(0x474D495A)            /* "ZIMG" */
        LONG(__file_end - BASE)
        LONG(__mem_end - BASE)
        LONG(_start - BASE)
        LONG(0)                     /* relocations: filled in by the image tool */
        LONG(__stack_top - BASE)
        LONG(0)
        LONG(0)
    }
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) . = ALIGN(16); }
    . = ALIGN(16);
    __file_end = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(16);
    . += 0x10000;                   /* 64 KB of stack */
    __stack_top = .;
    __mem_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
