// What the desktop window system would send the device window for a key
// event of the page: the key's virtual-key code, the character message that
// goes between its down and up messages, and whether they are system keys.

// Virtual keys by physical key, for browsers that give no key code.
const BY_CODE = {
  Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, ShiftLeft: 0x10, ShiftRight: 0x10,
  ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12, Pause: 0x13, CapsLock: 0x14,
  Escape: 0x1B, Space: 0x20, PageUp: 0x21, PageDown: 0x22, End: 0x23, Home: 0x24, ArrowLeft: 0x25,
  ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, PrintScreen: 0x2C, Insert: 0x2D, Delete: 0x2E,
  MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D, NumpadMultiply: 0x6A, NumpadAdd: 0x6B,
  NumpadSubtract: 0x6D, NumpadDecimal: 0x6E, NumpadDivide: 0x6F, NumLock: 0x90, ScrollLock: 0x91,
  Semicolon: 0xBA, Equal: 0xBB, Comma: 0xBC, Minus: 0xBD, Period: 0xBE, Slash: 0xBF, Backquote: 0xC0,
  BracketLeft: 0xDB, Backslash: 0xDC, BracketRight: 0xDD, Quote: 0xDE, IntlBackslash: 0xE2,
};

export const VK = { BACK: 0x08, TAB: 0x09, RETURN: 0x0D, SHIFT: 0x10, CONTROL: 0x11, MENU: 0x12, ESCAPE: 0x1B,
  SPACE: 0x20, F10: 0x79 };

// The event's virtual-key code (1-254), or 0 when it has none (IME input,
// dead keys without a code).
export function virtualKey(event) {
  // Chromium's keyCode is the desktop system's virtual-key code.
  const code = event.keyCode;
  if (code > 0 && code < 255 && code !== 229) return code;
  const { code: physical = '' } = event;
  if (physical in BY_CODE) return BY_CODE[physical];
  let m = /^Key([A-Z])$/.exec(physical);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(physical);
  if (m) return m[1].charCodeAt(0);
  m = /^Numpad([0-9])$/.exec(physical);
  if (m) return 0x60 + Number(m[1]);
  m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(physical);
  if (m) return 0x6F + Number(m[1]);
  return 0;
}

// Keyboard state bits as the program reads them.
export const STATE = { SHIFT: 1, CTRL: 2, ALT: 4, CAPS: 8, NUM: 16, SCROLL: 32 };

export function keyboardState(event) {
  let bits = 0;
  if (event.shiftKey) bits |= STATE.SHIFT;
  if (event.ctrlKey) bits |= STATE.CTRL;
  if (event.altKey) bits |= STATE.ALT;
  const has = (name) => (typeof event.getModifierState === 'function' ? event.getModifierState(name) : false);
  if (has('CapsLock')) bits |= STATE.CAPS;
  if (has('NumLock')) bits |= STATE.NUM;
  if (has('ScrollLock')) bits |= STATE.SCROLL;
  return bits;
}

// Alt without Ctrl (Ctrl+Alt is AltGr) makes system keys, and so does F10.
export function isSystemKey(event, vk) {
  return (event.altKey && !event.ctrlKey) || vk === VK.F10;
}

// The character messages between the key's down and up: UTF-16 units, or
// none. Control characters as the system makes them: Backspace 8, Tab 9,
// Enter 13, Escape 27, Ctrl+letter 1-26, none for Ctrl+Tab.
export function characters(event, vk) {
  const ctrlOnly = event.ctrlKey && !event.altKey;
  if (ctrlOnly) {
    if (vk >= 0x41 && vk <= 0x5A) return [vk - 0x40];
    switch (vk) {
      case 0xDB: return [27];   // [
      case 0xDC: return [28];   // backslash
      case 0xDD: return [29];   // ]
      case VK.RETURN: return [10];
      case VK.BACK: return [127];
      case VK.SPACE: return [32];
      case VK.ESCAPE: return [27];
      case 0x36: return event.shiftKey ? [30] : [];  // ^
      case 0xBD: return event.shiftKey ? [31] : [];  // _
      case 0x32: return event.shiftKey ? [0] : [];   // @
      default: return [];
    }
  }
  switch (vk) {
    case VK.BACK: return [8];
    case VK.TAB: return [9];
    case VK.RETURN: return [13];
    case VK.ESCAPE: return [27];
    default:
  }
  const { key } = event;
  // One character (possibly two UTF-16 units); names such as "Shift" or
  // "Dead" make none.
  if (typeof key !== 'string' || key.length === 0 || [...key].length !== 1) return [];
  const units = [];
  for (let i = 0; i < key.length; i++) units.push(key.charCodeAt(i));
  return units;
}
