// Soft-key labels in Czech, Polish and Russian: on the measured-value screen,
// in the event list, at the question before the SD card's removal and at the
// message that the card went without it, every key shows its label whole.
// Each key's pixels are compared with the label drawn centred in the key from
// the font the key takes (FontText26, or FontText16 for a label too wide for
// it): every pixel of the label lies within the key, the key shows exactly
// those pixels, and in these languages every label is drawn in FontText26.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import {
  confirmMessages, menuShows, press, pressUntil, screenWhen, selectLine, shows, inFront,
} from './devicetexts.mjs';
import { frameBuffer } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The glyphs of a device font: code point -> rows of '.' and '#'.
function readFont(name) {
  const glyphs = new Map();
  const lines = readFileSync(new URL(`../../firmware/screens/fonts/${name}.txt`, import.meta.url), 'utf8').split('\n');
  const height = Number(/^font \S+ height (\d+)$/m.exec(lines.join('\n'))[1]);
  for (let i = 0; i < lines.length; i++) {
    const m = /^glyph ([0-9a-f]+) (\d+)$/.exec(lines[i]);
    if (!m) continue;
    const width = Number(m[2]);
    glyphs.set(parseInt(m[1], 16), width > 0 ? lines.slice(i + 1, i + 1 + height) : []);
  }
  return { glyphs, height };
}
// The soft keys' font first, then the smaller one a too-wide label takes.
const kFontNames = ['FontText26', 'FontText16'];
const kFonts = kFontNames.map(readFont);

// The device's GUI texts of a language by id.
function guiTexts(code) {
  const texts = new Map();
  const file = readFileSync(new URL(`../../firmware/parameters/data/gui-texts.${code}.tsv`, import.meta.url), 'utf8');
  for (const line of file.split('\n')) {
    const [id, text] = line.split('\t');
    if (!line.startsWith('#') && text !== undefined) texts.set(Number(id), text);
  }
  return texts;
}

// Soft key i: x from 116 i to 116 i + 115, rows 451 to 479; the text is
// centred in the client area two pixels inside the raised frame.
const kKeyTop = 451;
const kKeyBottom = 479;
const kTextColour = 15;

// The label's ink as the key would draw it, without any clipping:
// a set of "x,y" of the label's pixels.
function labelInk(key, label) {
  const chars = [...label];
  const clientLeft = key * 116 + 2;
  const clientWidth = 112;
  const clientTop = kKeyTop + 2;
  const clientHeight = kKeyBottom - 2 - clientTop + 1;
  const widthIn = ({ glyphs }) => chars.reduce((sum, c) => sum + (glyphs.get(c.codePointAt(0))?.[0]?.length ?? 0), 0);
  const font = kFonts.slice(0, -1).find((f) => widthIn(f) <= clientWidth) ?? kFonts[kFonts.length - 1];
  const fontName = kFontNames[kFonts.indexOf(font)];
  const width = widthIn(font);
  let x = clientLeft + Math.trunc((clientWidth - width) / 2);
  const y = clientTop + Math.trunc((clientHeight - font.height) / 2);
  const ink = new Set();
  for (const c of chars) {
    const rows = font.glyphs.get(c.codePointAt(0)) ?? [];
    rows.forEach((row, r) => [...row].forEach((bit, col) => { if (bit === '#') ink.add(`${x + col},${y + r}`); }));
    x += rows[0]?.length ?? 0;
  }
  return { ink, width, fontName, clientLeft, clientRight: clientLeft + clientWidth - 1, clientTop,
    clientBottom: kKeyBottom - 2 };
}

// The colour index of a pixel of the dumped frame buffer.
const indexAt = (screen, x, y) => {
  const offset = screen.bmp.readUInt32LE(10);
  return screen.bmp[offset + (screen.height - 1 - y) * screen.width + x];
};

// Every key shows one of the labels whole: within the key, exactly its pixels
// in the text colour. Gives the labels of the keys (an empty key: '').
function keyLabels(screen, labels) {
  const shown = [];
  for (let key = 0; key < 4; key++) {
    const drawn = new Set();
    const { clientLeft, clientRight, clientTop, clientBottom } = labelInk(key, '');
    for (let y = clientTop; y <= clientBottom; y++)
      for (let x = clientLeft; x <= clientRight; x++) if (indexAt(screen, x, y) === kTextColour) drawn.add(`${x},${y}`);
    if (drawn.size === 0) {
      shown.push('');
      continue;
    }
    const match = labels.find((label) => {
      const expected = labelInk(key, label);
      const inside = [...expected.ink].filter((p) => {
        const [x, y] = p.split(',').map(Number);
        return y >= clientTop && y <= clientBottom;
      });
      return inside.length === drawn.size && inside.every((p) => drawn.has(p));
    });
    assert.ok(match !== undefined, `soft key ${key + 1} shows no label whole (${drawn.size} text pixels)`);
    const { ink, width, fontName } = labelInk(key, match);
    assert.equal(fontName, 'FontText26', `soft key ${key + 1}: "${match}" (${width} px) is drawn in ${fontName}`);
    for (const p of ink) {
      const x = Number(p.split(',')[0]);
      assert.ok(x >= clientLeft && x <= clientRight, `soft key ${key + 1}: "${match}" (${width} px) is cut`);
    }
    shown.push(match);
  }
  return shown;
}

