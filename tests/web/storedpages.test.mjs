// The test-functions window's pages "FileInfo", "ReadoutData" and "Search"
// in the page, on the running firmware's memory.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const win = '#dlg_TestFkts';
const inWindow = (name) => `${win} [data-control="${name}"]`;

// Clicks until the memo shows something: the memory exists only once the firmware has started.
async function clickUntilMemo(page, button, memo) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    await page.click(inWindow(button));
    await page.waitForTimeout(200);
    const text = await page.inputValue(inWindow(memo));
    if (text !== '') return text;
  }
  throw new Error(`${memo} stayed empty`);
}

test('"FileInfo" lists the internal medium\'s families and the estimate; "ReadoutData" reads or refuses', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await page.click('#mnu_File');
    await page.click('#act_Test');
    await page.click(`${win} .tab[data-tab="tab_FileInfo"]`);
    const lines = (await clickUntilMemo(page, 'btn_GetInfo', 'mmo_FileInfo')).split('\n');
    assert.match(lines[0], /Internal\/?$/);
    assert.match(lines[1], /rec_data\/?$/);
    const headings = lines.filter((l) => l.startsWith(' '.repeat(17)));
    assert.deepEqual(headings.map((l) => l.trim()), ['FileInfo DataFile', 'FileInfo EventFile',
      'FileInfo AnalysisFile 0', 'FileInfo AnalysisFile 1', 'FileInfo AnalysisFile 2', 'FileInfo AnalysisFile 3']);
    for (const index of headings.map((h) => lines.indexOf(h))) assert.match(lines[index + 1], /^Count :\d+ Oldest :\d+ Actual :\d+$/);
    for (const file of lines.filter((l) => l.startsWith('File['))) {
      assert.match(file, /^File\[\d+\] : .+ \d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d bis \d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d$/);
    }
    await page.click(inWindow('bnt_GetMinEvents'));
    await page.waitForFunction((sel) => document.querySelector(sel).value.startsWith(' Anzahl Min Events :'),
      inWindow('mmo_FileInfo'));
    assert.match(await page.inputValue(inWindow('mmo_FileInfo')), /^ Anzahl Min Events :-?\d+$/);

    await page.click(`${win} .tab[data-tab="tab_ReadoutData"]`);
    assert.equal(await page.inputValue(inWindow('edGroup')), '1');
    assert.match(await page.inputValue(inWindow('dtp_Date')), /^\d{4}-\d\d-\d\d$/);
    await page.fill(inWindow('edGroup'), '11');
    await page.click(inWindow('btnReadOldestDB'));
    await page.waitForSelector('#modal[data-kind="message"]:not([hidden])');
    assert.equal(await page.textContent('#modal .modal-text'), 'Group must be 1 to 10.');
    await page.click('#modal .modal-ok');
    assert.equal(await page.inputValue(inWindow('mmo_RD')), '');
    await page.fill(inWindow('edGroup'), '1');
    await page.click(inWindow('btnReadNewestDB'));
    await page.waitForFunction((sel) => /^(Found|Not found)$/.test(document.querySelector(sel).value),
      inWindow('mmo_RD'));
  });
});

test('"Search" shows the controls of the chosen kind and switches its buttons between init and Ende', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await page.click('#mnu_File');
    await page.click('#act_Test');
    await page.click(`${win} .tab[data-tab="Tab95Sheet1"]`);
    const radio = (group, caption) => `${inWindow(group)} .radio-item:has-text("${caption}") input`;
    assert.ok(await page.isChecked(radio('rgpData', 'Analyse 1')));
    assert.ok(await page.isChecked(radio('rgpRichtung', 'Absteigend')));
    assert.ok(await page.isHidden(inWindow('rgpEventMask')));
    assert.ok(await page.isHidden(inWindow('grpDaten')));
    await page.check(radio('rgpData', 'Events'));
    await page.waitForSelector(inWindow('rgpEventMask'), { state: 'visible' });
    assert.ok(await page.isHidden(inWindow('grpDaten')));
    assert.equal(await page.textContent(`${inWindow('rgpEventMask')} .radio-item:nth-child(2) span`),
      'Grenzwertverletzungen  ');
    await page.check(radio('rgpData', 'Daten'));
    await page.waitForSelector(inWindow('grpDaten'), { state: 'visible' });
    assert.ok(await page.isHidden(inWindow('rgpEventMask')));

    // An event search once the firmware's parts are there: init, then Ende.
    // "init" is clicked again while it stays enabled (before the parts are
    // there it does nothing); a click that comes as the button is disabled
    // does nothing either, and the program refuses a disabled button's click.
    await page.check(radio('rgpData', 'Events'));
    await page.check(`${inWindow('CheckBox2')} input`);
    const deadline = Date.now() + 30000;
    while (await page.isEnabled(inWindow('btnInit')) && Date.now() < deadline) {
      await page.click(inWindow('btnInit'), { force: true });
      await page.waitForFunction((sel) => document.querySelector(sel).disabled, inWindow('btnInit'), { timeout: 1000 })
        .catch(() => {});
    }
    assert.ok(await page.isEnabled(inWindow('btnNext')));
    assert.ok(await page.isDisabled(inWindow('btnInit')));
    await page.click(inWindow('btnNext'));
    await page.click(inWindow('btnEnd'));
    await page.waitForFunction((sel) => !document.querySelector(sel).disabled, inWindow('btnInit'));
    assert.ok(await page.isDisabled(inWindow('btnEnd')));
  });
});

