// The test-functions window in the page: reachable only with "debug", six
// tabs, hidden and shown again with its contents, its log and user pages
// working on the running firmware, and the snapshot offered for download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { firmwareRunning, launchBrowser, openPanel, requestTestData, SIM, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const win = '#dlg_TestFkts';
const inWindow = (name) => `${win} [data-control="${name}"]`;

async function openTestFunctions(page) {
  await page.click('#mnu_File');
  await page.click('#act_Test');
  await page.waitForSelector(win, { state: 'visible' });
}

test('with "debug" the File menu opens the test-functions window; Cancel hides it and its contents stay', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await firmwareRunning(sim);
    await page.click('#mnu_File');
    assert.equal(await page.textContent('#act_Test'), 'Test functions');
    await page.click('#mnu_File');
    await openTestFunctions(page);
    assert.equal(await page.textContent(`${win} .window-title .caption`), 'Test functions');
    assert.deepEqual(await page.$$eval(`${win} .tab`, (tabs) => tabs.map((t) => t.textContent)),
      ['Allgemein', 'Login/Logout', 'Communication', 'ReadoutData', 'FileInfo', 'Search']);
    assert.equal(await page.textContent(`${win} .tab.active`), 'Allgemein');

    // Three numbered error-log entries, listed last.
    const spin = `${inWindow('sp_ErrorLog')} input`;
    await page.fill(spin, '3');
    await page.press(spin, 'Enter');
    await page.click(inWindow('btn_AddErrorLogX'));
    await page.waitForFunction((sel) => document.querySelector(sel).value.endsWith('ErrorLog 3'),
      inWindow('mmo_Log'));
    const lines = (await page.inputValue(inWindow('mmo_Log'))).split('\n');
    assert.match(lines.at(-3), /;ErrorLog 1$/);
    assert.match(lines.at(-2), /;ErrorLog 2$/);
    assert.equal(await page.inputValue(inWindow('ed_AddErrorLog')), 'ErrorLog 3');

    // Another tab, Cancel, and back: the memo and the tab are as they were.
    await page.click(`${win} .tab[data-tab="tab_Login"]`);
    await page.waitForSelector(inWindow('btn_GetUser'), { state: 'visible' });
    await page.click(inWindow('btn_Cancel'));
    await page.waitForSelector(win, { state: 'hidden' });
    await openTestFunctions(page);
    assert.equal(await page.textContent(`${win} .tab.active`), 'Login/Logout');
    await page.click(`${win} .tab[data-tab="tab_General"]`);
    assert.match(await page.inputValue(inWindow('mmo_Log')), /;ErrorLog 3$/);
    // The page's own dialog buttons keep their ids.
    assert.equal(await page.locator('#btn_Cancel').count(), 1);
  });
});

test('the user page lists the user table of the firmware; a masked field stays in the page', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await firmwareRunning(sim);
    await openTestFunctions(page);
    await page.click(`${win} .tab[data-tab="tab_Login"]`);
    await page.click(inWindow('btn_GetUser'));
    // A fresh working folder has no users.
    await page.waitForFunction((sel) => document.querySelector(sel).value !== '', inWindow('mmo_UM'));
    assert.equal(await page.inputValue(inWindow('mmo_UM')), 'Nobody logged in\nNo IDs');
    assert.equal(await page.getAttribute(inWindow('ed_Password'), 'type'), 'password');
    await page.fill(inWindow('ed_Password'), 'Secret99');
    // Login without a selected ID does nothing: the list asked for after it
    // (into the emptied memo) has nobody logged in. (GetAllUsers empties the
    // memo before it lists, so an empty memo is waited for only after the
    // list has come.)
    const memoIs = (text) => page.waitForFunction(([sel, t]) => document.querySelector(sel).value === t,
      [inWindow('mmo_UM'), text]);
    await page.click(inWindow('btn_ClearMemoUM'));
    await memoIs('');
    await page.click(inWindow('btn_Login'));
    await page.click(inWindow('btn_GetUser'));
    await memoIs('Nobody logged in\nNo IDs');
    await page.click(inWindow('btn_ClearMemoUM'));
    await memoIs('');
    assert.equal(await page.inputValue(inWindow('ed_Password')), 'Secret99');
    await sim.stop();
    assert.doesNotMatch(sim.output, /Secret99/);
  });
});

test('without "debug" the menu item is absent and a forged command for the window is refused', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    assert.ok(await page.isHidden('#act_Test'));
    assert.ok(await page.isHidden(win));
    await page.evaluate(async () => {
      const ws = new WebSocket(`ws://${location.host}/panel`);
      await new Promise((r) => ws.addEventListener('open', r));
      ws.send('{"t":"click","c":"btn_AddUsers"}');
    });
    await sim.waitForOutput('the window is hidden', 20000);
    await sim.stop();
    assert.match(sim.file('VarentideM-registry.ini'), /\[dlg_TestFkts\\Form\]\nState=0\nTop=\d+/);
  });
});

