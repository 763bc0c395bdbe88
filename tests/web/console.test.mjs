// The test-functions window's console in the page: a typed command and a
// command list run on the running firmware's service interpreter, the list
// edited by its context menu, shortcuts and prompt, saved as a download and
// loaded as an upload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { inWindow, list, openConsole, typeUntilAnswered, upload } from './console.mjs';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const rows = (page) => page.$$eval(`${list} .row`, (all) => all.map((row) => row.textContent));
const waitRows = (page, check) => page.waitForFunction(
  ([sel, source]) => new Function('rows', `return ${source}`)([...document.querySelectorAll(sel)].map((r) => r.textContent)),
  [`${list} .row`, check], { timeout: 20000 });

test('a typed command and a command list run on the firmware; the list is edited, saved and loaded', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await openConsole(page);
    assert.equal(await page.getAttribute(inWindow('ed_Seriell'), 'maxlength'), '4095');

    // Enter runs the typed command once the firmware's interpreter answers.
    await typeUntilAnswered(page, 'MANZ');
    const [typed] = await rows(page);
    assert.match(typed, /^MANZ {26} -> \S/);
    const raw = await page.textContent(inWindow('lbl_Seriell'));
    assert.equal(typed.slice(34), raw.length === 1 ? typed.slice(34) : `${raw[0]} ${raw.slice(1, 201)}`);

    // A list file: a command with a comment, a comment line, an unknown command.
    // (the typed command's lines are three too when its answer was slow)
    await upload(page, 'list.txt', Buffer.from('APSIZE ; size\r\n; note\r\nXYZ\r\n', 'latin1'));
    await waitRows(page, 'rows.length === 3 && rows[0] === "APSIZE ; size"');
    assert.deepEqual(await rows(page), ['APSIZE ; size', '; note', 'XYZ']);

    // "Alles starten" by its shortcut while the list has the focus.
    await page.click(`${list} .row[data-index="1"]`);
    await page.keyboard.press('F9');
    await waitRows(page, 'rows[2].endsWith("-> 9 ERROR_NOT_AVAILABLE")');
    const after = await rows(page);
    assert.match(after[0], /^APSIZE {17} -> \S/);
    assert.equal(after[1], '; note');
    assert.equal(after[2], `XYZ${' '.repeat(27)} -> 9 ERROR_NOT_AVAILABLE`);
    assert.equal(await page.getAttribute(`${list} .row[data-index="0"]`, 'aria-selected'), 'true');

    // The context menu lists its items with their shortcuts.
    await page.click(`${list} .row[data-index="2"]`, { button: 'right' });
    const popup = inWindow('pum_Liste');
    await page.waitForSelector(popup, { state: 'visible' });
    assert.deepEqual(await page.$$eval(`${popup} .popup-item`, (items) => items.map((i) =>
      `${i.querySelector('.caption').textContent}|${i.querySelector('.shortcut').textContent}`)),
    ['Einzelschritt|F8', 'Selektion starten|Ctrl+F9', 'Alles starten|F9', 'Ändern|F3', 'Kopieren|Ctrl+C',
      'Einfügen|Ctrl+V', 'Löschen|Del', 'Antwort löschen|', 'Eins nach oben|F1', 'Eins nach unten|F2']);
    await page.click(`${popup} .popup-item:has-text("Antwort löschen")`);
    await waitRows(page, 'rows[2] === "XYZ"');

    // F3: the prompt "Ändern"; its text replaces the focused line.
    await page.click(`${list} .row[data-index="2"]`);
    await page.waitForSelector(`${list} .row.focused[data-index="2"]`);
    await page.keyboard.press('F3');
    await page.waitForSelector('#prompt:not([hidden])');
    assert.equal(await page.textContent('#prompt .modal-title'), 'Ändern');
    assert.equal(await page.textContent('#prompt .prompt-text'), 'neuer Text eingeben');
    assert.equal(await page.inputValue('#prompt input'), 'XYZ');
    await page.fill('#prompt input', 'MÄNZ');
    await page.keyboard.press('Enter');
    await waitRows(page, 'rows[2] === "MÄNZ"');

    // Ctrl+C on it, Ctrl+V before the first line; F2 moves it down again.
    await page.keyboard.press('Control+c');
    await page.click(`${list} .row[data-index="0"]`);
    await page.keyboard.press('Control+v');
    await waitRows(page, 'rows.length === 4 && rows[0] === "MÄNZ"');
    await page.keyboard.press('F2');
    await waitRows(page, 'rows[1] === "MÄNZ"');

    // "Speichern": the list's bytes, one byte per character, each line with CR LF.
    await page.click(inWindow('btn_Save'));
    await page.waitForSelector('#modal[data-kind="download"]:not([hidden])');
    assert.equal(await page.getAttribute('#modal .modal-file-link', 'download'), 'Befehlsliste.txt');
    const saved = await page.evaluate(async () => {
      const href = document.querySelector('#modal .modal-file-link').href;
      return [...new Uint8Array(await (await fetch(href)).arrayBuffer())];
    });
    const expected = (await rows(page)).map((r) => `${r}\r\n`).join('');
    assert.deepEqual(saved, [...Buffer.from(expected, 'latin1')]);
    await page.click('#modal .modal-ok');

    // Loaded again: the same lines. Over 1 MiB: refused, the list unchanged.
    const before = await rows(page);
    await page.click(inWindow('btn_Clear'));
    await waitRows(page, 'rows.length === 0');
    await upload(page, 'again.txt', Buffer.from(saved));
    await waitRows(page, 'rows.length === 4');
    assert.deepEqual(await rows(page), before);
    await upload(page, 'big.txt', Buffer.alloc(1024 * 1024 + 1, 0x41));
    await page.waitForSelector('#modal[data-kind="message"]:not([hidden])');
    assert.match(await page.textContent('#modal .modal-text'), /größer als 1 MiB/);
    await page.click('#modal .modal-ok');
    assert.deepEqual(await rows(page), before);
  });
});

