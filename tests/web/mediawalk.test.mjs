// The SD card walked in the page: ticking "SD-Card" opens the operating menu
// at the card's page; a soft key with "Screenshot" writes the screen onto the
// card and says so in the message list; a soft key with "Remove SD" asks,
// offers to save the data first, and releases the card, whose removal then
// goes into the event log. (Unticking without the safe removal is walked in
// firmwarescreens.test.mjs.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { confirmMessages, menuShows, press, pressUntil, screenWhen, selectedLine, shows, showsNot, inFront, waitForMenu,
  waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const pictures = (sim) => readdirSync(join(sim.folder, 'SD')).filter((name) => name.endsWith('.bmp'));

// Soft key 1: "Screenshot" (function 9), soft key 2: "Remove SD" (function 1).
test('the SD card: its menu page, a snapshot by soft key, and the safe removal logged', async () => {
  await withSimulator({ args: ['--setup', 'APP_SK1=9', '--setup', 'APP_SK2=1'] }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');

    // Ticking the box: once recognised, the operating menu opens at the card's page.
    await page.locator('#chk_SD').check();
    let texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) && menuShows('Extras / SD card')(t),
      'the operating menu at the SD card with its lines');
    assert.equal(selectedLine(texts), 'Remove safely');
    for (const line of ['Update = ', 'Copy memory completely = ', 'Save setup = ']) assert.ok(shows(line)(texts), line);
    // Escape: up to the top page of Extras, and again: out.
    await press(page, 'Escape');
    await waitForMenu(sim, 'Extras');
    await press(page, 'Escape');
    await screenWhen(sim, inFront('CDispCurves'), 'the curves again');

    // "Screenshot": the picture on the card, named after the device time, and the message.
    const saved = /^Screenshot saved to SD card under the file name (Snapshot_\d{8}_\d{6}\.bmp)!$/;
    texts = await pressUntil(page, sim, 'SK1', (t) => t.some((x) => saved.test(x.text)), 'the snapshot message');
    const picture = saved.exec(texts.find((x) => saved.test(x.text)).text)[1];
    assert.ok(pictures(sim).includes(picture), `${picture} on the card`);
    assert.equal(sim.bytes(join('SD', picture)).length, 385078);
    await confirmMessages(page, sim);

    // "Remove SD": the question, the save question, then the release.
    // Each question has Yes as its default: Enter once the focus is on it.
    const yesFocused = (t) => t.some((x) => x.mark === '>' && x.text === 'Yes');
    await pressUntil(page, sim, 'SK2', (t) => shows('Remove SD card?')(t) && yesFocused(t), 'the removal question');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => yesFocused(t) &&
      shows('Would you like to save the data from the internal memory to the SD card before removing it?')(t),
      'the save question');
    await press(page, 'Enter');  // Yes: the data first
    await waitForText(sim, 'You can now remove the SD card.', 60000);
    assert.ok(existsSync(join(sim.folder, 'SD', 'rec_data')), 'the data copied onto the card first');

    // Unticking the box: the event log notes the safe removal.
    await page.locator('#chk_SD').uncheck();
    sim.trigger('show-screen', 'events');
    const removed = (t) => t.text.includes('SD card has been removed.');
    texts = await screenWhen(sim, (t) => inFront('CDispEvents')(t) && t.some(removed),
      'the removal in the event list');
    assert.equal(texts.filter(removed).length, 1, 'logged once');
    assert.ok(!texts.some((t) => t.text.includes('not safely removed')), 'no unsafe removal');
    assert.ok(showsNot('You can now remove the SD card.')(texts), 'the note has gone with the card');
  });
});
