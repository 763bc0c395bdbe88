// Normal operation walked on the running firmware: a slider of the shown
// group moves its value box, the wheel changes the signal group, the
// brightness window sets the brightness, the deletion of the internal memory
// asks twice and has the simulation restarted, and the service socket's
// test mode shows its screen and the palette grid and gives the screen back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { firmwareRunning, launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { menuShows, press, pressUntil, screenWhen, selectLine, shows, inFront, waitForText } from './devicetexts.mjs';
import { expectCanvasShowsRows, frameBuffer } from './screen.mjs';
import { freeServicePort, serviceClient } from './service.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Analog input 1 (group 1) as 0 to 100 on 0-20 mA.
const analogSetup = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100'].flatMap((s) => ['--setup', s]);

// The focused thing's text.
const focused = (texts) => texts.find((t) => t.mark === '>')?.text;

// The value box's text as the screen lists it (the box is the only listed
// thing two levels down the display).
const valueBox = (texts) => texts.find((t) => t.depth === 2)?.text;

test('a slider of the shown group changes its value box within two updates, and the wheel changes the group', async () => {
  // Analog input 1 alone in group 1, digital input 1 in group 2.
  const args = [...analogSetup, '--setup', 'GRPBLUE:1=1', '--setup', 'GRPBLUE:2=41'];
  await withSimulator({ args }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    let texts = await screenWhen(sim, (t) => inFront('CDispCurves')(t) && valueBox(t) === '0,0', 'analog 1 at 0');
    assert.ok(shows('Group 1')(texts) && shows('Analog 1: 0,0..100,0 %')(texts), 'group 1 with analog 1');

    // Half way: 10 mA, 50 on the scale. The screen updates once a second;
    // the bound (two updates and the probe's answer) counts from the moment
    // the cards read the slider.
    const from = sim.output.length;
    await page.locator('#tb_Analog0').fill('500');
    await sim.waitForOutput('I/O cards: analog 0 state 0 value ', 20000, from);
    texts = await screenWhen(sim, (t) => valueBox(t) === '50,0', 'analog 1 at 50', 2 * 1000 + 1000);
    assert.ok(inFront('CDispCurves')(texts), 'the same display');

    // The wheel: group 2 with digital input 1, then back to group 1.
    await press(page, 'WheelDown');
    texts = await screenWhen(sim, (t) => shows('Group 2')(t) && valueBox(t) === 'off', 'group 2 with digital 1');
    assert.ok(inFront('CDispCurves')(texts), 'the curves, group 2 never showed another display');
    await press(page, 'WheelUp');
    await screenWhen(sim, (t) => shows('Group 1')(t) && valueBox(t) === '50,0', 'group 1 with analog 1 again');
  });
});

// The brightness window's number field: the only listed text of its own
// that is a number.
const brightness = (texts) => texts.find((t) => t.depth === 1 && /^\d+$/.test(t.text))?.text;

// Opens "Adjust brightness" of the open menu's " Display / operation" page.
async function openBrightness(page, sim) {
  await selectLine(page, sim, ' Display / operation');
  await press(page, 'Enter');
  await waitForText(sim, 'Adjust brightness = ');
  await selectLine(page, sim, 'Adjust brightness');
  await press(page, 'Enter');
  return screenWhen(sim, (t) => inFront('CEditContrast')(t) && brightness(t) !== undefined && focused(t) === 'OK',
    'the brightness window with the focus on "OK"');
}

test('the brightness window changes the brightness, and the device keeps it', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');

    // From the main menu: the stored brightness, up with the arrow and "+"
    // (soft key 3), down with "-" (soft key 2).
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await openBrightness(page, sim);
    // (the window's title and keys may be drawn a moment after its value)
    let texts = await screenWhen(sim, (t) => inFront('CEditContrast')(t) && brightness(t) !== undefined &&
      shows('Adjust brightness')(t) && shows('+')(t) && shows('-')(t) && shows('Esc')(t),
      'the brightness window\'s title and its keys "+", "-" and "Esc"');
    const stored = Number(brightness(texts));
    for (const [key, expected] of [['ArrowUp', stored + 1], ['SK3', stored + 2], ['SK2', stored + 1]]) {
      await press(page, key);
      await screenWhen(sim, (t) => brightness(t) === String(expected), `the brightness ${expected} after ${key}`);
    }
    // OK: back to the display.
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CDispCurves'), 'the curves again');

    // From the operating menu ("Extras"), once it has its lines: the
    // brightness set before.
    await pressUntil(page, sim, 'SK4', (t) => inFront('CMainMenu')(t) && menuShows('Extras')(t), 'the operating menu');
    texts = await openBrightness(page, sim);
    assert.equal(brightness(texts), String(stored + 1));
    await press(page, 'SK1');  // "Esc"
    await screenWhen(sim, inFront('CDispCurves'), 'the curves after "Esc"');
  });
});

