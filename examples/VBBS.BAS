REM  VBBS.BAS - a small board source written for the rzpatch example
REM  A script line is split into its command word in cmd$ and its
REM  arguments in vv$(); sp points at the first argument.
REM  rpr$ is the text handed back to the script ("" = nothing).

SUB scriptcmd (cmd$, sp)
  SHARED vv$(), rpr$, useransi, lcl, cdchk, prclr$, inclr$
  rpr$ = ""
  SELECT CASE UCASE$(cmd$)
  CASE "PR"
    GOSUB get2
    serwrt prclr$ + v$ + inclr$
    rpr$ = ""
  CASE "CL"
    IF useransi = 2 THEN serwrt CHR$(27) + "[2J" ELSE serwrt CHR$(12)
    rpr$ = ""
  CASE "RC"
    IF useransi <> 2 AND lcl = 0 THEN statusline
    loopkey a
    IF cdchk = 0 THEN EXIT SUB
    k$ = CHR$(a)
    serwrt k$
    vv$(sp) = k$
    rpr$ = ""
    EXIT SUB
  CASE "RL"
    GOSUB get2
    serwrt prclr$ + v$ + inclr$
    lineinput l$, 60
    IF cdchk = 0 THEN EXIT SUB
    vv$(sp) = l$
    rpr$ = l$
  CASE "HU"
    serwrt inclr$ + "Goodbye!" + CHR$(13) + CHR$(10)
    hangup
    EXIT SUB
  CASE ELSE
    rpr$ = "?" + cmd$
  END SELECT
  EXIT SUB

get2:
  REM  v$ = the argument after the command; %n takes variable n
  v$ = vv$(sp + 1)
  IF LEFT$(v$, 1) = "%" THEN v$ = vv$(VAL(MID$(v$, 2)))
  RETURN
END SUB
