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
        .globl  DosCriticalErrorHandler
DosCriticalErrorHandler:
        pushw   %di
        andw    $0x00ff, %di
        movw    %di, %cs:DosCriticalFault
        movb    $1, %cs:DosCriticalFaultSeen
        popw    %di
        movb    $3, %al
        iret
