// What an operator meets on the device's screens and menus, walked with the
// panel's keys: "Change group" shows the chosen group, "Text" in a chart's
// history opens "Store Text" at the cursor's time, the event list offers
// "Details" for its cut-off top row at once, an SD card pulled during a code
// entry leaves its warning in front with working keys, the code entry and
// the numeric editor show their hint, and "Expert" takes the release code 0
// and the service codes that the settings file holds at that moment.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { firmwareRunning, launchBrowser, openPanel, requestTestData, withSimulator } from './simulator.mjs';
import {
  confirmMessages, frontEntries, inFront, menuInFront, menuShows, openLine, press, pressUntil, screenTexts, screenWhen,
  selectLine, shows, showsNot, waitForText,
} from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const setup = (...settings) => settings.flatMap((s) => ['--setup', s]);
// The hint of the editors that take digits.
const hint = '↲ = Accept/Next position';
const focusedOn = (text) => (texts) => texts.some((t) => t.mark === '>' && t.text === text);

// Opens "Main menu / Display / operation".
async function displayPage(page, sim) {
  await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
  await selectLine(page, sim, ' Display / operation');
  await press(page, 'Enter');
  await waitForText(sim, 'Main menu /  Display / operation');
}

// Analog input 1 as 0 to 100 on 0-20 mA.
const analogInput = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100'];

// "History" (soft key 2 of the curves) until the history's keys show; gives
// the screen texts. The key changes no window: it is pressed again only
// while the curves still offer "History" after a long wait (a key that comes
// while nothing has the focus, as a message has just closed, is lost until
// the curves take it back within a second), as a second press of a slow
// first one would reach the history's own soft key 2.
async function openHistory(page, sim) {
  const ready = (t) => inFront('CDispCurves')(t) && shows('Text')(t);
  for (let attempt = 1; ; attempt++) {
    await confirmMessages(page, sim);
    const before = await screenTexts(sim);
    if (ready(before)) return before;
    if (attempt === 3 || (attempt > 1 && !shows('History')(before))) return screenWhen(sim, ready, 'the history keys');
    await press(page, 'SK2');
    const texts = await screenWhen(sim, ready, 'the history keys', 10000).catch(() => null);
    if (texts) return texts;
  }
}

test('"Change group" of the main menu shows the chosen group', async () => {
  // Analog input 1 in group 1, digital input 1 in group 2.
  await withSimulator({ args: setup(...analogInput, 'GRPBLUE:1=1', 'GRPBLUE:2=41') }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Group 1')(t), 'group 1 on the curves');
    await displayPage(page, sim);
    await selectLine(page, sim, 'Change group');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditChoice'), 'the choice of groups');
    await selectLine(page, sim, 'Group 2');
    await press(page, 'SK4');  // OK
    const texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Group 2')(t),
      'group 2 on the curves');
    assert.ok(showsNot('Main menu')(texts), 'the menu has closed');
  });
});

test('"Text" in the history of the curves opens "Store Text" at the cursor\'s time', async () => {
  // Analog input 1 in group 1, stored every second.
  await withSimulator({ args: setup(...analogInput, 'GRPBLUE:1=1', 'GRP_STD:1=2') }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('History')(t), 'the curves');
    // Stored data: "Test data" generates the last 250 seconds.
    await requestTestData(page, sim, 180000);
    await confirmMessages(page, sim);
    // "History", then "Text" (soft key 3) once the history's keys are there.
    const history = await openHistory(page, sim);
    // The status line of the history shows the date and time of the newest column.
    const moment = history.map((t) => /(\d\d\.\d\d\.\d{4}) (\d\d:\d\d):\d\d/.exec(t.text)).find((m) => m);
    await press(page, 'SK3');
    const texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) && shows('Extras / Store Text')(t),
      '"Store Text" of the operating menu');
    const date = texts.find((t) => /^Date = /.test(t.text))?.text;
    const time = texts.find((t) => /^Time = /.test(t.text))?.text;
    assert.ok(date && time, 'the date and time lines');
    if (moment) {
      assert.equal(date, `Date = ${moment[1]}`);
      assert.ok(time.startsWith(`Time = ${moment[2]}`), `${time} at ${moment[2]}`);
    }
  });
});

