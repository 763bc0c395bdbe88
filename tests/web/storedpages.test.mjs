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
    await page.check(radio('rgpData', 'Events'));
    await page.check(`${inWindow('CheckBox2')} input`);
    const deadline = Date.now() + 30000;
    while (await page.isEnabled(inWindow('btnInit')) && Date.now() < deadline) {
      await page.click(inWindow('btnInit'));
      await page.waitForTimeout(300);
    }
    assert.ok(await page.isEnabled(inWindow('btnNext')));
    assert.ok(await page.isDisabled(inWindow('btnInit')));
    await page.click(inWindow('btnNext'));
    await page.click(inWindow('btnEnd'));
    await page.waitForFunction((sel) => !document.querySelector(sel).disabled, inWindow('btnInit'));
    assert.ok(await page.isDisabled(inWindow('btnEnd')));
  });
});
