// The program ends (SIGTERM, as Ctrl-C and "File / Close" end it) while a
// menu has an editor, the code entry or its help box open on the device
// screen: it ends in order, with exit code 0 and nothing from the sanitizers
// of the test build (the toolkit's end must not delete what the menus own).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { inFront, menuShows, press, pressUntil, screenWhen, selectLine } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A line of the front window, by its title (the part before " = ").
const hasLine = (title) => (texts) => texts.some((t) => t.text.replace(/ = .*$/, '').trim() === title);

const cases = [
  ['the choice editor', async (page, sim) => {
    await selectLine(page, sim, 'Language');
    await pressUntil(page, sim, 'Enter', inFront('CEditChoice'), 'the choice editor');
  }],
  ['the code entry', async (page, sim) => {
    await selectLine(page, sim, ' Diagnosis / simulation');
    await press(page, 'Enter');
    await screenWhen(sim, hasLine('Calibration'), 'the diagnosis page');
    await selectLine(page, sim, 'Calibration');
    await pressUntil(page, sim, 'Enter', inFront('CEnterCode'), 'the service code');
  }],
  ['the help box', async (page, sim) => {
    await pressUntil(page, sim, 'SK4', inFront('CHelp'), 'the help of the selected line');
  }],
];

for (const [what, open] of cases) {
  test(`the program ends cleanly with ${what} of the main menu open`, async () => {
    let sim;
    let ended;
    await withSimulator({}, async (started) => {
      sim = started;
      await sim.waitForOutput('I/O cards: reading\n', 30000);
      const page = await openPanel(browser, sim);
      await screenWhen(sim, inFront('CDispCurves'), 'the curves');
      await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
      await open(page, sim);
      ended = await sim.stop();
    });
    assert.deepEqual(ended, { code: 0, signal: null }, sim.output.slice(-4000));
    assert.doesNotMatch(sim.output, /runtime error|Sanitizer/, sim.output.slice(-4000));
  });
}
