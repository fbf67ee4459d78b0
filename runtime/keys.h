// Named input codes, as the window delivers them to the key, pointer and wheel hooks and to
// the core events.
//
// Keys: an ordinary key arrives as its character byte (0-255), so 'a' is 97 and the
// ordinary control keys below are plain character codes. A special key arrives as the
// toolkit's special-key code with bit 0x100 set (KEY_SPECIAL_FLAG): F1 is 257, the left
// arrow 356. Modifier keys pressed alone arrive as special keys too.
//
//   void keyDown(int key) override {
//     if (key == KEY_LEFT) moveLeft();
//     if (key == 'q') ofExitApp(0);
//   }
//
// Mouse buttons: 0 left, 1 middle, 2 right. Wheel turns are no buttons: they arrive through
// wheelTurned with a direction of +1 (up, or right for a sideways wheel) or -1 (down, left)
// and the wheel that turned.
#pragma once

// Special keys carry this bit above their toolkit code.
constexpr int KEY_SPECIAL_FLAG = 0x100;

enum ofKeyCode : int {
  // Ordinary keys that have no printable character: their character codes.
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_RETURN = 13,
  KEY_ESCAPE = 27,
  KEY_DELETE = 127,

  // Special keys: toolkit code | KEY_SPECIAL_FLAG.
  KEY_F1 = 0x101,
  KEY_F2 = 0x102,
  KEY_F3 = 0x103,
  KEY_F4 = 0x104,
  KEY_F5 = 0x105,
  KEY_F6 = 0x106,
  KEY_F7 = 0x107,
  KEY_F8 = 0x108,
  KEY_F9 = 0x109,
  KEY_F10 = 0x10A,
  KEY_F11 = 0x10B,
  KEY_F12 = 0x10C,
  KEY_LEFT = 0x164,
  KEY_UP = 0x165,
  KEY_RIGHT = 0x166,
  KEY_DOWN = 0x167,
  KEY_PAGE_UP = 0x168,
  KEY_PAGE_DOWN = 0x169,
  KEY_HOME = 0x16A,
  KEY_END = 0x16B,
  KEY_INSERT = 0x16C,
  KEY_NUM_LOCK = 0x16D,
  KEY_KEYPAD_BEGIN = 0x16E,   // keypad 5 with num lock off
  KEY_KEYPAD_DELETE = 0x16F,  // keypad delete with num lock off (Delete itself is 127)
  KEY_SHIFT_LEFT = 0x170,
  KEY_SHIFT_RIGHT = 0x171,
  KEY_CONTROL_LEFT = 0x172,
  KEY_CONTROL_RIGHT = 0x173,
  KEY_ALT_LEFT = 0x174,
  KEY_ALT_RIGHT = 0x175,
  KEY_SUPER_LEFT = 0x176,
  KEY_SUPER_RIGHT = 0x177,
};

enum ofMouseButton : int {
  MOUSE_BUTTON_LEFT = 0,
  MOUSE_BUTTON_MIDDLE = 1,
  MOUSE_BUTTON_RIGHT = 2,
};

// Which wheel turned, and the two directions of a turn.
enum ofWheel : int {
  WHEEL_VERTICAL = 0,
  WHEEL_HORIZONTAL = 1,
};
enum ofWheelDirection : int {
  WHEEL_UP = 1,      // away from the user; on a sideways wheel, right
  WHEEL_DOWN = -1,   // towards the user; on a sideways wheel, left
  WHEEL_RIGHT = 1,
  WHEEL_LEFT = -1,
};
