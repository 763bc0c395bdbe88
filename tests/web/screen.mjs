// The device screen as the page tests see it: the frame buffer the program
// writes on request, the canvas of the page, and golden images of screen
// areas (8-bit BMP files in tests/web/golden, reviewed like the toolkit's).
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The frame buffer as the program writes it (8-bit BMP, rows bottom-up) and
// the change number of the display image at that moment.
export async function frameBuffer(sim) {
  const from = sim.output.length;
  writeFileSync(join(sim.folder, 'dump-screen'), '');
  // The test scene or, where the firmware's screens run, the test probe.
  const pattern = /test (?:scene|probe): screen\.bmp written at display change (\d+)\n/;
  // (a sanitizer build on a busy machine may take seconds for it)
  const deadline = Date.now() + 20000;
  while (!pattern.test(sim.output.slice(from))) {
    assert.ok(Date.now() < deadline, 'the screen was not written');
    await new Promise((r) => setTimeout(r, 10));
  }
  const sequence = Number(pattern.exec(sim.output.slice(from))[1]);
  const bmp = readFileSync(join(sim.folder, 'screen.bmp'));
  assert.equal(bmp.length, 385078);
  const offset = bmp.readUInt32LE(10);
  const width = bmp.readInt32LE(18);
  const height = bmp.readInt32LE(22);
  const palette = [];
  for (let i = 0; i < 256; i++) palette.push([bmp[54 + i * 4 + 2], bmp[54 + i * 4 + 1], bmp[54 + i * 4]]);
  const rgbAt = (x, y) => palette[bmp[offset + (height - 1 - y) * width + x]];
  return { sequence, width, height, rgbAt, bmp };
}

// The canvas as RGB rows, once the page shows the display change `sequence`,
// and the change the page showed when the rows were read.
export async function canvasPixels(page, sequence) {
  await page.waitForFunction((s) => window.deviceScreen.stats.sequence >= s, sequence);
  const { base64, shown } = await page.evaluate(() => {
    const canvas = document.getElementById('device-canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return { base64: btoa(text), shown: window.deviceScreen.stats.sequence };
  });
  const rgb = Buffer.from(base64, 'base64');
  const at = (x, y) => [...rgb.subarray((y * 800 + x) * 3, (y * 800 + x) * 3 + 3)];
  at.sequence = shown;
  return at;
}

// Rows 0-478 of the canvas equal the palette-mapped frame buffer (row 479
// never reaches the window); gives the frame buffer and the canvas. Where the
// display changed again between the two reads (the page shows a later change
// than the frame buffer was written at), both are read again.
export async function expectCanvasShowsRows(page, sim) {
  for (let attempt = 1; ; attempt++) {
    const screen = await frameBuffer(sim);
    const canvasAt = await canvasPixels(page, screen.sequence);
    let differing = 0;
    let first = null;
    for (let y = 0; y < 479; y++) {
      for (let x = 0; x < 800; x++) {
        const a = canvasAt(x, y);
        const b = screen.rgbAt(x, y);
        if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) {
          differing++;
          first ??= { x, y, canvas: a, frameBuffer: b };
        }
      }
    }
    if (differing > 0 && canvasAt.sequence > screen.sequence && attempt < 10) continue;
    assert.equal(differing, 0, `pixels differ, first ${JSON.stringify(first)} (frame buffer at change ` +
      `${screen.sequence}, page at ${canvasAt.sequence})`);
    return { screen, canvasAt };
  }
}

// An 8-bit BMP of an area of a full-screen frame-buffer BMP, with its palette.
function cropBmp(full, area) {
  const offset = full.readUInt32LE(10);
  const width = full.readInt32LE(18);
  const height = full.readInt32LE(22);
  const w = area.right - area.left + 1;
  const h = area.bottom - area.top + 1;
  const stride = (w + 3) & ~3;
  const out = Buffer.alloc(offset + stride * h);
  full.copy(out, 0, 0, offset);
  out.writeUInt32LE(out.length, 2);
  out.writeInt32LE(w, 18);
  out.writeInt32LE(h, 22);
  out.writeUInt32LE(stride * h, 34);
  for (let y = 0; y < h; y++) {
    const source = offset + (height - 1 - (area.top + y)) * width + area.left;
    full.copy(out, offset + (h - 1 - y) * stride, source, source + w);
  }
  return out;
}

function bmpRgb(bmp) {
  const offset = bmp.readUInt32LE(10);
  const w = bmp.readInt32LE(18);
  const h = bmp.readInt32LE(22);
  const stride = (w + 3) & ~3;
  return (x, y) => {
    const i = bmp[offset + (h - 1 - y) * stride + x];
    return [bmp[54 + i * 4 + 2], bmp[54 + i * 4 + 1], bmp[54 + i * 4]];
  };
}

// The canvas shows the golden image `name` in `area` (rows above 479: the
// bottom row never reaches the window). A missing or differing golden image
// is written beside it as NAME.actual.bmp from the frame buffer.
export async function expectGoldenArea(page, sim, name, area) {
  const path = new URL(`golden/${name}.bmp`, import.meta.url);
  const actualPath = new URL(`golden/${name}.actual.bmp`, import.meta.url);
  const golden = existsSync(path) ? bmpRgb(readFileSync(path)) : null;
  // Without a golden image the screen is given time to settle before it is written.
  if (!golden) await new Promise((r) => setTimeout(r, 500));
  // The screen may still be on its way (a key's answer takes seconds on a
  // busy machine): it is read again for up to 20 s.
  const deadline = Date.now() + 20000;
  for (;;) {
    const screen = await frameBuffer(sim);
    const canvasAt = await canvasPixels(page, screen.sequence);
    if (!golden) {
      writeFileSync(actualPath, cropBmp(screen.bmp, area));
      // VT_GOLDEN_RECORD=1 goes on past missing images, to write them all for review.
      if (process.env.VT_GOLDEN_RECORD) return;
      assert.fail(`no golden image ${name}.bmp; the actual one is written beside it`);
    }
    let differing = 0;
    let first = null;
    for (let y = area.top; y <= Math.min(area.bottom, 478); y++) {
      for (let x = area.left; x <= area.right; x++) {
        const a = canvasAt(x, y);
        const b = golden(x - area.left, y - area.top);
        if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) {
          differing++;
          first ??= { x, y, canvas: a, golden: b };
        }
      }
    }
    if (!differing) return;
    if (Date.now() > deadline) {
      writeFileSync(actualPath, cropBmp(screen.bmp, area));
      assert.equal(differing, 0, `${name}: pixels differ, first ${JSON.stringify(first)}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The palette entry of a frame buffer as RGB.
function paletteRgb(screen, index) {
  const { bmp } = screen;
  return [bmp[54 + index * 4 + 2], bmp[54 + index * 4 + 1], bmp[54 + index * 4]];
}

// Pixels of the frame buffer in an area (edges included) with that colour.
export function countColour(screen, area, index) {
  const [r, g, b] = paletteRgb(screen, index);
  let count = 0;
  for (let y = area.top; y <= area.bottom; y++) {
    for (let x = area.left; x <= area.right; x++) {
      const p = screen.rgbAt(x, y);
      if (p[0] === r && p[1] === g && p[2] === b) count++;
    }
  }
  return count;
}

export function pixels(area) {
  return (area.right - area.left + 1) * (area.bottom - area.top + 1);
}

// The frame buffer, once `ready` holds for it.
export async function frameBufferWhen(sim, ready, what) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const screen = await frameBuffer(sim);
    if (ready(screen)) return screen;
    assert.ok(Date.now() < deadline, `the device screen never showed ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
