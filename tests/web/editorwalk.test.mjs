// The key-pad editors on the running firmware, walked with nothing but the
// panel's soft keys, Enter and the navigator: in the setup, the clock's time
// is set through the time editor, the subnet mask through the address editor
// (a mask with a gap is refused) and analog channel 1's name is typed as
// "Boiler" on the character pages of the text editor; once the setup is
// accepted, "configdata.dat" holds the new name and mask.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { confirmMessages, frontEntries, inFront, menuInFront, menuShows, press, pressKeyByWheel, pressUntil, screenTexts,
  screenWhen, shows, waitForText, wheelToLine } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const config = 'Internal/configdata.dat';
// Analog input 1 on (its name line shows only then); the mask 255.255.0.0
// (its four bytes read as a number) so that 255.255.255.0 is a change.
const setup = ['A_SIGNAL:1=1', 'SUBNET:1=65535'].flatMap((setting) => ['--setup', setting]);

// The stored values of a parameter in a setup file: after the file's length,
// records of an 8-character name with its terminator, the type, the count,
// for texts and formulas the element size, then the values.
const typeSizes = [1, 2, 4, 8, 1, 2, 4, 8, 2, 0, 4, 8, 5, 9, 4, 8, 6, 4, 4, 4, 1, 0, 8, 0];
function storedValues(file, name) {
  const end = file.readUInt32LE(0) - 2;
  for (let at = 4; at < end;) {
    const recordName = file.subarray(at, at + 8).toString('latin1').replace(/\0.*$/s, '');
    const type = file[at + 9];
    const count = file.readUInt16LE(at + 10);
    at += 12;
    let size = typeSizes[type];
    if (type === 9 || type === 21) {
      size = file.readUInt16LE(at);
      at += 2;
    }
    if (recordName === name) {
      return Array.from({ length: count }, (_, i) => file.subarray(at + i * size, at + (i + 1) * size));
    }
    at += count * size;
  }
  assert.fail(`no record ${name}`);
}
const textOf = (value) => value.toString('utf16le').replace(/\0.*$/s, '');
// The setup file once it is whole (its length as it gives it) and `ready(file)` holds.
async function setupFileWhen(sim, ready, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const file = sim.bytes(config);
    if (file?.length >= 4 && file.readUInt32LE(0) === file.length && ready(file)) return file;
    assert.ok(Date.now() < deadline, `configdata.dat never was ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Opens the line `title` of the open menu level.
async function openLine(page, sim, title, ready, what) {
  await wheelToLine(page, sim, title);
  await press(page, 'Enter');
  return screenWhen(sim, ready, what);
}
const titled = (path) => (texts) => texts.some((t) => t.depth === 1 && t.text.trimEnd().endsWith(path));
// The front editor's field shows `text` (the screen lists the field just
// before the editor's OK; an empty field has no entry).
const fieldShows = (text) => (texts) => {
  const entries = frontEntries(texts);
  return entries[entries.findIndex((t) => t.text === 'OK') - 1]?.text === text;
};
// The numeric editor's cursor (-1 without one in front).
const cursorOf = (texts) => {
  const entry = frontEntries(texts).find((t) => /^cursor \d+$/.test(t.text));
  return entry ? Number(entry.text.slice(7)) : -1;
};
// Types digits on the numeric editor's pad: each one moves the cursor on,
// the last one may close the editor or open a box.
async function typeDigits(page, sim, digits) {
  for (const digit of digits) {
    const before = cursorOf(await screenTexts(sim));
    await pressKeyByWheel(page, sim, digit);
    await screenWhen(sim, (t) => cursorOf(t) !== before, `"${digit}" taken`);
  }
}
// Moves the numeric editor's cursor to `position` with the soft keys "←" and "→".
async function moveCursor(page, sim, position) {
  for (let at = cursorOf(await screenTexts(sim)); at !== position;) {
    await press(page, at < position ? 'SK3' : 'SK2');
    at = cursorOf(await screenWhen(sim, (t) => cursorOf(t) !== at, `the cursor moving from ${at}`));
  }
}
// Types characters on the text editor's pad, each once the field shows the one before.
async function typeText(page, sim, typed, text) {
  for (const c of text) {
    await pressKeyByWheel(page, sim, c);
    typed += c;
    await screenWhen(sim, fieldShows(typed), `"${typed}" typed`);
  }
}
// Goes up a menu level with the soft key "Back" for each line, until the
// level above shows that line.
async function back(page, sim, levels) {
  for (const line of levels) {
    await press(page, 'SK1');
    await waitForText(sim, line);
  }
}

test('time, subnet mask and channel name typed on the editors\' pads are set and saved with the setup', async () => {
  await withSimulator({ args: setup }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')),
      'a measured-value screen');
    const saved = await setupFileWhen(sim, () => true, 'written at the start');
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await openLine(page, sim, ' Setup', menuInFront('CMainSetup'), 'the setup with its lines');

    // The clock's time: 0, 7, 4, 5 on the pad; the last digit confirms.
    await openLine(page, sim, 'System', titled(' Setup / System'), 'System');
    await openLine(page, sim, 'Date/time set-up', titled(' / Date/time set-up'), 'the date and time set-up');
    let texts = await openLine(page, sim, 'Actual time', inFront('CEditDateTime'), 'the time editor');
    assert.ok(frontEntries(texts).some((t) => /^\d\d:\d\d$/.test(t.text)), 'the clock\'s time in the field');
    assert.ok(!shows('AM')(frontEntries(texts)) && !shows('PM')(frontEntries(texts)),
      'no am/pm keys on the 24-hour clock');
    await typeDigits(page, sim, '0745');
    await screenWhen(sim, (t) => inFront('CMainSetup')(t)
      && t.some((x) => /^Actual time = 07:(4[5-9]|5\d)$/.test(x.text)), 'the clock set to 07:45');

    // The subnet mask: the cursor to the fourth group with the soft key
    // "→"; 2, 5, 5 there make 255.255.0.255, which is no mask.
    await back(page, sim, ['Date/time set-up = ']);
    await openLine(page, sim, 'Communication', titled(' / Communication'), 'Communication');
    await openLine(page, sim, 'Ethernet', titled(' / Ethernet'), 'Ethernet');
    texts = await openLine(page, sim, 'Subnetmask', inFront('CEditIP'), 'the address editor');
    assert.ok(fieldShows('255.255.000.000')(texts), 'the mask, three digits a group');
    assert.equal(cursorOf(texts), 0);
    await moveCursor(page, sim, 12);
    await typeDigits(page, sim, '255');
    texts = await screenWhen(sim, (t) => inFront('CEditMsgDlg')(t) && shows('Invalid Subnetmask!')(t)
      && frontEntries(t).some((x) => x.mark === '>' && x.text === 'OK'), 'the refusal with the focus on its OK');
    assert.ok(texts.some((t) => t.text === '<CEditIP>'), 'the editor stays open under the box');
    await press(page, 'Enter');  // its OK
    texts = await screenWhen(sim, (t) => inFront('CEditIP')(t) && frontEntries(t).some((x) => x.mark === '>'),
      'the address editor with the focus again');
    assert.ok(fieldShows('255.255.000.255')(texts), 'the refused mask still in the field, nothing stored');
    assert.ok(shows('Subnetmask = 255.255.000.000')(texts));

    // The cursor back to the third group, 255 there and 000 in the fourth:
    // 255.255.255.0 is stored.
    await moveCursor(page, sim, 8);
    await typeDigits(page, sim, '255000');
    await screenWhen(sim, (t) => inFront('CMainSetup')(t) && shows('Subnetmask = 255.255.255.000')(t),
      'the mask stored');

    // Channel 1's name: "C" clears it, "B" on the capitals, after which the
    // pad turns to the small letters for "oiler"; OK stores it.
    await back(page, sim, ['Ethernet = ', 'Communication = ', 'System = ']);
    await openLine(page, sim, 'Inputs', titled(' Setup / Inputs'), 'Inputs');
    await openLine(page, sim, 'Analog inputs', titled(' / Analog inputs'), 'the analog inputs');
    await openLine(page, sim, 'Analog input 1 (active)', titled(' / Analog input 1 (active)'), 'analog input 1');
    texts = await openLine(page, sim, 'Channel ident.', inFront('CEditText'), 'the text editor');
    assert.ok(fieldShows('Analog 1')(texts), 'the name in the field');
    await pressKeyByWheel(page, sim, 'C');  // the first "C" of the pad: the clear key
    await screenWhen(sim, (t) => !fieldShows('Analog 1')(t), 'the field cleared');
    await typeText(page, sim, '', 'B');
    const keys = frontEntries(await screenTexts(sim));
    assert.ok(keys.some((t) => t.text === 'z') && !keys.some((t) => t.text === 'Z'),
      'the small letters after the first one');
    await typeText(page, sim, 'B', 'oiler');
    await press(page, 'SK4');  // OK
    await screenWhen(sim, (t) => inFront('CMainSetup')(t) && shows('Channel ident. = Boiler')(t), 'the name stored');

    // Back out of the setup: "Accept setup?" Yes saves it.
    assert.ok(sim.bytes(config).equals(saved), 'nothing saved while the setup is open');
    // (the channel's line now goes by its new name)
    await back(page, sim, ['Boiler (1) (active) = ', 'Analog inputs = ', 'Inputs = ']);
    await press(page, 'SK1');
    await waitForText(sim, 'Accept setup?');
    await press(page, 'SK2');  // Yes
    const file = await setupFileWhen(sim, (f) => !f.equals(saved), 'written again');
    await screenWhen(sim, inFront('CMessages'), 'the message list');
    await confirmMessages(page, sim);
    assert.equal(textOf(storedValues(file, 'A_CHNAME')[0]), 'Boiler');
    assert.deepEqual([...storedValues(file, 'SUBNET')[0]], [255, 255, 255, 0]);
    assert.match(textOf(storedValues(saved, 'A_CHNAME')[0]), /^Analog/, 'the name before');
    // (the mask of the start lived only in the setup in hand: the file had the default)

    // The measured-value screen's clock goes on from the time set.
    await screenWhen(sim, (t) => t.some((x) => /^\d\d\.\d\d\.\d{4} 07[: ][45]\d$/.test(x.text)), 'the clock at 07:45');
  });
});
