#pragma once
// The control bytes the system gives a meaning of its own, by their DOS names.
inline constexpr unsigned char Bell = 0x07;
inline constexpr unsigned char Backspace = 0x08;
inline constexpr unsigned char LineFeed = 0x0A;
inline constexpr unsigned char FormFeed = 0x0C;
inline constexpr unsigned char CarriageReturn = 0x0D;
inline constexpr unsigned char CtrlZ = 0x1A;  // SUB: the end of a DOS text
inline constexpr unsigned char Escape = 0x1B;
