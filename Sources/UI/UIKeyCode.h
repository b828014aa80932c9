#pragma once
// The key codes of the events "key-press" and "key-release" ("keycode"): a key that gives a
// character sends that character's UTF-16 unit; keys without a character of their own, and the
// editing commands formed from Ctrl and Shift combinations, send the codes below. Every code from
// kFirstCommand up stands for a key or a command, never for a character.
#include <cstdint>

namespace tml::uiKey {

constexpr int32_t kFirstCommand = 0x7F00;
constexpr int32_t kEscape = 0x7F01;
constexpr int32_t kInsert = 0x7F02;
constexpr int32_t kDelete = 0x7F03;
constexpr int32_t kBackspace = 0x7F04;
constexpr int32_t kTab = 0x7F05;
constexpr int32_t kEnter = 0x7F06;
constexpr int32_t kHome = 0x7F07;
constexpr int32_t kEnd = 0x7F08;
constexpr int32_t kPageUp = 0x7F09;
constexpr int32_t kPageDown = 0x7F0A;
constexpr int32_t kLeft = 0x7F0B;
constexpr int32_t kRight = 0x7F0C;
constexpr int32_t kUp = 0x7F0D;
constexpr int32_t kDown = 0x7F0E;
constexpr int32_t kAlt = 0x7F11;
constexpr int32_t kCtrl = 0x7F12;
constexpr int32_t kShift = 0x7F13;
// Commands formed from key combinations.
constexpr int32_t kSelectAll = 0x7F14;
constexpr int32_t kCut = 0x7F15;
constexpr int32_t kCopy = 0x7F16;
constexpr int32_t kPaste = 0x7F17;
constexpr int32_t kUndo = 0x7F18;
constexpr int32_t kRedo = 0x7F19;

} // namespace tml::uiKey
