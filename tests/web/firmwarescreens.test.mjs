// The firmware's own screens in the page's device screen: the start-up screen
// while the firmware starts (the test probe holds the last start step so that
// it stays long enough to be looked at), and a message the firmware posts,
// shown by the message list over the screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';
import { frameBuffer, frameBufferWhen, countColour, pixels, expectCanvasShowsRows } from './screen.mjs';
import { confirmMessages, frontEntries, inFront, pressUntil, screenWhen, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withSimulator(options, body) {
  const sim = await Simulator.start(options);
  try {
    await body(sim);
  } finally {
    await sim.stop();
    sim.cleanup();
  }
}

const kDarkBlue = 4;
const kWhite = 15;
const topBand = { left: 0, top: 0, right: 799, bottom: 15 };
const nameRow = { left: 0, top: 140, right: 799, bottom: 164 };
const barEnd = { left: 770, top: 282, right: 780, bottom: 282 };

test('the start-up screen shows the start steps in the page and goes once the firmware runs', async () => {
  await withSimulator({ files: { 'hold-start': '' } }, async (sim) => {
    await sim.waitForOutput('test probe: start held', 20000);
    const page = await openPanel(browser, sim);
    // After the last start step the bar is full to its right end.
    const held = await frameBufferWhen(sim, (s) => countColour(s, barEnd, kDarkBlue) > 0, 'the last start step');
    assert.equal(countColour(held, topBand, kDarkBlue), pixels(topBand), 'the band over the top');
    assert.equal(countColour(held, { left: 0, top: 464, right: 799, bottom: 479 }, kDarkBlue), 800 * 16);
    assert.equal(countColour(held, { left: 0, top: 20, right: 799, bottom: 130 }, kWhite), 800 * 111, 'white');
    assert.ok(countColour(held, nameRow, kDarkBlue) > 100, 'the device type in dark blue');
    assert.ok(countColour(held, { left: 480, top: 418, right: 780, bottom: 450 }, kWhite) < 301 * 33, 'the logo');
    await expectCanvasShowsRows(page, sim);
    // The firmware has started behind the held screen, which stays.
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const stays = await frameBuffer(sim);
    assert.ok(countColour(stays, barEnd, kDarkBlue) > 0 && countColour(stays, nameRow, kDarkBlue) > 100);

    sim.trigger('release-start');
    await sim.waitForOutput('test probe: start released', 20000);
    // The remembered display (the curves of a fresh device) takes its place.
    const barOrBandGone = (s) =>
      countColour(s, barEnd, kDarkBlue) === 0 || countColour(s, topBand, kDarkBlue) < pixels(topBand);
    const running = await frameBufferWhen(sim, (s) => countColour(s, nameRow, kDarkBlue) === 0 && barOrBandGone(s),
      'the screen gone');
    assert.ok(barOrBandGone(running), 'the start-up bar and band are gone');
    await expectCanvasShowsRows(page, sim);
  });
});

// A limit above 50 on analog input 1 (0-20 mA as 0 to 100) that posts a
// message: the measuring cycle posts it, the message list shows it.
const limitWithMessage = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'GW_CH:1=1', 'GW_TYPE:1=2', 'GW_ANLG:1=50',
  'GW_QMSG:1=1'].flatMap((setting) => ['--setup', setting]);
// The message list: 672 pixels wide, fitted to whole lines and centred.
const listHeader = { left: 68, top: 84, right: 731, bottom: 106 };
const messageLine = { left: 116, top: 120, right: 723, bottom: 172 };
// The list drawn with the message in its selected line (the list may come
// in front before its lines are drawn).
const listShown = (s) => countColour(s, listHeader, kDarkBlue) > pixels(listHeader) / 2 &&
  countColour(s, messageLine, kWhite) > 100;
// The message list's OK has the focus (it takes it at the next second):
// Enter goes to it from then on.
const okFocused = (t) => inFront('CMessages')(t) && t.some((x) => x.mark === '>' && x.text === 'OK');