test('the event list offers "Details" for its cut-off top row as soon as it is shown', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    // An SD card pulled without the safe removal logs a text too long for a row.
    await page.locator('#chk_SD').check();
    await screenWhen(sim, inFront('CMainMenu'), 'the operating menu');
    await pressUntil(page, sim, 'Escape', inFront('CDispCurves'), 'the curves again');
    await new Promise((r) => setTimeout(r, 1500));
    await page.locator('#chk_SD').uncheck();
    await screenWhen(sim, inFront('CMessages'), 'the report');
    await confirmMessages(page, sim);

    await displayPage(page, sim);
    await selectLine(page, sim, 'Event log / Audit Trail');
    await press(page, 'Enter');
    const texts = await screenWhen(sim, inFront('CDispEvents'), 'the event list');
    const listing = texts.map((t) => `${t.depth} ${t.mark} ${t.text}`).join('\n');
    const rows = frontEntries(texts).filter((t) => t.text.startsWith('SD card was not safely remov'));
    assert.ok(rows.length > 0, `the cut-off row of the removal:\n${listing}`);
    assert.ok(shows('Details')(texts), `the "Details" key at once:\n${listing}`);
    await press(page, 'SK3');
    await screenWhen(sim, inFront('CDispEventDetails'), 'the details of the row');
  });
});

test('an SD card pulled during a code entry of "Extras" leaves its warning in front with working keys', async () => {
  // A release code: "Delete" asks for it.
  await withSimulator({ args: setup('REL_CODE=1234') }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Extras')(t), 'the curves');
    await page.locator('#chk_SD').check();
    await screenWhen(sim, (t) => inFront('CMainMenu')(t) && shows('Extras / SD card')(t), 'the card\'s page');
    await selectLine(page, sim, 'Delete');
    await press(page, 'Enter');
    let texts = await screenWhen(sim, (t) => inFront('CEnterCode')(t) && shows('Release code')(t),
      'the code entry');
    assert.ok(shows(hint)(texts), 'the code entry\'s hint');

    await page.locator('#chk_SD').uncheck();
    const warning = 'SD card was not removed using the function "Safe SD card removal"!';
    // (the card's page and its code entry close a moment after the warning comes)
    await screenWhen(sim, (t) => inFront('CMessages')(t) && shows(warning)(t) && focusedOn('OK')(t) &&
      showsNot('Release code')(t), 'the warning in front with the focus on its OK, the code entry gone');
    // Enter confirms it: the curves with their own keys.
    await press(page, 'Enter');
    texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && shows('Extras')(t), 'the curves with their keys');
    assert.ok(showsNot('Back')(texts) && showsNot('Help')(texts), 'no key of the menu is left');
    await pressUntil(page, sim, 'Enter', shows('Main menu'), 'the main menu on Enter');
  });
});

test('"Expert" takes the release code 0 and the service codes the settings file holds at each entry', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    const ini = join(sim.folder, 'VarentideM.ini');
    const rows = [
      { code: '0000', opens: true, what: 'the release code 0 of the factory setup' },
      { code: '0587', opens: true, what: 'a built-in service code' },
      { code: '1234', opens: false, what: 'no code' },
      { code: '4321', opens: true, what: 'a service code written into the settings file meanwhile', service1: '4321' },
    ];
    for (const row of rows) {
      if (row.service1) {
        const kept = existsSync(ini) ? readFileSync(ini, 'latin1') : '';
        writeFileSync(ini, `${kept.replace(/\[Codes\][^[]*/, '')}\n[Codes]\nService1=${row.service1}\n`, 'latin1');
      }
      await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
      await selectLine(page, sim, ' Expert');
      await press(page, 'Enter');
      const entry = await screenWhen(sim, (t) => inFront('CEnterCode')(t) && shows('Release code')(t),
        `the code entry for ${row.what}`);
      assert.ok(shows(hint)(entry), 'the hint');
      for (const digit of row.code) await press(page, digit);
      if (row.opens) {
        await screenWhen(sim, (t) => menuInFront('CMainSetup')(t) && t.some((x) => x.text.endsWith(' Expert')),
          `the expert setup after ${row.code} (${row.what})`);
        await press(page, 'Escape');
        await screenWhen(sim, (t) => !t.some((x) => x.text === '<CMainSetup>'), 'the setup closed');
      } else {
        await waitForText(sim, 'Invalid code!');
        await press(page, 'Enter');
        await screenWhen(sim, (t) => inFront('CEnterCode')(t) && showsNot('Invalid code!')(t), 'the entry again');
        // Esc leaves the prompt: the setup stays at the level without a code.
        await press(page, 'Escape');
        await screenWhen(sim, menuInFront('CMainSetup'), 'the setup without the expert level');
        await press(page, 'Escape');
        await screenWhen(sim, (t) => !t.some((x) => x.text === '<CMainSetup>'), 'the setup closed');
      }
      await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')), 'a display again');
    }
  });
});

test('the numeric editor shows its hint on the status line', async () => {
  await withSimulator({ args: setup(...analogInput) }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Setup');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CMainSetup')(t) && shows('Inputs = ')(t), 'the setup');
    for (const line of ['Inputs', 'Analog inputs', 'Analog input 1 (active)']) await openLine(page, sim, line);
    await selectLine(page, sim, 'Meas. range end');
    await press(page, 'Enter');
    const texts = await screenWhen(sim, inFront('CEditInt'), 'the numeric editor');
    assert.ok(shows(hint)(texts), `the hint "${hint}"`);
  });
});