// The list as the page holds it, and whether a run is on.
const listState = (page) => page.$eval(list, (el) => ({ lines: el.lines, running: !!el.props?.running }));

test('a list of one mebibyte loads, shows, runs, and a page that connects afterwards is complete', async () => {
  await withSimulator({ args: ['debug'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await openConsole(page);
    // Runs need the firmware's interpreter: a typed command answers once it is there.
    await typeUntilAnswered(page, 'APSIZE');
    await page.click(inWindow('btn_Clear'));
    await waitRows(page, 'rows.length === 0');

    const count = 131072;
    const file = Buffer.from('APSIZE\r\n'.repeat(count), 'latin1');
    assert.equal(file.length, 1024 * 1024);
    await upload(page, 'big.txt', file);
    await page.waitForFunction(([sel, n]) => {
      const { lines } = document.querySelector(sel);
      return lines.length === n && lines[n - 1] === 'APSIZE';
    }, [list, count], { timeout: 30000 });
    // Only the rows in view are drawn; each knows its place in the whole list.
    const drawn = await rows(page);
    assert.ok(drawn.length > 10 && drawn.length < 100, `${drawn.length} rows drawn`);
    assert.ok(drawn.every((row) => row === 'APSIZE'));
    assert.equal(await page.getAttribute(`${list} .row[data-index="0"]`, 'aria-setsize'), String(count));
    await page.$eval(list, (el) => { el.scrollTop = el.scrollHeight; });
    await page.waitForSelector(`${list} .row[data-index="${count - 1}"]`);
    assert.equal(await page.textContent(`${list} .row[data-index="${count - 1}"]`), 'APSIZE');

    // A page that connects now is complete: the controls after the list, the list itself.
    const second = await openPanel(browser, sim);
    await second.waitForSelector(inWindow('mi_Einsnachunten'), { state: 'attached' });
    assert.equal(await second.$eval(list, (el) => el.lines.length), count);
    await second.close();

    // "Alles starten": every line gets its answer; the page follows.
    await page.click(`${list} .row[data-index="${count - 1}"]`);
    await page.waitForSelector(`${list} .row.focused[data-index="${count - 1}"]`);
    // The run answers the lines in order: at no frame does the page have a
    // line's answer before the answers of the lines ahead of it.
    await page.$eval(list, (el) => {
      el.outOfOrder = [];
      const check = () => {
        const first = el.lines.findIndex((line) => !line.includes(' -> '));
        const later = first < 0 ? -1 : el.lines.findIndex((line, i) => i > first && line.includes(' -> '));
        if (later >= 0) el.outOfOrder.push([first, later]);
        if (first >= 0) requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
    await page.keyboard.press('F9');
    await page.waitForFunction(([sel, n]) => {
      const el = document.querySelector(sel);
      return !el.props.running && el.lines.length === n && el.lines[n - 1].includes(' -> ');
    }, [list, count], { timeout: 300000, polling: 500 });
    assert.deepEqual(await page.$eval(list, (el) => el.outOfOrder.slice(0, 3)), [], 'lines answered out of order');
    const { lines } = await listState(page);
    const answered = /^APSIZE {24} -> 0 \d+$/;
    assert.ok(lines.every((line) => answered.test(line)), lines.find((line) => !answered.test(line)));
    assert.match(await page.textContent(`${list} .row[data-index="0"]`), answered);

    const third = await openPanel(browser, sim);
    await third.waitForSelector(inWindow('mi_Einsnachunten'), { state: 'attached' });
    const after = await listState(third);
    assert.equal(after.lines.length, count);
    assert.deepEqual([after.lines[0], after.lines[count - 1]], [lines[0], lines[count - 1]]);
    await third.close();
  });
});
