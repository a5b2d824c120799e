# The DOS test runner's assembly: running a child program (DOS EXEC, which may lose every
# register but CS:IP, so SS:SP and the segments are put back by hand), a timer hook that presses
# Ctrl-Break (raises int 1Bh, as the BIOS does) or types keys after a number of ticks, a DOS hook
# that fails one chosen call, and a hook around the BIOS wait.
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
# RunnerBreakTicks down; at zero, Ctrl;-Break (int 1Bh), or with RunnerRaiseCtrlC the Ctrl-C that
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
        cmpb    $0, %cs:RunnerTypeKeys
        jne     4f
        cmpb    $0, %cs:RunnerRaiseCtrlC
        jne     3f
        int     $0x1b
        jmp     1f
3:      int     $0x23
        jmp     1f
# "a", Ctrl-C, "b" into the keyboard buffer, as the keyboard interrupt stores them (int 16h, 05h).
4:      pushw   %ax
        pushw   %cx
        movw    $0x1e61, %cx
        movb    $0x05, %ah
        int     $0x16
        movw    $0x2e03, %cx
        movb    $0x05, %ah
        int     $0x16
        movw    $0x3062, %cx
        movb    $0x05, %ah
        int     $0x16
        popw    %cx
        popw    %ax
1:      ljmpw   *%cs:RunnerOldTimer

# int 21h: the RunnerFailCountdown-th call with AH = RunnerFailFunction fails with
# RunnerFailError; from 150 on it is a disk fault, reported to int 24h (fault number in DI, as
# DOS does) before the call fails with 83, "fail on int 24h"; 0 is a read that brings one wrong
# bit. Every other call goes on to DOS.
        .globl  RunnerDosHandler
RunnerDosHandler:
        cmpb    %cs:RunnerFailFunction, %ah
        jne     1f
        cmpb    $0, %cs:RunnerFailCountdown
        je      1f
        decb    %cs:RunnerFailCountdown
        jnz     1f
        incb    %cs:RunnerFailFired
        cmpw    $0, %cs:RunnerFailError
        je      3f
        movw    %cs:RunnerFailError, %ax
        cmpw    $150, %ax
        jb      2f
        cmpb    $0, %cs:RunnerFailForever
        jne     5f
        pushw   %di
        movw    %ax, %di
        subw    $150, %di
        movw    $0x0002, %ax            # a disk (AH bit 7 clear), reading, drive C:
        int     $0x24
        popw    %di
        movw    $83, %ax
2:      pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              # carry in the flags that iret takes back
        popw    %bp
        iret
# Error 0: the call (a read) succeeds, and then the first byte it read is wrong.
3:      pushfw
        lcallw  *%cs:RunnerOldDos
        jc      4f
        testw   %ax, %ax
        jz      4f
        pushw   %bx
        movw    %dx, %bx
        xorb    $1, (%bx)
        popw    %bx
        clc
4:      lretw   $2
1:      ljmpw   *%cs:RunnerOldDos
# /R: the fault is asked again whatever the answer, as a kernel that takes no Fail does, with
# the caller's registers under the int 24h frame as DOS lays them. Only a handler that ends the
# call itself gets out.
5:      pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movw    %cs:RunnerFailError, %di
        subw    $150, %di
        movw    $0x3800, %ax            # reading, Fail, Retry and Ignore allowed, drive A:
        int     $0x24
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        jmp     5b

# int 15h: the wait (AH = 86h) goes to the BIOS between RunnerWaitBegins and RunnerWaitEnds,
# which run on our own stack; the BIOS's flags go back to the caller.
        .globl  RunnerWaitHandler
RunnerWaitHandler:
        cmpb    $0x86, %ah
        jne     1f
        movw    %cx, %cs:RunnerWaitCx
        movw    %dx, %cs:RunnerWaitDx
        movl    $RunnerWaitBegins, %cs:hook_target
        callw   own_stack_call
        pushfw
        lcallw  *%cs:RunnerOldWait
        pushfw
        movl    $RunnerWaitEnds, %cs:hook_target
        callw   own_stack_call
        popfw
        lretw   $2
1:      ljmpw   *%cs:RunnerOldWait

# Calls the function at hook_target with our segments and stack, every register kept.
own_stack_call:
        pushal
        pushw   %ds
        pushw   %es
        pushfw
        movw    %ss, %cs:hook_ss
        movl    %esp, %cs:hook_esp
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movl    $hook_stack_top, %esp
        sti
        cld
        movl    %cs:hook_target, %eax
        calll   *%eax
        cli
        movw    %cs:hook_ss, %ss
        movl    %cs:hook_esp, %esp
        popfw
        popw    %es
        popw    %ds
        popal
        retw

        .data
hook_target:    .long 0
hook_esp:       .long 0
hook_ss:        .word 0
        .balign 4
hook_stack:     .fill 1024, 1, 0
hook_stack_top:
saved_ss:       .word 0
saved_sp:       .word 0
exec_result:    .word 0
exec_failed:    .word 0
watch_seen:     .byte 0
        .globl  RunnerRaiseCtrlC
RunnerRaiseCtrlC:       .byte 0
        .globl  RunnerTypeKeys
RunnerTypeKeys:         .byte 0
        .globl  RunnerFailFunction
RunnerFailFunction:     .byte 0
        .globl  RunnerFailCountdown
RunnerFailCountdown:    .byte 0
        .globl  RunnerFailForever
RunnerFailForever:      .byte 0
        .globl  RunnerFailFired
RunnerFailFired:        .byte 0
        .globl  RunnerWatchGlyph
RunnerWatchGlyph:       .byte 'F'
        .balign 2
        .globl  RunnerWaitCx
RunnerWaitCx:           .word 0
        .globl  RunnerWaitDx
RunnerWaitDx:           .word 0
        .globl  RunnerFailError
RunnerFailError:        .word 0
        .globl  RunnerWatchOffset
RunnerWatchOffset:      .word ((9 - 1) * 80 + (35 - 1)) * 2
        .globl  RunnerBreakTicks
RunnerBreakTicks:       .word 0
        .globl  RunnerOldTimer
RunnerOldTimer: .word 0, 0
        .globl  RunnerOldDos
RunnerOldDos:   .word 0, 0
        .globl  RunnerOldWait
RunnerOldWait:  .word 0, 0
