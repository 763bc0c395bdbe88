// The relay simulation of the main menu on the running firmware, walked with
// the panel's keys (" Diagnosis / simulation", "Simulation", "Outputs",
// "Relay"): relays 1 and 2 simulated closed light their lamps on the panel;
// "Off" for relay 1 ends its simulation alone (its lamp goes dark, relay 2's
// stays lit); leaving the relays ends the rest.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { press, pressUntil, screenWhen, selectLine, shows, inFront } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A line of the front window, by its title (the part before " = ").
const hasLine = (title) => (texts) => texts.some((t) => t.text.replace(/ = .*$/, '').trim() === title);
const lamp = (page, relay) => page.getAttribute(`#led_Relay${relay}`, 'data-picture');
const lampIs = (page, relay, picture) =>
  page.waitForFunction(([id, p]) => document.getElementById(id).dataset.picture === p, [`led_Relay${relay}`, picture]);
const lit = 'LED2_ROT';
const dark = 'LED2_ROT_DUNKEL';

test('Relay simulation: a simulated relay lights its lamp, "Off" ends that relay alone, leaving ends the rest', async () => {
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    assert.equal(await lamp(page, 0), dark);
    assert.equal(await lamp(page, 1), dark);

    await pressUntil(page, sim, 'Enter', shows('Main menu'), 'the main menu');
    for (const [title, next] of [[' Diagnosis / simulation', 'Simulation'], ['Simulation', 'Outputs'],
      ['Outputs', 'Relay'], ['Relay', 'Relay 1']]) {
      await selectLine(page, sim, title);
      await press(page, 'Enter');
      await screenWhen(sim, hasLine(next), `the line "${next}"`);
    }
    // The page's "Back" line, to the page that shows `line`.
    const back = async (line) => {
      await selectLine(page, sim, '✗ Back');
      await press(page, 'Enter');
      await screenWhen(sim, hasLine(line), `the page with "${line}"`);
    };
    // Relay `number`'s simulation set to `entry` in its choice editor.
    const simulate = async (number, entry) => {
      await selectLine(page, sim, `Relay ${number}`);
      await press(page, 'Enter');
      await screenWhen(sim, hasLine('Simulation'), `the page of relay ${number}`);
      await selectLine(page, sim, 'Simulation');
      // The first change asks for the service code.
      const texts = await pressUntil(page, sim, 'Enter', (t) => inFront('CEditChoice')(t) || inFront('CEnterCode')(t),
        'the choice editor or the service code');
      if (inFront('CEnterCode')(texts)) {
        for (const digit of '0739') await press(page, digit);
        await press(page, 'SK4');  // OK: back on the page, the line opens now
        await screenWhen(sim, inFront('CMainMenu'), 'the relay page');
        await selectLine(page, sim, 'Simulation');
        await pressUntil(page, sim, 'Enter', inFront('CEditChoice'), 'the choice editor');
      }
      await selectLine(page, sim, entry);
      await press(page, 'SK4');  // OK
      await screenWhen(sim, shows(`Simulation = ${entry}`), `"${entry}" taken`);
      await back('Relay 1');
    };

    await simulate(1, 'closed');
    await lampIs(page, 0, lit);
    await simulate(2, 'closed');
    await lampIs(page, 1, lit);

    await simulate(1, 'Off');
    await lampIs(page, 0, dark);
    await new Promise((r) => setTimeout(r, 500));  // a measuring cycle would switch relay 2 back
    assert.equal(await lamp(page, 1), lit, 'relay 2 is still simulated');

    await back('Relay');
    await lampIs(page, 1, dark);
  });
});
