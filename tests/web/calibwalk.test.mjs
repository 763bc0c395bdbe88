// The calibration menu on the running firmware, walked with the panel's
// keys: the service code, the warning, calibration mode (in which the
// measurement runs no cycle; the test probe reports it), the two-point
// sequence of analog input 1 (offered by its channel name "Analog 1") whose
// check reads 0.0 from the simulated card (so 1000 ‰ off, a warning), and
// leaving without accepting, which brings the measured-value screen and the
// measuring cycles back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { menuShows, press, pressUntil, screenWhen, selectLine, shows, showsNot, inFront, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const on = 'measurement: calibration mode on\n';
const off = 'measurement: calibration mode off\n';
// The box's text, as the screen lists it.
const boxShows = (part) => (texts) => texts.some((t) => t.text.includes(part));
// A box showing `part` whose OK has taken the focus (Enter presses it).
const boxReady = (part) => (texts) => boxShows(part)(texts) && texts.some((t) => t.mark === '>' && t.text === 'OK');

test('Calibration: warning, service code, calibration mode, a check 1000 ‰ off, and back to measuring', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');

    // Main menu, " Diagnosis / simulation", "Calibration", the service code: the warning.
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Diagnosis / simulation');
    await press(page, 'Enter');
    await waitForText(sim, 'Calibration = ');
    await selectLine(page, sim, 'Calibration');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CEnterCode')(t) && shows('Service code')(t), 'the service code entry');
    for (const digit of '0739') await press(page, digit);
    await press(page, 'SK4');  // OK
    let texts = await screenWhen(sim, boxShows('Highly precise calibration sources are required.'), 'the warning');
    assert.ok(inFront('CMenuMsg')(texts) && texts.some((t) => t.text === '<CCalibration>'), 'a box over the calibration menu');
    assert.ok(shows('Yes')(texts) && shows('No')(texts), 'Yes and No');
    assert.ok(!sim.output.includes(on), 'no calibration mode before Yes');

    // Yes: calibration mode, and the top page.
    const from = sim.output.length;
    await press(page, 'SK2');  // Yes
    await sim.waitForOutput(on, 20000, from);
    texts = await screenWhen(sim, shows('Channel = -----'), 'the top page');
    assert.ok(shows('Range = 4..20 mA')(texts));
    assert.ok(showsNot('Calibrate channel')(texts), '"Calibrate channel" hidden without a channel');

    // Channel: analog input 1; the start line appears.
    await selectLine(page, sim, 'Channel');
    await pressUntil(page, sim, 'Enter', inFront('CEditChoice'), 'the choice editor');
    await selectLine(page, sim, 'Analog 1');
    await press(page, 'SK4');  // OK
    await waitForText(sim, 'Channel = Analog 1');
    await selectLine(page, sim, 'Calibrate channel');

    // Low point, high point and the check, each confirmed with Enter.
    await press(page, 'Enter');
    texts = await screenWhen(sim, boxReady('Please supply 4 mA on the terminal 16(-), 15(+)  and press OK.'), 'the low point');
    assert.ok(boxShows('Range low adjustment point\r\rPlease supply 4 mA')(texts), 'the prompt\'s title and two carriage returns');
    assert.ok(shows('Information')(texts), 'an Information box');
    await press(page, 'Enter');
    await screenWhen(sim, boxReady('Please supply 20 mA on the terminal 16(-), 15(+)  and press OK.'), 'the high point');
    await press(page, 'Enter');
    await screenWhen(sim, (t) => inFront('CMenuMsg')(t) && !boxShows('Range high adjustment point')(t) && boxReady('')(t),
      'the check prompt');
    await press(page, 'Enter');
    texts = await screenWhen(sim, boxReady('Test: Analog 1, 4..20 mA'), 'the check result');
    assert.ok(boxShows('The maximum difference to an ideal value 10 mA is +1000.000000 per thousand!')(texts), 'the check 1000 ‰ off');
    assert.ok(shows('Warning')(texts), 'a Warning box');
    assert.ok(boxShows('Value is outside the tolerence')(texts));
    assert.ok(!sim.output.includes(off, from), 'calibration mode all along the sequence');

    // Back at the top page, Escape asks to accept; No leaves calibration mode.
    await press(page, 'Enter');
    await screenWhen(sim, (t) => shows('Channel = Analog 1')(t) && showsNot('Warning')(t), 'the top page again');
    texts = await pressUntil(page, sim, 'Escape', shows('Accept calibrated values?'), 'the question');
    assert.ok(['Cancel', 'Yes', 'No'].every((b) => shows(b)(texts)), 'Cancel, Yes and No');
    await press(page, 'SK3');  // No
    await sim.waitForOutput(off, 20000, from);
    texts = await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')) && showsNot('Channel')(t),
      'the measured-value screen');
    assert.ok(showsNot('The calibration was successful')(texts), 'nothing accepted');
  });
});
