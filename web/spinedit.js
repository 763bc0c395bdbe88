// The spin edit's rule, as the program applies it: only "+", "-", digits and
// the decimal separator can be typed, the text is cut to its length, leaving
// an empty field restores the value on entry, leaving clamps into the range
// (a text within it stays as typed), and a text that is not a number reads as
// the minimum. tests/shell/spinedit-cases.tsv holds the rule for both sides.
export class SpinRule {
  constructor({ min = 0, max = 0, maxLength = 0, increment = 1 } = {}) {
    Object.assign(this, { min, max, maxLength, increment });
    this.saved = 0;
  }
  valueOf(text) {
    return /^[+-]?\d+$/.test(text) ? parseInt(text, 10) : this.min;
  }
  check(v) {
    return this.max === this.min ? v : Math.min(Math.max(v, this.min), this.max);
  }
  isValidChar(ch) {
    return ch.length === 1 && (/[0-9+\-.,]/.test(ch) || (ch.charCodeAt(0) < 32 && ch !== '\r'));
  }
  enter(text) { this.saved = this.valueOf(text); }
  exit(text) {
    if (text === '') text = String(this.saved);
    const v = this.valueOf(text);
    return this.check(v) !== v ? String(this.check(v)) : text;
  }
  step(text, up) {
    return String(this.check(this.valueOf(text) + (up ? this.increment : -this.increment)));
  }
}
