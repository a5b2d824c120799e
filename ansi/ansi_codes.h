#pragma once
// The final characters of the control sequences the emulator carries out and the SGR numbers
// it knows, each named once with its mnemonic. The door's colour texts use the same numbers.
#include <cstdint>

// ESC [ parameters final.
constexpr unsigned char CsiCursorUp = 'A';                    // CUU
constexpr unsigned char CsiCursorDown = 'B';                  // CUD
constexpr unsigned char CsiCursorForward = 'C';               // CUF
constexpr unsigned char CsiCursorBackward = 'D';              // CUB
constexpr unsigned char CsiCursorPosition = 'H';              // CUP
constexpr unsigned char CsiHorizontalVerticalPosition = 'f';  // HVP
constexpr unsigned char CsiEraseDisplay = 'J';                // ED
constexpr unsigned char CsiEraseLine = 'K';                   // EL
constexpr unsigned char CsiSetMode = 'h';                     // SM
constexpr unsigned char CsiResetMode = 'l';                   // RM
constexpr unsigned char CsiSetGraphicsRendition = 'm';        // SGR
constexpr unsigned char CsiDeviceStatusReport = 'n';          // DSR
constexpr unsigned char CsiSaveCursor = 's';                  // SCOSC
constexpr unsigned char CsiRestoreCursor = 'u';               // SCORC
// The reply to a DSR for the cursor position: ESC [ row ; column R.
constexpr unsigned char CsiCursorPositionReport = 'R';  // CPR
constexpr int16_t DsrCursorPosition = 6;

// SGR parameters.
constexpr int16_t SgrReset = 0;
constexpr int16_t SgrBold = 1;
constexpr int16_t SgrUnderline = 4;  // shown as bold
constexpr int16_t SgrBlink = 5;
constexpr int16_t SgrReverse = 7;
constexpr int16_t SgrConcealed = 8;
constexpr int16_t SgrReverseOff = 27;
constexpr int16_t SgrForegroundBlack = 30;  // to 37
constexpr int16_t SgrForegroundWhite = 37;
constexpr int16_t SgrBackgroundBlack = 40;  // to 47
constexpr int16_t SgrBackgroundWhite = 47;
