// User management on the running firmware, walked in the page: the
// test-functions window fills the user table with its test users (saved in
// "userdata.dat"), an administrator logs in through the device's dialogs,
// changes the password, replaces an account in "User administration" (the
// accepted table is saved), and logs out; then the test users are deleted.
// PC software's upload of a user table waits while the user administration
// is open on the device, and its opening ends an upload begun before.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, Simulator, withSimulator } from './simulator.mjs';
import { freeServicePort, serviceClient } from './service.mjs';
import { confirmMessages, frontEntries, menuInFront, menuShows, press, pressUntil, screenTexts, screenWhen, selectLine,
  shows, showsNot, inFront, waitForText, wheelToLine } from './devicetexts.mjs';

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

// Types a password into the open dialog on the PC keyboard and takes it with OK.
// The operating menu ("Extras" on soft key 4) from the curves, with its
// lines. A login or logout dialog that closed returns to them first: the
// menu it was opened from stays in front until then.
async function openOperatingMenu(page, sim) {
  await screenWhen(sim, inFront('CDispCurves'), 'the curves');
  await pressUntil(page, sim, 'SK4', menuInFront('CMainMenu'), 'the operating menu');
}

// The user administration in front with the focus (its selection marked) on
// the page that lists `line`.
const userPage = (line) => (texts) => {
  const entries = frontEntries(texts);
  return inFront('CUMMenu')(texts) && entries.some((t) => t.mark === '*')
    && entries.some((t) => t.text.replace(/ = .*$/, '').trim() === line);
};

async function enterPassword(page, sim, label, password) {
  await screenWhen(sim, shows(label), `"${label}"`);
  await page.keyboard.type(password);
  await waitForText(sim, '*'.repeat(password.length));
  await press(page, 'SK4');
}

// Login of ADMIN01 (a test user) from the operating menu ("Extras" on soft
// key 4): "Logon successful." and the user in the header, confirmed.
async function loginAdmin01(page, sim, password = '06928') {
  await confirmMessages(page, sim);
  await openOperatingMenu(page, sim);
  await selectLine(page, sim, 'Login');
  await press(page, 'Enter');
  await waitForText(sim, 'Extras / Login');
  await selectLine(page, sim, 'ADMIN01 (Name 01)');
  await press(page, 'Enter');
  await screenWhen(sim, (t) => inFront('CLogin')(t) && shows('Password:')(t), 'the login dialog');
  await enterPassword(page, sim, 'Password:', password);
  await screenWhen(sim, (t) => shows('Logon successful.')(t) && t.some((x) => /^(Name 01|ID: ADMIN01)$/.test(x.text)),
    '"Logon successful." and the user in the header');
  await confirmMessages(page, sim);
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

    await loginAdmin01(page, sim);
    let texts;

    // Change password: the old one, the new one twice.
    await openOperatingMenu(page, sim);
    await selectLine(page, sim, 'Change password');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CChangePassword'), 'the change-password dialog');
    await enterPassword(page, sim, 'Old password:', '06928');
    await enterPassword(page, sim, 'New password:', '24680');
    await enterPassword(page, sim, 'Confirm password:', '24680');
    await waitForText(sim, 'Password changed!');
    const changed = await waitForFileChange(sim, users, saved);
    await confirmMessages(page, sim);

    // "User administration": USER50 goes, NEWBIE comes; accepted, it is saved.
    // Each navigator key waits for the page the key before led to, with the
    // focus back on the menu: a key sent earlier is taken by the page that
    // opens (a step down from "New ID" lands on "Back"), and the move the
    // test waits for may be that page's, not the key's. The wheel steps
    // toward the line it knows, each waiting as long as a busy machine may
    // take, with no short guess at the end of the list.
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' User administration');
    await press(page, 'Enter');
    await screenWhen(sim, userPage('Delete user account'), 'the user administration');
    await wheelToLine(page, sim, 'Delete user account');
    await press(page, 'Enter');
    await screenWhen(sim, userPage('Delete ID'), 'the page "Delete user account"');
    await wheelToLine(page, sim, 'ID');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditChoice'), 'the list of IDs');
    await wheelToLine(page, sim, 'USER50 (Name 50)');
    await press(page, 'SK4');
    await screenWhen(sim, (t) => userPage('Delete ID')(t) && shows('ID = USER50 (Name 50)')(t),
      '"ID = USER50 (Name 50)"');
    await wheelToLine(page, sim, 'Delete ID');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditChoice'), 'the question');
    await wheelToLine(page, sim, 'Yes');
    await press(page, 'SK4');
    await screenWhen(sim, userPage('Delete ID'), 'the page "Delete user account" after the question');
    await press(page, 'ArrowLeft');
    texts = await screenWhen(sim, (t) => userPage('Create user account')(t) && shows('Create user account = ')(t),
      'a free place for an account');
    assert.ok(showsNot('49: USER50 (Name 50)')(texts), 'USER50 gone');
    await wheelToLine(page, sim, 'Create user account');
    await press(page, 'Enter');
    await screenWhen(sim, userPage('New ID'), 'the page "Create user account"');
    for (const [line, text] of [['New ID', 'NEWBIE'], ['Name', 'Nina New']]) {
      await wheelToLine(page, sim, line);
      await press(page, 'Enter');
      await screenWhen(sim, inFront('CEditText'), 'the text editor');
      await page.keyboard.type(text);
      await waitForText(sim, text);
      await press(page, 'SK4');
      await screenWhen(sim, (t) => userPage(line)(t) && shows(`${line} = ${text}`)(t), `"${line} = ${text}"`);
    }
    await wheelToLine(page, sim, 'Password');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditText'), 'the text editor');
    await page.keyboard.type('97531');
    await waitForText(sim, '97531');
    await press(page, 'SK4');
    // ("Create" is offered once the password is long enough)
    await screenWhen(sim, userPage('Create'), '"Create"');
    await wheelToLine(page, sim, 'Create');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditChoice'), 'the question');
    await wheelToLine(page, sim, 'Yes');
    await press(page, 'SK4');
    // The last free place taken, the page closes by itself.
    const newAccount = (t) => t.some((x) => /^\d\d: NEWBIE \(Nina New\)/.test(x.text));
    texts = await screenWhen(sim, (t) => userPage('Delete user account')(t) && newAccount(t), 'the new account');
    const beforeAccept = sim.bytes(users);
    assert.ok(beforeAccept.equals(changed), 'nothing saved before the table is accepted');
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'Accept changes?');
    await press(page, 'SK2');  // Yes
    await waitForFileChange(sim, users, changed);
    await screenWhen(sim, showsNot(' User administration'), 'the user administration closed');
    await confirmMessages(page, sim);

    // Logout, then a login with the new password.
    await openOperatingMenu(page, sim);
    await selectLine(page, sim, 'Logout');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CLogin')(t) && shows('Logout')(t), 'the logout dialog');
    await enterPassword(page, sim, 'Password:', '24680');
    const inHeader = (t) => t.some((x) => x.text === 'Name 01' || x.text === 'ID: ADMIN01');
    await screenWhen(sim, (t) => shows('Logout successful.')(t) && !inHeader(t),
      '"Logout successful." and nobody in the header');
    await loginAdmin01(page, sim, '24680');

    // The saved table as the firmware holds it; then "Delete users" empties it.
    await openUserPage(page);
    lines = await listUsers(page);
    assert.equal(lines[0], 'Actual User: ADMIN01 Name 01');
    assert.ok(lines.includes('06: NEWBIE : Nina New, Administrator'), 'the new account');
    assert.ok(!lines.some((l) => l.includes('USER50')), 'the deleted account');
    const beforeDelete = sim.bytes(users);
    await page.click(inWindow('btn_DelUsers'));
    assert.equal(await information(page), 'Alle Benutzer gelöscht!');
    await waitForFileChange(sim, users, beforeDelete);
    lines = await listUsers(page);
    assert.equal(lines.at(-1), 'No IDs');
  });
});