// The keys' labels once they show `expected` (labels by key, '' empty,
// null any label shown whole) and `ready(shown)` holds (the screen drawn
// before may show other keys whole).
async function expectKeys(sim, labels, expected, what, ready = () => true) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const screen = await frameBuffer(sim);
    let shown = null;
    try {
      shown = keyLabels(screen, labels);
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
    if (shown && expected.every((label, i) => label === null || shown[i] === label) && ready(shown)) return shown;
    if (Date.now() > deadline) assert.deepEqual(shown, expected, what);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// The languages by their entries in the language list and their text files.
const languages = [{ code: 'cs', name: 'čeština' }, { code: 'pl', name: 'Polski' }, { code: 'ru', name: 'Русский' }];
// Every label a soft key can show: its GUI texts and the fixed ones.
const kLabelIds = [5, 11, 12, 14, 15, 16, 17, 76, 77, 78, 86, 88, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101,
  102, 103, 235, 236, 237, 238, 239, 240, 241];
const kFixedLabels = ['Esc', 'del', '+', '-', '\u2190', '\u2192', '\u2191', '\u2193', '\u21E5', '\u2190\u2015'];

for (const { code, name } of languages) {
  test(`soft-key labels show whole in ${code}`, async () => {
    const gui = guiTexts(code);
    const labels = [...kLabelIds.map((id) => gui.get(id)), ...kFixedLabels];
    // Soft keys 1 to 3: "Screenshot", "Remove SD", "Remove USB"; 4: "Extras".
    const args = ['--setup', 'APP_SK1=9', '--setup', 'APP_SK2=1', '--setup', 'APP_SK3=11'];
    await withSimulator({ args }, async (sim) => {
      await sim.waitForOutput('I/O cards: reading\n', 30000);
      const page = await openPanel(browser, sim);
      await screenWhen(sim, inFront('CDispCurves'), 'the curves');
      // The language chosen on the device: the main menu's first line.
      await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
      await press(page, 'Enter');
      await screenWhen(sim, inFront('CEditChoice'), 'the language list');
      await selectLine(page, sim, name);
      await press(page, 'SK4');  // OK
      await screenWhen(sim, (t) => inFront('CMainMenu')(t) && shows(gui.get(0))(t), 'the main menu in the language');
      await pressUntil(page, sim, 'Escape', inFront('CDispCurves'), 'the curves again');
      // With both media in, every key of the measured-value screen is available.
      for (const [box, removal] of [['#chk_SD', gui.get(95)], ['#chk_USBStick', gui.get(96)]]) {
        await page.locator(box).check();
        // (a medium that is recognised opens the operating menu at its page,
        // unless a menu or a message holds the screen; else the front screen
        // offers its removal)
        const texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) || shows(removal)(t),
          'the operating menu or the medium\'s removal key').catch(() => null);
        if (texts && inFront('CMainMenu')(texts))
          await pressUntil(page, sim, 'Escape', inFront('CDispCurves'), 'the curves again');
      }
      await confirmMessages(page, sim);
      await expectKeys(sim, labels, [gui.get(100), gui.get(95), gui.get(96), gui.get(88)], 'the measured-value screen');

      // The question before the SD card's removal.
      await pressUntil(page, sim, 'SK2', shows(gui.get(139)), 'the removal question');
      const asked = await expectKeys(sim, labels, [null, null, null, null], 'the removal question',
        (shown) => shown.includes(gui.get(14)) && shown.includes(gui.get(15)));
      assert.ok(asked.includes(gui.get(14)) && asked.includes(gui.get(15)), `Yes and No on the keys: ${asked}`);
      const no = asked.indexOf(gui.get(15));
      await pressUntil(page, sim, `SK${no + 1}`, inFront('CDispCurves'), 'the curves after the question');

      // The card pulled without its safe removal: the message list's keys.
      await page.locator('#chk_SD').uncheck();
      await screenWhen(sim, (t) => inFront('CMessages')(t), 'the message of the card that went');
      const told = await expectKeys(sim, labels, [null, null, null, null], 'the message list');
      assert.ok(told.some((label) => label !== ''), 'the message list has its keys');
      await confirmMessages(page, sim);

      // The event list: Esc, Go to..., Details (while an entry has them), Extras.
      sim.trigger('show-screen', 'events');
      await screenWhen(sim, inFront('CDispEvents'), 'the event list');
      await expectKeys(sim, labels, ['Esc', gui.get(76), null, gui.get(88)], 'the event list');
    });
  });
}