// Analog input 1 as 0 to 100 on 0-20 mA, in the first slot of group 1, stored every second.
const storedEverySecond = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_L:1=0', 'A_SCAL_H:1=100', 'GRPBLUE:1=1',
  'GRP_STD:1=2'].flatMap((setting) => ['--setup', setting]);

// What the last search left in the history view's sample buffer, by the test probe.
async function historyBuffer(sim) {
  const from = sim.output.length;
  sim.trigger('describe-history-buffer');
  await sim.waitForOutput('test probe: history buffer ', 10000, from);
  const line = sim.output.slice(sim.output.indexOf('test probe: history buffer ', from)).split('\n')[0];
  const head = line.match(/^test probe: history buffer group (\d+) filled (\d+) requested (\d+)((?: \d+=\S+)*)$/);
  if (!head) return null;  // busy
  const records = head[4].trim().split(' ').filter((r) => r !== '').map((r) => r.split('=').map(Number));
  return { group: Number(head[1]), filled: Number(head[2]), requested: Number(head[3]), records };
}

// Local date and time as the pickers take them, and in seconds since 1899-12-30 as the records keep them.
function localNow() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return {
    date: `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`,
    time: `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`,
    seconds: Date.UTC(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()) / 1000 +
      25569 * 86400,
  };
}

test('a data search of "Search" brings the recorded values of the group into the history view', async () => {
  await withSimulator({ args: ['debug', ...storedEverySecond] }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await page.locator('#tb_Analog0').fill('500');  // 50 %
    await page.click('#mnu_File');
    await page.click('#act_Test');
    await page.click(`${win} .tab[data-tab="Tab95Sheet1"]`);
    const radio = (group, caption) => `${inWindow(group)} .radio-item:has-text("${caption}") input`;
    await page.check(radio('rgpData', 'Daten'));
    await page.check(radio('rgpRichtung', 'Absteigend'));
    await page.fill(inWindow('edDataCount'), '3');
    await page.fill(inWindow('edDataGroup'), '1');

    // Searches back from now until the three newest records hold the input's 50 %.
    const deadline = Date.now() + 60000;
    let found = null;
    let start = null;
    let asked = null;
    while (!found && Date.now() < deadline) {
      // "init" is taken only while the buffer is free (a search's answer
      // gives it back): else it is clicked again. One that was taken after
      // its wait below is not: the button is disabled by then (a click that
      // comes as it is disabled does nothing, and the program refuses it).
      if (await page.isEnabled(inWindow('btnInit'))) {
        asked = localNow();
        await page.fill(inWindow('StartDate'), asked.date);
        await page.fill(inWindow('StartTime'), asked.time);
        await page.click(inWindow('btnInit'), { force: true });
      }
      const taken = await page.waitForFunction((sel) => document.querySelector(sel).disabled, inWindow('btnInit'),
        { timeout: 3000 }).then(() => true, () => false);
      if (!taken) continue;
      start = asked;
      const buffer = await historyBuffer(sim);
      if (buffer && buffer.filled === 3 && buffer.records.every(([, v]) => Math.abs(v - 50) < 0.5)) {
        found = buffer;
        break;
      }
      await page.click(inWindow('btnEnd'));
      await page.waitForFunction((sel) => !document.querySelector(sel).disabled, inWindow('btnInit'));
    }
    assert.ok(found, 'no search found three records of 50 %');
    assert.equal(found.group, 0);
    assert.equal(found.requested, 3);
    const times = found.records.map(([t]) => t);
    assert.ok(times[0] <= start.seconds, `${times[0]} after the start ${start.seconds}`);
    assert.deepEqual(times, [times[0], times[0] - 1, times[0] - 2], 'one record a second, newest first');

    // "next" goes on with the older records.
    await page.fill(inWindow('edDataCount'), '2');
    await page.click(inWindow('btnNext'));
    let next = null;
    const answered = Date.now() + 20000;
    while (Date.now() < answered) {
      next = await historyBuffer(sim);
      if (next && next.requested === 2) break;
    }
    assert.ok(next, 'the buffer stayed busy');
    assert.equal(next.filled, 2);
    assert.deepEqual(next.records.map(([t]) => t), [times[2] - 1, times[2] - 2]);
    await page.click(inWindow('btnEnd'));
    await page.waitForFunction((sel) => !document.querySelector(sel).disabled, inWindow('btnInit'));
  });
});
