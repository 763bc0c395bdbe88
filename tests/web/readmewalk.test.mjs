// The README's "Operating the device from the page", followed as a new user
// would, with the page's buttons (and Shift+Enter, which has none), on a
// fresh working folder: the factory setup shows no analog input; switching
// analog input 1 on, putting it into group 1 and a save cycle of one second
// make its value and its curve show. And the page's socket box when the
// socket cannot listen at the start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { frontEntries, inFront, press, screenWhen, selectedLine, shows, showsNot, waitForMenu, waitForText, wheelToLine }
  from './devicetexts.mjs';
import { countColour, frameBufferWhen } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Group 1's first colour ("Display blue") and the middle of the curves' plot
// (the value axis runs from about row 43, 100 %, to 448, 0 %).
const kBlue = 4;
const aroundHalf = { left: 0, right: 560, top: 225, bottom: 265 };

// E on the line `title` of the open menu or choice, reached with the wheel buttons.
async function enter(page, sim, title) {
  await wheelToLine(page, sim, title);
  await press(page, 'Enter');
}

test('the README\'s steps make analog input 1\'s value and curve show', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 60000);
    const page = await openPanel(browser, sim);

    // The factory setup: the curves of group 1 with digital input 1 only; a
    // slider changes nothing there.
    let texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Group 1')(t), 'the curves of group 1');
    await page.locator('#tb_Analog0').fill('300');
    texts = await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    assert.ok(!texts.some((t) => t.text.startsWith('Analog 1')), 'no analog input on the curves');

    // Shift+Enter: the "Context menu" offers "Extras" only.
    await page.focus('#device-screen');
    await page.keyboard.press('Shift+Enter');
    texts = await waitForMenu(sim, 'Context menu');
    const lines = frontEntries(texts).filter((t) => t.depth > 1).map((t) => t.text.replace(/ = .*$/, '').trim());
    assert.deepEqual(lines, ['Extras', 'End line', '✗ Back']);
    await press(page, 'SK1');  // "Back"
    await screenWhen(sim, showsNot('Context menu'), 'the context menu closed');

    // E: the "Main menu"; ► moves its selection down, ◄ up.
    await press(page, 'Enter');
    texts = await waitForMenu(sim, 'Main menu');
    assert.equal(selectedLine(texts), 'Language');
    await press(page, 'WheelDown');
    await screenWhen(sim, (t) => selectedLine(t) === 'Display / operation', '► moving down');
    await press(page, 'WheelUp');
    await screenWhen(sim, (t) => selectedLine(t) === 'Language', '◄ moving up');

    // " Setup", "Inputs", "Analog inputs", "Analog input 1": its "Signal" to "Current".
    await enter(page, sim, ' Setup');
    await screenWhen(sim, (t) => inFront('CMainSetup')(t) && shows('Inputs = ')(t), 'the setup');
    await enter(page, sim, 'Inputs');
    await waitForText(sim, 'Analog inputs = ');
    await enter(page, sim, 'Analog inputs');
    await waitForText(sim, 'Analog input 1 = ');
    await enter(page, sim, 'Analog input 1');
    await waitForText(sim, 'Signal = Switched off');
    await enter(page, sim, 'Signal');
    await screenWhen(sim, inFront('CEditChoice'), 'the choice of signals');
    await enter(page, sim, 'Current');
    texts = await waitForText(sim, 'Signal = Current');
    for (const line of ['Range = 4-20 mA', 'Range start = 0,0 %', 'Meas. range end = 100,0 %'])
      assert.ok(shows(line)(texts), line);

    // SK 1 ("Back") twice: "Signal groups", "Group 1": "Save cycle" 1s, "Display blue" Analog 1.
    await press(page, 'SK1');
    await waitForText(sim, 'Analog input 1 (active) = ');
    await press(page, 'SK1');
    await waitForText(sim, 'Signal groups = ');
    await enter(page, sim, 'Signal groups');
    await waitForText(sim, 'Group 1 (active) = ');
    await enter(page, sim, 'Group 1 (active)');
    texts = await waitForText(sim, 'Save cycle = 1min');
    assert.ok(shows('Display blue = Digital 1')(texts));
    await enter(page, sim, 'Save cycle');
    await screenWhen(sim, inFront('CEditChoice'), 'the choice of cycles');
    await enter(page, sim, '1s');
    await waitForText(sim, 'Save cycle = 1s');
    await enter(page, sim, 'Display blue');
    await screenWhen(sim, inFront('CEditChoice'), 'the choice of channels');
    await enter(page, sim, 'Analog 1');
    await waitForText(sim, 'Display blue = Analog 1');

    // SK 1 up to the top and once more: "Accept setup?"; SK 2 "Yes".
    for (const shown of ['Group 1 (active) = ', 'Signal groups = ', 'Inputs = ']) {
      await press(page, 'SK1');
      await waitForText(sim, shown);
    }
    await press(page, 'SK1');
    await waitForText(sim, 'Accept setup?');
    await press(page, 'SK2');

    // An "Event Message" window: SK 2 ("OK, all") closes it.
    texts = await screenWhen(sim, inFront('CMessages'), 'the event message');
    assert.ok(shows('Event Message')(texts) && shows('Setup has been changed')(texts));
    await press(page, 'SK2');
    await screenWhen(sim, (t) => inFront('CDispCurves')(t), 'the curves again');

    // Slider 1 at 50 %: analog input 1's value and its curve half-way up.
    await page.locator('#tb_Analog0').fill('500');
    texts = await screenWhen(sim, (t) => shows('Analog 1: 0,0..100,0 %')(t) && shows('50,0')(t),
      'analog input 1 at 50,0');
    await frameBufferWhen(sim, (s) => countColour(s, aroundHalf, kBlue) >= 3, 'the curve half-way up');
  });
});

test('a socket that cannot listen at the start stays ticked with the reason as its tooltip', async () => {
  // Its port (the socket takes 1000 to 9999) is taken by another listener on 127.0.0.1.
  const other = createServer();
  let port = 0;
  for (let p = 9100; port === 0 && p < 9999; p++) {
    port = await new Promise((resolve) => {
      other.once('error', () => resolve(0));
      other.listen(p, '127.0.0.1', () => resolve(p));
    });
  }
  assert.notEqual(port, 0, 'no free port from 9100 on');
  try {
    await withSimulator({ ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
      const page = await openPanel(browser, sim);
      assert.ok(await page.locator('#chk_Socket').isChecked());
      const tooltip = await page.evaluate(() => document.getElementById('chk_Socket').closest('[title]')?.title);
      assert.match(tooltip, new RegExp(`${port}`));
      assert.match(tooltip, /in use/i);
      assert.match(sim.output, new RegExp(`shell: .*${port}`));
    });
  } finally {
    await new Promise((resolve) => other.close(resolve));
  }
});
