// The measured-value screens walked with the panel's keys: a soft key set to
// "Next display method" steps bar graphs → digital values → instrument →
// curves, and shows its function on the key.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { menuShows, press, pressUntil, screenWhen, selectLine, shows, inFront, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('a soft key with "Next display method" steps through the screens', async () => {
  await withSimulator({ args: ['--setup', 'APP_SK1=8'] }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    // Soft key 1 shows its function, 2 and 3 theirs by default, 4 "Extras".
    const texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Extras')(t), 'the curves');
    for (const label of ['Display', 'History', 'Search']) assert.ok(shows(label)(texts), label);

    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Display / operation');
    await press(page, 'Enter');
    await waitForText(sim, 'Main menu /  Display / operation');
    await selectLine(page, sim, 'Bargraph');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CDispBargraph'), 'the bar graphs');
    for (const next of ['CDispDigital', 'CDispInstrument', 'CDispCurves'])
      await pressUntil(page, sim, 'SK1', inFront(next), next);
  });
});
