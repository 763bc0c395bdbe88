// The test-functions console's "Speichern" with a large list: a mebibyte of
// "V" lines, each answered by the identity line after "Alles starten" (about
// 32 MB), arrives whole as a download, and the page stays connected and
// responsive meanwhile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { inWindow, list, openConsole, typeUntilAnswered, upload } from './console.mjs';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });


test('a saved list of tens of megabytes arrives whole as a download; the page stays connected', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await openConsole(page);
    // Runs need the firmware's interpreter: a typed command answers once it is there.
    await typeUntilAnswered(page, 'V');
    await page.click(inWindow('btn_Clear'));
    await page.waitForFunction((sel) => document.querySelector(sel).lines.length === 0, list);

    const count = Math.floor(1024 * 1024 / 3);
    await upload(page, 'v.txt', Buffer.from('V\r\n'.repeat(count), 'latin1'));
    await page.waitForFunction(([sel, n]) => document.querySelector(sel).lines.length === n, [list, count],
      { timeout: 60000 });

    await page.click(`${list} .row[data-index="0"]`);
    await page.waitForSelector(`${list} .row.focused[data-index="0"]`);
    await page.keyboard.press('F9');
    await page.waitForFunction(([sel, n]) => {
      const el = document.querySelector(sel);
      return !el.props.running && el.lines.length === n && el.lines[n - 1].includes(' -> ');
    }, [list, count], { timeout: 600000, polling: 1000 });

    // From here on: whether the page lost its connection, and its long tasks.
    await page.evaluate(() => {
      window.connectionLost = false;
      new MutationObserver(() => {
        if (document.body.dataset.ready !== 'true') window.connectionLost = true;
      }).observe(document.body, { attributes: true, attributeFilter: ['data-ready'] });
      window.longTasks = [];
      new PerformanceObserver((entries) => {
        for (const entry of entries.getEntries()) window.longTasks.push(Math.round(entry.duration));
      }).observe({ type: 'longtask' });
    });

    await page.click(inWindow('btn_Save'));
    await page.waitForSelector('#modal[data-kind="download"]:not([hidden])', { timeout: 60000 });
    assert.equal(await page.getAttribute('#modal .modal-file-link', 'download'), 'Befehlsliste.txt');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#modal .modal-file-link')]);
    assert.equal(download.suggestedFilename(), 'Befehlsliste.txt');
    const saved = await readFile(await download.path());
    await page.click('#modal .modal-ok');

    // The list as the page holds it, one byte per character, each line with CR LF.
    const lines = await page.$eval(list, (el) => el.lines);
    assert.equal(lines.length, count);
    assert.match(lines[count - 1], /^V {29} -> 0 \S/);
    const expected = Buffer.from(`${lines.join('\r\n')}\r\n`, 'latin1');
    assert.ok(expected.length > 30 * 1024 * 1024, `${expected.length} bytes`);
    assert.equal(saved.length, expected.length);
    assert.ok(saved.equals(expected), 'the download holds the list');

    assert.equal(await page.evaluate(() => window.connectionLost), false, 'the page lost its connection');
    assert.equal(await page.getAttribute('body', 'data-ready'), 'true');
    const longest = Math.max(0, ...(await page.evaluate(() => window.longTasks)));
    assert.ok(longest < 2000, `a long task of ${longest} ms`);
    // The page still talks to the program: a typed command is answered.
    await page.fill(inWindow('ed_Seriell'), 'APSIZE');
    await page.press(inWindow('ed_Seriell'), 'Enter');
    await page.waitForFunction(([sel, n]) => {
      const { lines: now } = document.querySelector(sel);
      return now.length === n + 1 && now[n].startsWith('APSIZE');
    }, [list, count], { timeout: 30000 });
  });
});