test('a message the firmware posts shows in the message list over the device screen', async () => {
  await withSimulator({ args: limitWithMessage }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    const before = await frameBuffer(sim);
    assert.equal(countColour(before, listHeader, kDarkBlue), 0, 'no message yet');
    await page.locator('#tb_Analog0').fill('0');  // 100 %
    const shown = await frameBufferWhen(sim, (s) => listShown(s) && countColour(s, listHeader, kWhite) > 50,
      'the message list with its header text and its message');
    assert.ok(countColour(shown, listHeader, kWhite) > 50, 'the header text "Event Message" in white');
    assert.ok(countColour(shown, messageLine, kWhite) > 100, 'the message in the selected line');
    await expectCanvasShowsRows(page, sim);
    // Enter on the focused OK confirms the message: the list hides.
    await screenWhen(sim, okFocused, 'the focus on the message list\'s OK');
    await page.locator('#btn_Enter').click();
    await frameBufferWhen(sim, (s) => countColour(s, listHeader, kDarkBlue) === 0, 'the message list gone');
  });
});

// The event list, asked for as its menu entry would: the entries of the start
// ("System restart" on a first start) stand in its rows, one of them selected
// (white on bright blue).
const kBrightBlue = 12;
const eventRows = { left: 0, top: 40, right: 540, bottom: 420 };

test('the event list shows the entries the firmware posted', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    const before = await frameBuffer(sim);
    assert.equal(countColour(before, eventRows, kBrightBlue), 0, 'no list yet');
    sim.trigger('show-screen', 'events');
    await sim.waitForOutput('test probe: screen asked for', 20000);
    // (the list is drawn whole: its selected row, its texts and its header)
    const shown = await frameBufferWhen(sim, (s) => countColour(s, eventRows, kBrightBlue) > 27 * 200 &&
      countColour(s, eventRows, kWhite) > 100 && countColour(s, topBand, kDarkBlue) > 800 * 8,
      'the event list with a selected row, its texts and its header');
    assert.ok(countColour(shown, eventRows, kWhite) > 100, 'white text in the selected row and the list');
    assert.ok(countColour(shown, topBand, kDarkBlue) > 800 * 8, 'the header over the top');
    await expectCanvasShowsRows(page, sim);
  });
});

// The SD card inserted while the firmware runs (its page of the operating
// menu, which opens then, is closed again): pulling it out in the page
// without the safe removal is reported on the device, in the message list,
// and logged in the event log.
// The upper half of the level's digits: "SD: 0%" has them, "SD: --" (no card) not.
const sdLevel = { left: 770, top: 5, right: 799, bottom: 10 };
// (the row cuts the entry's text short with "...")
const unsafe = (t) => t.text.startsWith('SD card was not safely remov');

test('unticking the SD card without the safe removal shows the report in the message list and logs it', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    await page.locator('#chk_SD').check();
    // (its page built: a key before that would reach a menu still on its way)
    await screenWhen(sim, (t) => inFront('CMainMenu')(t) && frontEntries(t).some((x) => x.mark === '*'),
      'the operating menu with its lines');
    await pressUntil(page, sim, 'Escape', inFront('CDispCurves'), 'the curves again');
    // The header's right field shows the card's fill level ("SD: 0%") once it is recognised.
    await frameBufferWhen(sim, (s) => countColour(s, sdLevel, kWhite) > 10 && countColour(s, listHeader, kDarkBlue) === 0,
      'the SD card\'s level and no menu');
    await page.locator('#chk_SD').uncheck();
    const shown = await frameBufferWhen(sim, listShown, 'the message list with the report');
    assert.ok(countColour(shown, messageLine, kWhite) > 100, 'the report in the selected line');
    await expectCanvasShowsRows(page, sim);
    // The report's text; once confirmed, the event list shows the entry of the event log.
    await waitForText(sim, 'SD card was not removed using the function "Safe SD card removal"!');
    await confirmMessages(page, sim);
    sim.trigger('show-screen', 'events');
    const texts = await screenWhen(sim, (t) => inFront('CDispEvents')(t) && t.some(unsafe), 'the entry in the event list');
    assert.equal(texts.filter(unsafe).length, 1, 'logged once');
  });
});