test('an upload of a user table waits while the user administration is open on the device, and ends as it opens', async () => {
  const port = await freeServicePort();
  const settings = { args: ['debug', '--setup', 'SC_GUARD=2'], ini: `[Socket]\nPort=${port}\nEnabled=1\n` };
  await withSimulator(settings, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    // The test users; ADMIN01 logs in on the device, so an upload's "PW4" would commit.
    await openUserPage(page);
    await page.click(inWindow('btn_AddUsers'));
    await information(page);
    await page.click(inWindow('btn_Cancel'));
    await page.waitForSelector(win, { state: 'hidden' });
    await loginAdmin01(page, sim);
    const client = await serviceClient(port);
    let inForce;
    try {
      inForce = await client.ask('SLR1');
      const upload = ['SLPW12', 'SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0', 'SLPW30;ADMIN01;Name 01;0;06928;0;0;0;;;;',
        'SLPW31;pcuser;PC User;2;Secret2;0;0;0;;;;'];
      const deadline = Date.now() + 30000;
      while ((await client.ask(upload[0])) !== '0') {
        assert.ok(Date.now() < deadline, 'the upload\'s first step was not taken');
        await new Promise((r) => setTimeout(r, 200));
      }
      for (const step of upload.slice(1)) assert.equal(await client.ask(step), '0', step);

      await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
      await selectLine(page, sim, ' User administration');
      await press(page, 'Enter');
      await screenWhen(sim, userPage('General'), 'the user administration');
      for (const step of [...upload, 'SLPW4'])
        assert.equal(await client.ask(step), '9', `${step} while the user administration is open`);
      await pressUntil(page, sim, 'ArrowLeft', (t) => !inFront('CUMMenu')(t) || shows('Accept changes?')(t),
        'the user administration left');
      if (shows('Accept changes?')(await screenTexts(sim))) await press(page, 'SK3');  // No
      await screenWhen(sim, showsNot(' User administration'), 'the user administration closed');
      assert.equal(await client.ask('SLPW4'), '9', 'the upload ended as the user administration opened');
      assert.equal(await client.ask('SLR1'), inForce, 'the table in force');
    } finally {
      client.close();
    }

    // The next start reads the saved table: nothing of the upload is in it.
    await sim.stop();
    const again = await Simulator.start({ ...settings, folder: sim.folder });
    try {
      await again.waitForOutput('I/O cards: reading\n', 30000);
      const next = await serviceClient(port);
      try {
        assert.equal(await next.ask('SLR1'), inForce, 'nothing of the upload saved');
      } finally {
        next.close();
      }
    } finally {
      await again.stop();
    }
  });
});
