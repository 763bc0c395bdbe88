// A modal dialog in the page: Tab moves the focus look between its list and
// its two buttons, Down and PgDn move the list's selection, and Enter on the
// button with id 1002 ends the dialog's loop with 1002; the canvas is checked
// against golden images after each step.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';
import { expectGoldenArea } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The dialog's area on the screen.
const AREA = { left: 200, top: 80, right: 599, bottom: 399 };

test('a modal dialog with a list and two buttons driven from the page', async () => {
  const sim = await Simulator.start({ testArgs: ['--test-scene=dialog'] });
  try {
    const page = await openPanel(browser, sim);
    await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
    await page.focus('#device-screen');
    const press = async (...keys) => { for (const k of keys) await page.keyboard.press(k); };

    await expectGoldenArea(page, sim, 'dialog-1-open', AREA);
    await press('ArrowDown');
    await expectGoldenArea(page, sim, 'dialog-2-down', AREA);
    await press('PageDown');
    await expectGoldenArea(page, sim, 'dialog-3-page-down', AREA);
    await press('Tab');
    await expectGoldenArea(page, sim, 'dialog-4-tab', AREA);
    await press('Tab');
    await expectGoldenArea(page, sim, 'dialog-5-tab', AREA);
    assert.doesNotMatch(sim.output, /execute returned/);
    await press('Enter');
    await sim.waitForOutput('test scene: execute returned 1002', 20000);
    assert.equal((sim.output.match(/execute returned/g) ?? []).length, 1);
  } finally {
    await sim.stop();
    sim.cleanup();
  }
});
