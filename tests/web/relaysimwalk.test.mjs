// The relay simulation of the main menu on the running firmware, walked with
// the panel's keys (" Diagnosis / simulation", "Simulation", "Outputs",
// "Relay"): relays 1 and 2 simulated closed light their lamps on the panel;
// "Off" for relay 1 ends its simulation alone (its lamp goes dark, relay 2's
// stays lit); leaving the relays ends the rest. The automatic logout, which
// closes the menu over the relay page, ends it too: the lamp goes dark and
// the measurement runs again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { confirmMessages, menuInFront, menuShows, press, pressUntil, screenTexts, screenWhen, selectLine, shows,
  showsNot, inFront, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A line of the front window, by its title (the part before " = ").
const hasLine = (title) => (texts) => texts.some((t) => t.text.replace(/ = .*$/, '').trim() === title);
// The user administration in front at its first page, with its lines.
const userAdministration = (texts) => inFront('CUMMenu')(texts) && hasLine('General')(texts);
const lamp = (page, relay) => page.getAttribute(`#led_Relay${relay}`, 'data-picture');
const lampIs = (page, relay, picture) =>
  page.waitForFunction(([id, p]) => document.getElementById(id).dataset.picture === p, [`led_Relay${relay}`, picture]);
const lit = 'LED2_ROT';
const dark = 'LED2_ROT_DUNKEL';

// Main menu / Diagnosis / Simulation / Outputs / Relay, from the curves.
async function openRelays(page, sim) {
  await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
  for (const [title, next] of [[' Diagnosis / simulation', 'Simulation'], ['Simulation', 'Outputs'],
    ['Outputs', 'Relay'], ['Relay', 'Relay 1']]) {
    await selectLine(page, sim, title);
    await press(page, 'Enter');
    await screenWhen(sim, hasLine(next), `the line "${next}"`);
  }
}

// The page's "Back" line, to the page that shows `line`.
async function back(page, sim, line) {
  await selectLine(page, sim, '✗ Back');
  await press(page, 'Enter');
  await screenWhen(sim, hasLine(line), `the page with "${line}"`);
}

// Relay `number`'s simulation set to `entry` in its choice editor, on the
// relay's own page.
async function simulate(page, sim, number, entry) {
  await selectLine(page, sim, `Relay ${number}`);
  await press(page, 'Enter');
  await screenWhen(sim, hasLine('Simulation'), `the page of relay ${number}`);
  await selectLine(page, sim, 'Simulation');
  // The first change asks for the service code.
  const texts = await pressUntil(page, sim, 'Enter', (t) => inFront('CEditChoice')(t) || inFront('CEnterCode')(t),
    'the choice editor or the service code');
  if (inFront('CEnterCode')(texts)) {
    for (const digit of '0739') await press(page, digit);
    await press(page, 'SK4');  // OK: back on the page, the line opens now
    await screenWhen(sim, inFront('CMainMenu'), 'the relay page');
    await selectLine(page, sim, 'Simulation');
    await pressUntil(page, sim, 'Enter', inFront('CEditChoice'), 'the choice editor');
  }
  await selectLine(page, sim, entry);
  await press(page, 'SK4');  // OK
  await screenWhen(sim, shows(`Simulation = ${entry}`), `"${entry}" taken`);
}

test('Relay simulation: a simulated relay lights its lamp, "Off" ends that relay alone, leaving ends the rest', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    assert.equal(await lamp(page, 0), dark);
    assert.equal(await lamp(page, 1), dark);

    await openRelays(page, sim);
    const simulateAndBack = async (number, entry) => {
      await simulate(page, sim, number, entry);
      await back(page, sim, 'Relay 1');
    };

    await simulateAndBack(1, 'closed');
    await lampIs(page, 0, lit);
    await simulateAndBack(2, 'closed');
    await lampIs(page, 1, lit);

    await simulateAndBack(1, 'Off');
    await lampIs(page, 0, dark);
    await new Promise((r) => setTimeout(r, 500));  // a measuring cycle would switch relay 2 back
    assert.equal(await lamp(page, 1), lit, 'relay 2 is still simulated');

    await back(page, sim, 'Relay');
    await lampIs(page, 1, dark);
  });
});

