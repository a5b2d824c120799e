/* A DOS .COM image: one 64 KiB segment, loaded at offset 100h behind the program segment
   prefix, code and data in the file, the zeroed data and the stack behind it. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

DosStackSize = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : ALIGN(4) {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . += DosStackSize;
  __stack_top = .;
  __memory_end = .;
  __memory_paragraphs = (__memory_end + 15) >> 4;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}

/* The file, its zeroed data and its stack in one segment; a .COM file is at most FF00h bytes. */
ASSERT(__image_end <= 0x10000, "the program does not fit a .COM file")
ASSERT(__memory_end <= 0xFFF0, "code, data and stack do not fit one 64 KiB segment")
