// The formula editor on the running firmware, walked with the panel's keys:
// in the setup, math channel 1's formula is composed as "AI(1;1)*2" with the
// editor's key row and the settings menu of a channel reference, accepted
// and saved; after the restart the math channel computes twice analog
// channel 1, which analog output 1 (0 to 200 as 0-20 mA) shows as slider 1
// moves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import {
  confirmMessages, inFront, menuInFront, menuShows, openLine, press, pressTaken, pressUntil, screenTexts, screenWhen,
  selectLine, shows, waitForText,
} from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The math option; analog input 1 as 0 to 100 on 0-20 mA; math channel 1 on
// with a formula of its own; output 1 follows math channel 1 (list entry 55).
const registry = '[Options]\nApplication=1\n';
const setup = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'M_FKT:1=1', 'M_FORMEL:1=7', 'AOSIGNAL:1=2',
  'AO_CH:1=55', 'AO_END:1=200'].flatMap((setting) => ['--setup', setting]);

const focused = (texts) => texts.find((t) => t.mark === '>')?.text;

// Moves the focus along the editor's keys (the toolkit's tab order) to the
// key labelled `label` and presses it.
async function pressKey(page, sim, label) {
  let texts = await screenTexts(sim);
  for (let step = 0; step < 60 && focused(texts) !== label; step++) {
    const before = focused(texts);
    const taken = await pressTaken(page, sim, 'Tab', texts);
    texts = taken.taker === '' ? taken.texts
      : await screenWhen(sim, (t) => focused(t) !== before, `the focus moving from "${before}"`);
  }
  assert.equal(focused(texts), label, 'the key has the focus');
  await press(page, 'Enter');
}

// The editor's formula: the text between the space key and the soft key
// "OK" (an empty field has no text to list).
const formulaOf = (texts) => {
  const space = texts.findIndex((t) => t.depth === 1 && t.text === ' ');
  const next = texts[space + 1]?.text;
  return next === 'OK' ? '' : next;
};

test('a formula composed with the key row and the settings menu is stored and computed after the restart', async () => {
  await withSimulator({ registry, args: setup }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')), 'a measured-value screen');

    // Setup / Inputs / Maths / Maths 1 / Formula.
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Setup');
    await press(page, 'Enter');
    await screenWhen(sim, menuInFront('CMainSetup'), 'the setup with its lines');
    for (const line of ['Inputs', 'Maths', 'Maths 1 (active)']) await openLine(page, sim, line);
    await selectLine(page, sim, 'Formula');
    await press(page, 'Enter');
    let texts = await screenWhen(sim, inFront('CEditMath'), 'the formula editor');
    assert.equal(formulaOf(texts), '7');

    // "C" clears; "AI.." opens the settings menu, whose accepted reference
    // (channel 1's instantaneous value) goes in at the caret.
    await pressKey(page, sim, 'C');
    await screenWhen(sim, (t) => formulaOf(t) === '', 'the formula cleared');
    await pressKey(page, sim, 'AI..');
    texts = await screenWhen(sim, menuInFront('CEditMathEditors'), 'the settings menu with its lines');
    assert.ok(shows('Signal type = Instantaneous value')(texts) && shows('Channel number = 1')(texts), 'its lines');
    const accept = texts.map((t) => t.text.replace(/ = .*$/, '')).find((title) => title.trim().endsWith('Accept'));
    assert.ok(accept, 'an accept line');
    await selectLine(page, sim, accept);
    await press(page, 'Enter');
    // The menu's close leaves the focus to the editor in the next step of the screen.
    texts = await screenWhen(sim,
      (t) => inFront('CEditMath')(t) && formulaOf(t) === 'AI(1;1)' && focused(t) !== undefined, 'the reference inserted');
    assert.equal(focused(texts), 'AI..', 'the focus back on the key that opened the menu');
    await pressKey(page, sim, '*');
    await pressKey(page, sim, '2');
    await screenWhen(sim, (t) => formulaOf(t) === 'AI(1;1)*2', 'the formula composed');

    // OK checks and stores it; the setup is accepted and the firmware restarts.
    await press(page, 'SK4');
    await screenWhen(sim, (t) => inFront('CMainSetup')(t) && shows('Formula = AI(1;1)*2')(t), 'the formula stored');
    for (const line of ['Maths 1 (active) = ', 'Maths = ', 'Inputs = ']) {
      await press(page, 'ArrowLeft');
      await waitForText(sim, line);
    }
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'Accept setup?');
    await press(page, 'SK2');  // Yes
    await screenWhen(sim, inFront('CMessages'), 'the message list');
    await confirmMessages(page, sim);

    // Output 1 shows math channel 1 on 0 to 200: 20 mA × 2 × input / 200.
    for (const [position, shown] of [['500', '10.00 mA'], ['750', '5.00 mA'], ['100', '18.00 mA']]) {
      await page.locator('#tb_Analog0').fill(position);
      await page.waitForFunction((text) => document.getElementById('lbl_AnalogOut0').textContent.trim() === text,
        shown, { timeout: 20000 });
    }
  });
});
