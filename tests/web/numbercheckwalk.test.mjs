// Numbers typed into checked setup lines on the running firmware: the
// numeric editor hands its checks the number as typed, whatever the line
// stores. Analog input 1 is scaled 100…200, so a zoom start of 150 is taken;
// a gradient set point's time span of 30 s is taken; a set point of 150 on
// analog input 2 (0…100) is refused with "Set point outside measurement
// range" and nothing is stored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { frontEntries, inFront, menuInFront, menuShows, press, pressUntil, screenTexts, screenWhen, shows, wheelToLine }
  from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// (--setup writes each value as given: the zoom and the second input's scale too)
const setup = ['A_SIGNAL:1=1', 'A_SCAL_L:1=100', 'A_SCAL_H:1=200', 'A_ZOOM_L:1=100', 'A_ZOOM_H:1=200',
  'A_SIGNAL:2=1', 'A_SCAL_L:2=0', 'A_SCAL_H:2=100', 'GW_CH:1=2', 'GW_TYPE:1=2', 'GW_CH:2=2', 'GW_TYPE:2=7']
  .flatMap((setting) => ['--setup', setting]);

const titled = (path) => (texts) => texts.some((t) => t.depth === 1 && t.text.includes(path));
const lineTitle = (texts, start) => frontEntries(texts).map((t) => t.text.replace(/ = .*$/, '').trim())
  .find((t) => t.startsWith(start));

// Opens the line of the open menu level whose title starts with `start`.
async function openLine(page, sim, start, ready, what) {
  const title = lineTitle(await screenTexts(sim), start);
  assert.ok(title, `a line "${start}…"`);
  await wheelToLine(page, sim, title);
  await press(page, 'Enter');
  return screenWhen(sim, ready, what);
}
// Types on the device screen into the numeric editor: every position of its
// mask, the last of which confirms.
async function typeNumber(page, text) {
  for (const c of text) await press(page, c === '+' ? 'Shift+Equal' : c);
}
// After the editor's last position: the refusal box, or the setup page again
// with the line showing the typed value (the page may come to the front a
// moment before its line shows what was stored).
function judged(sim, line) {
  return screenWhen(sim, (t) => inFront('CEditMsgDlg')(t) ||
    (inFront('CMainSetup')(t) && t.some((x) => line.test(x.text.trim()))), 'the typed value on its line, or a refusal');
}
// Goes up a menu level with the soft key "Back" until a line starting with `start` shows.
async function back(page, sim, start) {
  await press(page, 'SK1');
  await screenWhen(sim, (t) => inFront('CMainSetup')(t) && lineTitle(t, start) !== undefined, `a line "${start}…"`);
}

test('numbers typed into checked setup lines are judged as typed', async () => {
  await withSimulator({ args: setup }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')), 'a measured-value screen');
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await openLine(page, sim, 'Setup', menuInFront('CMainSetup'), 'the setup with its lines');
    await openLine(page, sim, 'Inputs', titled(' Setup / Inputs'), 'Inputs');
    await openLine(page, sim, 'Analog inputs', titled(' / Analog inputs'), 'the analog inputs');
    await openLine(page, sim, 'Analog input 1', titled(' (active)'), 'analog input 1');

    // Zoom start 150 lies within 100…200.
    await openLine(page, sim, 'Zoom start', inFront('CEditInt'), 'the numeric editor');
    await typeNumber(page, '+0000150');
    let texts = await judged(sim, /^Zoom start = 150(\.0)? %$/);
    assert.ok(inFront('CMainSetup')(texts), `zoom start 150 taken:\n${texts.map((t) => t.text).join('\n')}`);

    // Set point 1, an upper limit on analog input 2 (0…100): 150 is refused.
    await back(page, sim, 'Analog input 1');
    await back(page, sim, 'Analog inputs');
    await openLine(page, sim, 'Set points', titled(' / Set points'), 'the set points');
    await openLine(page, sim, 'Set point 1', titled(' / Set point 1'), 'set point 1');
    const setPointLine = (t) => frontEntries(t).find((x) => /^Set point = /.test(x.text.trim()))?.text;
    const before = setPointLine(await screenTexts(sim));
    assert.ok(before, 'the set point line');
    await openLine(page, sim, 'Set point', inFront('CEditInt'), 'the numeric editor');
    await typeNumber(page, '+0000150');
    texts = await screenWhen(sim, inFront('CEditMsgDlg'), 'the refusal');
    assert.ok(shows('Set point outside measurement range')(texts), 'text 175');
    await press(page, 'Enter');  // the box's OK
    // (the editor takes the keys again once its focus is back)
    await screenWhen(sim, (t) => inFront('CEditInt')(t) && frontEntries(t).some((x) => x.mark === '>'),
      'the editor again with the focus');
    await press(page, 'Escape');
    texts = await screenWhen(sim, inFront('CMainSetup'), 'the set point\'s page');
    assert.ok(!texts.some((t) => /^Set point = 150/.test(t.text.trim())), 'nothing stored');
    assert.equal(setPointLine(texts), before);

    // Set point 2, a gradient: a time span of 30 s is taken.
    await back(page, sim, 'Set point 1');
    await openLine(page, sim, 'Set point 2', titled(' / Set point 2'), 'set point 2');
    await openLine(page, sim, 'Time span dt', inFront('CEditInt'), 'the numeric editor');
    await typeNumber(page, '30');
    texts = await judged(sim, /^Time span dt = 30 s$/);
    assert.ok(inFront('CMainSetup')(texts), `time span 30 taken:\n${texts.map((t) => t.text).join('\n')}`);
  });
});
