// A screen that comes in front of an open pop-up menu closes it, with what
// it had open, on the running firmware, walked with the panel's keys: the
// display that a changed set point brings back (Extras / Set points, "Back"
// twice), and the group a digital input switches to while the main menu, or
// Extras with its help, is open. No menu stays behind the screen: ticking
// "SD-Card" then opens the card's page in front, and the next "Extras" opens
// fresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { firmwareRunning, launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { inFront, menuShows, press, pressUntil, screenTexts, screenWhen, selectLine, selectedLine, shows } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const setup = (...settings) => settings.flatMap((s) => ['--setup', s]);

// The windows on the screen, front first (the test probe lists each by its class).
const windows = (texts) => texts.filter((t) => t.depth === 0).map((t) => t.text.replace(/^<|>$/g, ''));
const menuParts = /^(CMainMenu|CEdit\w*|CEnterCode|CHelp|CMenuMsg)$/;
const noMenuLeft = (texts) => !windows(texts).some((w) => menuParts.test(w));
// The title of a line (the part before " = ").
const title = (t) => t.text.replace(/ = .*$/, '').trim();
const hasLine = (text) => (texts) => texts.some((t) => title(t) === text);
const lineStarting = (start) => (texts) => texts.some((t) => title(t).startsWith(start));

// Ticks "SD-Card": its page of Extras opens in front, at its first line.
async function cardPageOpens(page, sim) {
  await page.locator('#chk_SD').check();
  const texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) && menuShows('Extras / SD card')(t),
    'the operating menu at the SD card with its lines');
  assert.equal(selectedLine(texts), 'Remove safely');
  assert.equal(windows(texts).filter((w) => w === 'CMainMenu').length, 1, 'one menu');
}

test('(A) a set point changed under Extras brings the display back with the menu closed', async () => {
  // Analog input 1 (0 to 100) with an upper set point that Extras may change.
  const args = setup('A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'GRPBLUE:1=1', 'GW_CH:1=1', 'GW_TYPE:1=2',
    'GW_ANLG:1=90', 'GW_CHANG=1');
  await withSimulator({ args }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    await pressUntil(page, sim, 'SK4', (t) => inFront('CMainMenu')(t) && menuShows('Extras')(t), 'Extras with its lines');
    await selectLine(page, sim, 'Set points');
    await press(page, 'Enter');
    await screenWhen(sim, lineStarting('Set point 1'), 'the set points');
    const point = title((await screenTexts(sim)).find((t) => title(t).startsWith('Set point 1')));
    await selectLine(page, sim, point);
    await press(page, 'Enter');
    await screenWhen(sim, hasLine('Set point'), 'set point 1');
    await selectLine(page, sim, 'Set point');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditInt'), 'the numeric editor');
    for (const c of '+0000060') await press(page, c === '+' ? 'Shift+Equal' : c);
    await press(page, 'SK4');  // OK
    const taken = (t) => t.some((x) => /^Set point = 60\b/.test(x.text.trim()));
    await screenWhen(sim, (t) => inFront('CMainMenu')(t) && taken(t), 'the new set point');
    await press(page, 'Escape');
    await screenWhen(sim, (t) => inFront('CMainMenu')(t) && lineStarting('Set point 1')(t), 'the set points');
    await press(page, 'Escape');  // "Back" again: the set point goes into the setup

    const texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && noMenuLeft(t),
      'the curves, no menu behind them');
    assert.deepEqual(windows(texts).filter((w) => menuParts.test(w)), []);
    await cardPageOpens(page, sim);
  });
});

test('(B) a group switched by a digital input closes the open main menu, or Extras with its help', async () => {
  // Digital input 1 switches to group 2 (digital input 1 shows there too).
  const args = setup('D_FKT:1=1', 'D_CTRL:1=5', 'D_GROUP:1=2', 'GRPBLUE:2=41');
  await withSimulator({ args }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Group 1')(t), 'group 1 on the curves');
    const digital1 = page.locator('#chk_Digital0');

    // The main menu.
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await digital1.check();
    let texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Group 2')(t) && noMenuLeft(t),
      'group 2 on the curves, no menu behind them');
    await digital1.uncheck();

    // Extras with its help box in front: the soft key "Help" of the menu.
    await pressUntil(page, sim, 'SK4', (t) => inFront('CMainMenu')(t) && menuShows('Extras')(t), 'Extras with its lines');
    await press(page, 'SK4');
    await screenWhen(sim, inFront('CHelp'), 'the help of the selected line');
    await digital1.check();
    texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && noMenuLeft(t),
      'the curves, neither the menu nor its help behind them');
    assert.ok(shows('Group 2')(texts));

    await cardPageOpens(page, sim);
    // Its "Back" line leaves the page: Extras opened fresh, not the help of before.
    await press(page, 'Escape');
    texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) && menuShows('Extras')(t), 'the top page of Extras');
    assert.ok(!windows(texts).includes('CHelp'), 'no help box left over');
  });
});