test('Relay simulation: the automatic logout closes the menu over relay 1\'s page and ends the simulation', async () => {
  // User management on; analog input 1 (0 to 100 %) in group 1.
  const args = ['debug', '--setup', 'SC_GUARD=2', '--setup', 'A_SIGNAL:1=1', '--setup', 'A_SIGRNG:1=2',
    '--setup', 'A_SCAL_H:1=100', '--setup', 'GRPBLUE:1=1'];
  await withSimulator({ args }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    const value = (texts) => texts.find((t) => /^\d+,\d$/.test(t.text))?.text;

    // The test users (ADMIN01 with the password 06928); ADMIN01 logs in.
    await page.click('#mnu_File');
    await page.click('#act_Test');
    await page.waitForSelector('#dlg_TestFkts', { state: 'visible' });
    await page.click('#dlg_TestFkts .tab[data-tab="tab_Login"]');
    await page.click('#dlg_TestFkts [data-control="btn_AddUsers"]');
    await page.waitForSelector('#modal:not([hidden])');
    await page.click('#modal .modal-ok');
    await page.click('#dlg_TestFkts [data-control="btn_Cancel"]');
    await confirmMessages(page, sim);
    await pressUntil(page, sim, 'SK4', menuInFront('CMainMenu'), 'Extras');
    await selectLine(page, sim, 'Login');
    await press(page, 'Enter');
    await screenWhen(sim, hasLine('ADMIN01 (Name 01)'), 'the users to log in');
    await selectLine(page, sim, 'ADMIN01 (Name 01)');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CLogin')(t) && shows('Password:')(t), 'the login dialog');
    await page.keyboard.type('06928');
    await waitForText(sim, '*****');
    await press(page, 'SK4');
    await waitForText(sim, 'Logon successful.');
    await confirmMessages(page, sim);

    // The administrator sets the automatic logout: after 1 minute (counted from the accept on).
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' User administration');
    await press(page, 'Enter');
    await screenWhen(sim, userAdministration, 'the user administration');
    await selectLine(page, sim, 'General');
    await press(page, 'Enter');
    await screenWhen(sim, hasLine('Automatic logout'), 'the general settings');
    await selectLine(page, sim, 'Automatic logout');
    await pressUntil(page, sim, 'Enter', inFront('CEditChoice'), 'the choice of times');
    await selectLine(page, sim, 'After 1 minute');
    await press(page, 'SK4');
    await screenWhen(sim, shows('Automatic logout = After 1 minute'), 'the time taken');
    // Left to the first page (a key sent before it is built would reach the
    // page being left), then out.
    await press(page, 'ArrowLeft');
    await screenWhen(sim, userAdministration, 'the first page of the user administration');
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'Accept changes?');
    await press(page, 'SK2');  // Yes
    // (the question comes in front of the user administration)
    await screenWhen(sim, showsNot(' User administration'), 'the user administration closed');

    // Within the minute: relay 1 simulated closed, the menu left on its page.
    await confirmMessages(page, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    await openRelays(page, sim);
    await simulate(page, sim, 1, 'closed');
    await lampIs(page, 0, lit);
    // The measurement is held: a new input value does not show.
    const held = value(await screenTexts(sim));
    await page.locator('#tb_Analog0').fill('500');  // 50 %
    await new Promise((r) => setTimeout(r, 4000));  // the screen under the menu updates every 3 s
    assert.equal(value(await screenTexts(sim)), held, 'no measuring while the relay is simulated');

    // No key until the automatic logout: the menu closes and the simulation ends.
    const texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && !t.some((x) => x.text === '<CMainMenu>'),
      'the curves with the menu closed', 90000);
    await lampIs(page, 0, dark);
    await screenWhen(sim, (t) => value(t) === '50,0', 'the measured 50 % again');
    assert.ok(!texts.some((x) => x.text === 'ID: ADMIN01' || x.text === 'Name 01'), 'logged out');
    sim.trigger('show-screen', 'events');
    await screenWhen(sim, (t) => inFront('CDispEvents')(t) && t.some((x) => x.text.includes('Simulation ended')),
      'the end of the simulation in the event list');
  });
});