test('a snapshot is written beside the program and offered for download', async () => {
  const folder = dirname(SIM);
  const snapshots = () => readdirSync(folder).filter((n) => /^SnapShot_\d{8}_\d{6}(_\d+)?\.bmp$/.test(n));
  const before = new Set(snapshots());
  await withSimulator({ args: ['debug'] }, async (sim) => {
    try {
      const page = await openPanel(browser, sim);
      await firmwareRunning(sim);
      await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
      await page.click('#tbtn_Snapshot');
      await page.waitForSelector('#modal[data-kind="snapshot"]:not([hidden])', { timeout: 30000 });
      const name = await page.getAttribute('#modal .modal-download', 'download');
      assert.match(name, /^SnapShot_\d{8}_\d{6}(_\d+)?\.bmp$/);
      assert.ok(snapshots().includes(name));
      const head = await page.evaluate(async (href) => {
        const bytes = new Uint8Array(await (await fetch(href)).arrayBuffer());
        return [String.fromCharCode(bytes[0], bytes[1]), bytes.length];
      }, await page.getAttribute('#modal .modal-download', 'href'));
      assert.deepEqual(head, ['BM', 385078]);
      await page.click('#modal .modal-ok');
    } finally {
      for (const name of snapshots()) if (!before.has(name)) rmSync(join(folder, name));
    }
  });
});

test('"Test data" sends the seconds of the test-functions window to the I/O cards; the simulation runs on', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    assert.match(await page.getAttribute('#act_TestData', 'title'), /Deletes the stored measured data/);
    // The I/O cards take test data once they measure.
    await firmwareRunning(sim);
    await requestTestData(page, sim, 30000);
  });
});

// The state a new connection gets first, as a page's socket reads it.
async function freshState(page) {
  return page.evaluate(async () => {
    const ws = new WebSocket(`ws://${location.host}/panel`);
    const text = await new Promise((resolve) => ws.addEventListener('message', (e) => {
      if (typeof e.data === 'string') resolve(e.data);
    }));
    ws.close();
    return text;
  });
}

// A page connection that stays open and reads everything it is sent, as a
// second browser window that keeps up would. Message boxes wait for an answer
// while any page is open: the program cancels them when the last page goes,
// and it closes a page that falls far behind, which the test's own browser
// may do on a busy machine while the flood comes.
function openQuietPage(port) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => socket.write(
      `GET /panel HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\n` +
      'Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n' +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'));
    let head = '';
    const readHead = (chunk) => {
      head += chunk.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      socket.off('data', readHead).on('data', () => {});
      if (head.startsWith('HTTP/1.1 101')) resolve(socket);
      else reject(new Error(`the page connection was refused: ${head.split('\r\n')[0]}`));
    };
    socket.on('data', readHead).on('error', reject);
  });
}

test('a thousand refused values leave at most 20 boxes, and a page that connects afterwards gets a state of normal size', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const quiet = await openQuietPage(sim.port);
    try {
      await floodAndCheck(sim);
    } finally {
      quiet.destroy();
    }
  });
});

async function floodAndCheck(sim) {
  const page = await openPanel(browser, sim);
  await openTestFunctions(page);
  await page.click(`${win} .tab[data-tab="tab_ReadoutData"]`);
  await page.waitForSelector(inWindow('edGroup'), { state: 'visible' });
  const before = await freshState(page);
  // A group that is no number, 50 different ones over and over, then a last one.
  await page.evaluate(async () => {
    const ws = new WebSocket(`ws://${location.host}/panel`);
    await new Promise((r) => ws.addEventListener('open', r));
    // (in bursts of 10 with a breath between them, so that the pages keep
    // reading the updates on a busy machine: the program closes a page
    // that lets hundreds of them wait)
    for (let i = 0; i <= 1000; i++) {
      ws.send(JSON.stringify({ t: 'change', c: 'edGroup', v: i === 1000 ? 'last' : `x${i % 50}` }));
      ws.send('{"t":"click","c":"btnReadOldestDB"}');
      if (i % 10 === 9) await new Promise((r) => setTimeout(r, 50));
    }
    await new Promise((r) => setTimeout(r, 100));
    ws.close();
  });
  // (the sanitizer build on two busy cores may take more than a minute for the flood)
  let state;
  const deadline = Date.now() + 150000;
  do {
    state = await freshState(page);
  } while (!state.includes("'last' is not a valid integer value") && Date.now() < deadline);
  const { modals } = JSON.parse(state);
  assert.ok(modals.length > 0, 'no box of the refused values');
  assert.ok(modals.length <= 20, `${modals.length} boxes`);
  assert.equal(modals.at(-1).text, "'last' is not a valid integer value");
  assert.equal(new Set(modals.map((m) => m.text)).size, modals.length, 'no box twice');
  assert.ok(state.length < before.length + 20 * 200, `state of ${state.length} bytes, ${before.length} before`);
  await sim.waitForOutput('message boxes wait; the oldest were withdrawn');
  // The page that was open shows the boxes that are left, one after the other.
  await page.waitForSelector('#modal[data-kind="message"]:not([hidden])');
}
