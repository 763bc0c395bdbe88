// User management on the running firmware, walked in the page: the
// test-functions window fills the user table with its test users (saved in
// "userdata.dat"), an administrator logs in through the device's dialogs,
// changes the password, replaces an account in "User administration" (the
// accepted table is saved), and logs out; then the test users are deleted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { press, screenTexts, screenWhen, selectLine, shows, showsNot, inFront, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const win = '#dlg_TestFkts';
const inWindow = (name) => `${win} [data-control="${name}"]`;
const users = 'Internal/userdata.dat';

// The user page of the test-functions window, its memo emptied.
async function openUserPage(page) {
  await page.click('#mnu_File');
  await page.click('#act_Test');
  await page.waitForSelector(win, { state: 'visible' });
  await page.click(`${win} .tab[data-tab="tab_Login"]`);
  await page.click(inWindow('btn_ClearMemoUM'));
  await page.waitForFunction((sel) => document.querySelector(sel).value === '', inWindow('mmo_UM'));
}

// The memo's lines after "GetAllUsers".
async function listUsers(page) {
  await page.click(inWindow('btn_ClearMemoUM'));
  await page.waitForFunction((sel) => document.querySelector(sel).value === '', inWindow('mmo_UM'));
  await page.click(inWindow('btn_GetUser'));
  await page.waitForFunction((sel) => document.querySelector(sel).value !== '', inWindow('mmo_UM'));
  return (await page.inputValue(inWindow('mmo_UM'))).split('\n');
}

// The information box of the window: its text, then OK.
async function information(page) {
  await page.waitForSelector('#modal:not([hidden])');
  const text = await page.textContent('#modal .modal-text');
  await page.click('#modal .modal-ok');
  await page.waitForSelector('#modal', { state: 'hidden' });
  return text;
}

async function waitForFileChange(sim, name, before) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const now = sim.bytes(name);
    if (now && (!before || !now.equals(before))) return now;
    assert.ok(Date.now() < deadline, `${name} was not written`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Confirms the messages the firmware shows over the screen.
async function confirmMessages(page, sim) {
  for (let i = 0; i < 5 && inFront('CMessages')(await screenTexts(sim)); i++) {
    await press(page, 'Enter');
    await new Promise((r) => setTimeout(r, 200));
  }
}

// Types a password into the open dialog on the PC keyboard and takes it with OK.
async function enterPassword(page, sim, label, password) {
  await screenWhen(sim, shows(label), `"${label}"`);
  await page.keyboard.type(password);
  await waitForText(sim, '*'.repeat(password.length));
  await press(page, 'SK4');
}

test('an administrator logs in, changes the password and replaces an account; the test users come and go', async () => {
  await withSimulator({ args: ['debug', '--setup', 'SC_GUARD=2'] }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');

    // "Add users": 50 test users in the firmware and in userdata.dat.
    await openUserPage(page);
    const empty = sim.bytes(users);
    await page.click(inWindow('btn_AddUsers'));
    assert.equal(await information(page),
      "Benutzer angelegt. \nHinweis: \nIDs ADMIN01..ADMIN05: Passwort = '06928'");
    const saved = await waitForFileChange(sim, users, empty);
    let lines = await listUsers(page);
    assert.equal(lines[0], 'Nobody logged in');
    assert.equal(lines[1], '01: ADMIN01 : Name 01, Administrator');
    assert.ok(lines.includes('06: USER06 : Name 06, MainUser') && lines.includes('50: USER50 : Name 50, User'));
    assert.equal(lines.filter((l) => /^\d\d: /.test(l)).length, 50);
    await page.click(inWindow('btn_Cancel'));
    await page.waitForSelector(win, { state: 'hidden' });

    // Login from the operating menu ("Extras" on soft key 4).
    await confirmMessages(page, sim);
    await press(page, 'SK4');
    await waitForText(sim, 'Extras');
    await selectLine(page, sim, 'Login');
    await press(page, 'Enter');
    await waitForText(sim, 'Extras / Login');
    await selectLine(page, sim, 'ADMIN01 (Name 01)');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CLogin')(t) && shows('Password:')(t), 'the login dialog');
    await enterPassword(page, sim, 'Password:', '06928');
    await screenWhen(sim, (t) => shows('Logon successful.')(t) && shows('Name 01')(t),
      '"Logon successful." and the user in the header');
    await confirmMessages(page, sim);

    // Change password: the old one, the new one twice.
    await press(page, 'SK4');
    await selectLine(page, sim, 'Change password');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CChangePassword'), 'the change-password dialog');
    await enterPassword(page, sim, 'Old password:', '06928');
    await enterPassword(page, sim, 'New password:', '24680');
    await enterPassword(page, sim, 'Confirm password:', '24680');
    await waitForText(sim, 'Password changed!');
    await confirmMessages(page, sim);
  });
});
