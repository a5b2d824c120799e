# Start-up of a DOS .COM program: DOS has loaded the image at CS:0100h with DS = ES = SS = CS.
# The program keeps the memory it needs (the image, its zeroed data and its stack) and gives the
# rest back, so that it could run another program; then its data is zeroed, the stack moved into
# the image, the static constructors run and main called with the words of the command tail. A
# run does not return from main (the process ends through ProcessEnd); an answer to --help or
# /? does, and its value is the exit code.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        # Enough memory for the image, data and stack? PSP:2 is the first paragraph past ours.
        movw    %cs, %ax
        movw    0x2, %bx
        subw    %ax, %bx
        cmpw    $__memory_paragraphs, %bx
        jb      no_memory
        # Shrink the block to what we use (function 4Ah, ES = our segment).
        movw    $__memory_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        # Zero the data that is not in the file.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # The stack inside our block; the 32-bit code addresses it through ESP.
        cli
        movl    $__stack_top, %esp
        sti
        xorl    %ebp, %ebp
        calll   DosRunConstructors
        # main (argc, argv) from the command tail in the PSP, at 80h of our segment.
        pushl   $0x80
        calll   DosCommandArguments
        addl    $4, %esp
        pushl   $DosArguments
        pushl   %eax
        calll   main
        movb    $0x4c, %ah
        int     $0x21

no_memory:
        movw    $memory_message, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c08, %ax             # DOS error 8: insufficient memory
        int     $0x21

        .section .rodata
memory_message:
        .ascii  "Not enough memory.\r\n$"
