# The DOS test runner's two pieces of assembly: running a child program (DOS EXEC, which may
# lose every register but CS:IP, so SS:SP and the segments are put back by hand) and a timer
# hook that presses Ctrl-Break (raises int 1Bh, as the BIOS does) after a number of ticks.
        .code16
        .text

# uint32_t RunnerExec(const char* path, void* parameterBlock): 0, or 10000h | DOS error.
        .globl  RunnerExec
RunnerExec:
        pushl   %ebp
        movl    %esp, %ebp
        pushal
        pushw   %ds
        pushw   %es
        movl    8(%ebp), %edx
        movl    12(%ebp), %ebx
        movw    %ss, %cs:saved_ss
        movw    %sp, %cs:saved_sp
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movw    %cs:saved_sp, %sp
        sti
        movw    %ax, %cs:exec_result
        movw    $0, %cs:exec_failed
        jnc     1f
        movw    $1, %cs:exec_failed
1:      popw    %es
        popw    %ds
        popal
        popl    %ebp
        movzwl  %cs:exec_failed, %eax
        shll    $16, %eax
        testl   %eax, %eax
        jz      2f
        movw    %cs:exec_result, %ax
2:      retl

# int 1Ch: once the screen shows RunnerWatchGlyph at RunnerWatchOffset of video memory, counts
# RunnerBreakTicks down; at zero, Ctrl-Break (int 1Bh), or with RunnerRaiseCtrlC the Ctrl-C that
# DOS reports (int 23h). Then the old handler.
        .globl  RunnerTimerHandler
RunnerTimerHandler:
        cmpw    $0, %cs:RunnerBreakTicks
        je      1f
        cmpb    $0, %cs:watch_seen
        jne     2f
        pushw   %ds
        pushw   %bx
        pushw   %ax
        movw    $0xb800, %ax
        movw    %ax, %ds
        movw    %cs:RunnerWatchOffset, %bx
        movb    (%bx), %al
        cmpb    %cs:RunnerWatchGlyph, %al
        popw    %ax
        popw    %bx
        popw    %ds
        jne     1f
        movb    $1, %cs:watch_seen
2:      decw    %cs:RunnerBreakTicks
        jnz     1f
        cmpb    $0, %cs:RunnerRaiseCtrlC
        jne     3f
        int     $0x1b
        jmp     1f
3:      int     $0x23
1:      ljmpw   *%cs:RunnerOldTimer

        .data
saved_ss:       .word 0
saved_sp:       .word 0
exec_result:    .word 0
exec_failed:    .word 0
watch_seen:     .byte 0
        .globl  RunnerRaiseCtrlC
RunnerRaiseCtrlC:       .byte 0
        .globl  RunnerWatchGlyph
RunnerWatchGlyph:       .byte 0
        .globl  RunnerWatchOffset
RunnerWatchOffset:      .word 0
        .globl  RunnerBreakTicks
RunnerBreakTicks:       .word 0
        .globl  RunnerOldTimer
RunnerOldTimer: .word 0, 0
