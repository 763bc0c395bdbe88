// The main menu and the setup on the running firmware, walked with the
// panel's keys: Enter on the measured-value screen opens "Main menu", its
// display lines switch the screen, its "Setup" line opens the setup, and an
// accepted setup is saved in "configdata.dat" and applied: the menus speak
// the new language, also after the next start from the saved file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';
import { confirmMessages, menuShows, press, pressUntil, screenWhen, selectLine, setupLanguageToGerman, shows, showsNot,
  inFront, waitForText } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const config = 'Internal/configdata.dat';

test('Enter opens the main menu; its lines switch the screen and open the setup, whose accepted change is saved and applied', async () => {
  let sim = await Simulator.start({});
  const folder = sim.folder;
  try {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');

    // Enter: the main menu pops up over the curves, its first line selected.
    let texts = await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    assert.ok(texts.some((t) => t.mark === '*' && t.text === 'Language = English'), 'the first line selected');
    for (const line of [' Display / operation = ', ' Setup = ', ' Expert = '])
      assert.ok(shows(line)(texts), line);
    assert.ok(texts.some((t) => t.text === '<CDispCurves>'), 'the curves stay under the pop-up');

    // A display line: the pop-up leaves and the digital display takes the screen.
    await selectLine(page, sim, ' Display / operation');
    await press(page, 'Enter');
    await waitForText(sim, 'Main menu /  Display / operation');
    await selectLine(page, sim, 'Digital display');
    await press(page, 'Enter');
    texts = await screenWhen(sim, inFront('CDispDigital'), 'the digital display');
    assert.ok(showsNot('Main menu /  Display / operation')(texts), 'the pop-up is gone');

    // "Setup": the setup menu replaces the screen; Language becomes Deutsch.
    const saved = sim.bytes(config);
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Setup');
    await press(page, 'Enter');
    // (the title begins with the setup's symbol)
    // (its lines follow the title as the window is built)
    texts = await screenWhen(sim, (t) => inFront('CMainSetup')(t) && t.some((x) => x.text.endsWith(' Setup')) &&
      shows('Inputs = ')(t), 'the setup titled "Setup" with its lines');
    assert.ok(showsNot(' Expert')(texts));
    await setupLanguageToGerman(page, sim);
    assert.ok(sim.bytes(config).equals(saved), 'nothing saved while the setup is open');

    // Left up to the top and out: "Accept setup?" Yes saves and applies it.
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'System = ');
    await press(page, 'ArrowLeft');
    texts = await waitForText(sim, 'Setup übernehmen?');
    assert.deepEqual(texts.filter((t) => t.depth === 1 && ['Nein', 'Ja', 'Abbrechen'].includes(t.text)).length, 6,
      'No, Yes and Cancel on the box and the soft keys');
    await press(page, 'SK2');  // Ja
    await screenWhen(sim, (t) => !t.some((x) => x.text === '<CMainSetup>' || x.text === '<CMenuMsg>'), 'the setup closed');
    const deadline = Date.now() + 20000;
    while (sim.bytes(config).equals(saved)) {
      assert.ok(Date.now() < deadline, 'configdata.dat was not written');
      await new Promise((r) => setTimeout(r, 100));
    }
    // The restart posts "Setup has been changed"; OK confirms it.
    await screenWhen(sim, inFront('CMessages'), 'the message list');
    await confirmMessages(page, sim);
    await screenWhen(sim, inFront('CDispDigital'), 'the digital display again');
    texts = await pressUntil(page, sim, 'Enter', menuShows('Hauptmenü'), 'the main menu in German');
    assert.ok(texts.some((t) => /^Sprache.* = Deutsch$/.test(t.text)), 'the language line in German');
    await press(page, 'Escape');
    await screenWhen(sim, showsNot('Hauptmenü'), 'the main menu closed');
    await sim.stop();
    assert.equal(sim.bytes(config).length, 53496);

    // The next start loads the saved setup: the main menu is German at once.
    sim = await Simulator.start({ folder });
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const again = await openPanel(browser, sim);
    await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp')), 'a measured-value screen');
    await pressUntil(again, sim, 'Enter', menuShows('Hauptmenü'), 'the main menu in German');
  } finally {
    await sim.stop();
    sim.cleanup();
  }
});
