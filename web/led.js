// The lamp's picture by colour, state, enabled and visible (as the program's TLed).
const LIT = ['LED2_ROT', 'LED2_BLAU', 'LED2_GRUEN', 'LED2_GELB', 'LED2_MANGENTA', 'LED2_GRAU', 'LED2_CYAN', 'LED2_WEISS'];
const DARK = ['LED2_ROT_DUNKEL', 'LED2_BLAU_DUNKEL', 'LED2_GRUEN_DUNKEL', 'LED2_GELB_DUNKEL', 'LED2_MANGENTA_DUNKEL',
  'LED2_GRAU_DUNKEL', 'LED2_CYAN_DUNKEL', 'LED2_GRAU_DUNKEL'];  // white has no dark picture of its own

export function ledPicture({ colour = 0, on = false, enabled = true, visible = true }) {
  if (!visible) return 'LED2_NOTVISIBLE';
  if (!enabled) return 'LED2_DISABLED';
  const c = colour & 7;
  return on ? LIT[c] : DARK[c];
}
