// The device screen: paints the program's screen frames into the canvas and
// sends the input on it as the window messages of the device window.
//
// Frames (binary, little-endian):
//   palette: u8 1, u8 0, u16 n, n x (R, G, B)
//   screen:  u8 2, u8 encoding (0 raw, 1 zlib), u16 bands, u32 sequence,
//            f64 time of change, u32 raw length, bands x (u16 first, u16 rows),
//            then the rows of all bands, zlib-compressed or raw.
import { virtualKey, keyboardState, isSystemKey, characters, VK } from './keys.js';

const PALETTE = 1;
const SCREEN = 2;
const HEADER = 20;

export class DeviceScreen {
  constructor(element, canvas, send) {
    this.element = element;
    this.canvas = canvas;
    this.send = send;
    this.context = canvas.getContext('2d', { alpha: false });
    this.width = canvas.width;
    this.height = canvas.height;
    this.image = this.context.createImageData(this.width, this.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.indices = new Uint8Array(this.width * this.height);
    this.colours = new Uint32Array(256).fill(0xFF000000);
    // What the page has shown, for tests and measurements.
    this.stats = { sequence: 0, changeTime: 0, frames: 0, applied: 0, appliedAt: 0, bytes: [], refused: 0 };
    this.altAlone = false;
    this.listen();
  }

  // ---- frames ---------------------------------------------------------------

  onFrame(buffer) {
    const view = new DataView(buffer);
    if (view.byteLength < 4) return this.refuse('short frame');
    const kind = view.getUint8(0);
    if (kind === PALETTE) return this.onPalette(view);
    if (kind === SCREEN) return this.onScreen(view, buffer);
    return this.refuse(`unknown frame kind ${kind}`);
  }

  refuse(why) {
    this.stats.refused++;
    console.warn(`device screen: frame ignored (${why})`);
  }

  onPalette(view) {
    const count = view.getUint16(2, true);
    if (count > 256 || view.byteLength < 4 + count * 3) return this.refuse('short palette');
    this.colours.fill(0xFF000000);
    for (let i = 0; i < count; i++) {
      const r = view.getUint8(4 + i * 3);
      const g = view.getUint8(5 + i * 3);
      const b = view.getUint8(6 + i * 3);
      this.colours[i] = (0xFF << 24 | b << 16 | g << 8 | r) >>> 0;  // RGBA bytes in memory
    }
    // Everything the page has takes the new colours.
    for (let i = 0; i < this.indices.length; i++) this.pixels[i] = this.colours[this.indices[i]];
    this.context.putImageData(this.image, 0, 0);
  }

  onScreen(view, buffer) {
    if (view.byteLength < HEADER) return this.refuse('short header');
    const encoding = view.getUint8(1);
    const bandCount = view.getUint16(2, true);
    const sequence = view.getUint32(4, true);
    const changeTime = view.getFloat64(8, true);
    const rawLength = view.getUint32(16, true);
    const dataStart = HEADER + bandCount * 4;
    if (view.byteLength < dataStart) return this.refuse('short band list');
    const bands = [];
    let rows = 0;
    for (let i = 0; i < bandCount; i++) {
      const first = view.getUint16(HEADER + i * 4, true);
      const count = view.getUint16(HEADER + i * 4 + 2, true);
      if (first + count > this.height) return this.refuse('band outside the screen');
      bands.push([first, count]);
      rows += count;
    }
    if (rawLength !== rows * this.width) return this.refuse('raw length does not match the bands');
    let raw = new Uint8Array(buffer, dataStart);
    if (encoding === 1) {
      try {
        raw = globalThis.pako.inflate(raw);
      } catch (error) {
        return this.refuse(`bad zlib data: ${error}`);
      }
    } else if (encoding !== 0) {
      return this.refuse(`unknown encoding ${encoding}`);
    }
    if (raw.length !== rawLength) return this.refuse('row data of the wrong size');
    let offset = 0;
    for (const [first, count] of bands) {
      const start = first * this.width;
      const length = count * this.width;
      this.indices.set(raw.subarray(offset, offset + length), start);
      for (let i = 0; i < length; i++) this.pixels[start + i] = this.colours[raw[offset + i]];
      offset += length;
      this.context.putImageData(this.image, 0, 0, 0, first, this.width, count);
    }
    const stats = this.stats;
    stats.sequence = sequence;
    stats.changeTime = changeTime;
    stats.frames++;
    stats.bytes.push(buffer.byteLength);
    if (stats.bytes.length > 1000) stats.bytes.shift();
    if (bands.length > 0) {
      stats.applied++;
      stats.appliedAt = performance.now();
    }
  }

  // ---- input ----------------------------------------------------------------

  listen() {
    const el = this.element;
    el.addEventListener('keydown', (event) => this.onKey(event, true));
    el.addEventListener('keyup', (event) => this.onKey(event, false));
    // The wheel: away from the user (deltaY < 0) is a positive delta.
    el.addEventListener('wheel', (event) => {
      event.preventDefault();
      if (event.deltaY === 0) return;
      this.send({ t: 'mouse', m: 'wheel', w: event.deltaY < 0 ? 120 : -120 });
    }, { passive: false });
    el.addEventListener('mousedown', (event) => {
      el.focus();
      if (event.button !== 2) return;
      event.preventDefault();
      this.send({ t: 'mouse', m: 'rbuttondown' });
    });
    el.addEventListener('mouseup', (event) => {
      if (event.button !== 2) return;
      event.preventDefault();
      this.send({ t: 'mouse', m: 'rbuttonup' });
    });
    el.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  onKey(event, down) {
    // The browser's own keys (F1, F5, Ctrl+W ...) do nothing while the
    // device screen has the focus: every key belongs to the device.
    event.preventDefault();
    event.stopPropagation();
    if (event.isComposing) return;
    const vk = virtualKey(event);
    if (!vk) return;
    const s = keyboardState(event);
    let system = isSystemKey(event, vk);
    if (down) {
      this.altAlone = vk === VK.MENU;
    } else if (vk === VK.MENU) {
      // Alt released on its own is a system key; after another key it is not.
      system = this.altAlone;
      this.altAlone = false;
    }
    if (!down) {
      this.send({ t: 'key', m: system ? 'syskeyup' : 'keyup', w: vk, s });
      return;
    }
    this.send({ t: 'key', m: system ? 'syskeydown' : 'keydown', w: vk, s });
    for (const unit of characters(event, vk)) this.send({ t: 'key', m: system ? 'syschar' : 'char', w: unit, s });
  }

  close() {
    this.send({ t: 'close-device' });
  }
}