const box = (question, focus) => (texts) => inFront('CMessageDlg2')(texts) && shows(question)(texts) &&
  focused(texts) === focus;

// Main menu, " Diagnosis / simulation", "Delete internal memory".
async function askToDelete(page, sim) {
  await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
  await selectLine(page, sim, ' Diagnosis / simulation');
  await press(page, 'Enter');
  await waitForText(sim, 'Delete internal memory = ');
  await selectLine(page, sim, 'Delete internal memory');
  await press(page, 'Enter');
}

test('deleting the internal memory asks twice, shows its progress and has the simulation restarted', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    const first = 'Delete internal measured value memory?';
    const second = 'The complete memory will be deleted!';

    // The first question starts on "No": Enter keeps the memory.
    await askToDelete(page, sim);
    let texts = await screenWhen(sim, box(first, 'No'), 'the first question on "No"');
    assert.ok(shows('Yes')(texts) && shows('Confirmation')(texts));
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CDispCurves'), 'the curves after "No"');

    // "Yes", then the second question starts on "Cancel": the memory stays.
    await askToDelete(page, sim);
    await screenWhen(sim, box(first, 'No'), 'the first question');
    await press(page, 'ArrowLeft');
    await screenWhen(sim, box(first, 'Yes'), '"Yes" focused');
    await press(page, 'Enter');
    texts = await screenWhen(sim, box(second, 'Cancel'), 'the second question on "Cancel"');
    assert.ok(shows('OK')(texts));
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CDispCurves'), 'the curves after "Cancel"');
    assert.ok(await page.isHidden('#modal'), 'no restart without the deletion');

    // Both answered: the progress, the display again and the restart notice.
    await askToDelete(page, sim);
    await screenWhen(sim, box(first, 'No'), 'the first question');
    await press(page, 'ArrowLeft');
    await screenWhen(sim, box(first, 'Yes'), '"Yes" focused');
    await press(page, 'Enter');
    await screenWhen(sim, box(second, 'Cancel'), 'the second question');
    await press(page, 'ArrowRight');
    await screenWhen(sim, box(second, 'OK'), '"OK" focused');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CProgressDlg')(t) && shows('Deleting memory. This may take a while !')(t),
      'the progress');
    await screenWhen(sim, inFront('CDispCurves'), 'the curves after the deletion');
    await page.waitForSelector('#modal:not([hidden])', { timeout: 20000 });
    assert.equal(await page.textContent('.modal-text'), 'Please restart simulation!');
    await page.click('.modal-ok');
    assert.equal((await sim.exited).code, 0, 'OK ends the program');
  });
});

// The palette index of a frame-buffer pixel.
const indexAt = (screen, x, y) => screen.bmp[screen.bmp.readUInt32LE(10) + (screen.height - 1 - y) * screen.width + x];

test('"KON" over the service socket shows the test mode screen, "KLCD3" its palette grid, "KOFF" the display again', async () => {
  const port = await freeServicePort();
  await withSimulator({ ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    const client = await serviceClient(port);
    try {
      // The interpreter answers once the firmware's communication runs, and
      // "KON" once the measurement takes calibration mode.
      let answer = '';
      for (let i = 0; i < 100 && answer !== '0'; i++) answer = await client.ask('KON');
      assert.equal(answer, '0');
      let texts = await screenWhen(sim, inFront('CTestMode'), 'the test mode screen');
      assert.ok(shows('Test mode active')(texts), 'the header');
      let screen = await frameBuffer(sim);
      assert.equal(indexAt(screen, 400, 5), 9, 'a red header');
      let white = 0;
      for (let y = 0; y < 20; y++) for (let x = 0; x < 300; x++) white += indexAt(screen, x, y) === 15 ? 1 : 0;
      assert.ok(white > 20, 'white header text');

      // The palette grid: 16 rows of 16 cells from (8, 35), 49 × 25 apart,
      // cell i in colour i; the page shows the same.
      assert.equal(await client.ask('KLCD3'), '0');
      await screenWhen(sim, inFront('CTestMode'), 'the test mode screen');
      const cellsShown = (s) => [...Array(256).keys()].every((i) =>
        indexAt(s, 8 + (i % 16) * 49 + 2, 35 + Math.floor(i / 16) * 25 + 2) === i);
      const deadline = Date.now() + 20000;
      for (screen = await frameBuffer(sim); !cellsShown(screen); screen = await frameBuffer(sim))
        assert.ok(Date.now() < deadline, 'the palette grid never showed');
      await expectCanvasShowsRows(page, sim);

      // Off again: the curves come back.
      assert.equal(await client.ask('KOFF'), '0');
      texts = await screenWhen(sim, inFront('CDispCurves'), 'the curves after "KOFF"');
      assert.ok(!texts.some((t) => t.text === '<CTestMode>'), 'the test screen gone');
    } finally {
      client.close();
    }
  });
});
