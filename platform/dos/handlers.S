# Interrupt handlers. They run with whatever DS the interrupted code had, so they reach our
# variables through CS.
        .code16
        .text

# int 1Bh (the BIOS's Ctrl-Break) and int 23h (a Ctrl-C that DOS saw): raise the flag and go on.
        .globl  DosBreakHandler
DosBreakHandler:
        movl    $1, %cs:CtrlBreakPressed
        iret

# int 24h, a disk fault: never ask the user. The call fails (AL = 3) and the fault's number
# (the low byte of DI: 0 write-protected, 2 drive not ready, ...) is kept for the error report.
# A kernel may take no Fail for an answer and ask again for ever (FreeDOS, when the FAT of a
# floppy taken out cannot be read during a write): at the eighth fault of one call the call is
# ended here, straight back to the caller of int 21h with carry set, from the frame DOS laid
# under ours (the caller's AX, BX, CX, DX, SI, DI, BP, DS, ES, then its IP, CS and flags). DOS
# is whole again at the next call above 0Ch, and every call that follows is one.
        .globl  DosCriticalErrorHandler
DosCriticalErrorHandler:
        pushw   %di
        andw    $0x00ff, %di
        movw    %di, %cs:DosCriticalFault
        popw    %di
        incb    %cs:DosCriticalFaultSeen
        cmpb    $8, %cs:DosCriticalFaultSeen
        jae     1f
        movb    $3, %al
        iret
1:      addw    $6, %sp                 # our own return into DOS
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              # carry in the flags that iret takes back
        popw    %bp
        movw    $83, %ax                # fail on int 24h
        iret
