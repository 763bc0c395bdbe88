// The curves screen in the page's device screen: the trace of a channel that
// the memory stores every second follows the input, at the height its value
// has on the chart's value axis.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { countColour, frameBufferWhen, expectCanvasShowsRows } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Analog input 1 as 0 to 100 on 0-20 mA, in the first slot of group 1,
// stored every second.
const storedEverySecond = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_L:1=0', 'A_SCAL_H:1=100', 'GRPBLUE:1=1',
  'GRP_STD:1=2'].flatMap((setting) => ['--setup', setting]);

// The slot's colour (the first slot's is dark blue) in the plot left of the
// marker band, away from its top and bottom edges and from the value column.
const kSlotColour = 4;
const plot = { left: 0, right: 560 };
const rows = (top, bottom) => ({ ...plot, top, bottom });
// The value axis runs from about row 43 (100 %) to 448 (0 %); the newest
// columns stand at the right end of the plot, one a second.
const aroundHalf = rows(225, 265);
const aroundQuarter = rows(325, 370);
const upperPlot = rows(60, 215);
const newest = (area) => ({ ...area, left: 556, right: 563 });
const older = (area) => ({ ...area, left: 300, right: 555 });

test('the curves draw the stored values at their height and follow the input', async () => {
  await withSimulator({ args: storedEverySecond }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await page.locator('#tb_Analog0').fill('500');  // 50 %
    sim.trigger('show-screen', 'curves');
    await sim.waitForOutput('test probe: screen asked for', 20000);
    const half = await frameBufferWhen(sim, (s) => countColour(s, aroundHalf, kSlotColour) >= 3,
      'the trace half-way up');
    assert.equal(countColour(half, upperPlot, kSlotColour), 0, 'nothing above the trace');
    await expectCanvasShowsRows(page, sim);

    // The trace steps down with the input and moves to the left.
    await page.locator('#tb_Analog0').fill('750');  // 25 %
    const quarter = await frameBufferWhen(sim, (s) => countColour(s, newest(aroundQuarter), kSlotColour) >= 3 &&
      countColour(s, newest(aroundHalf), kSlotColour) === 0, 'the newest columns a quarter up');
    assert.ok(countColour(quarter, older(aroundHalf), kSlotColour) > 0, 'the older columns keep their values');
    assert.equal(countColour(quarter, upperPlot, kSlotColour), 0);
  });
});
