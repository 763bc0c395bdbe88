// Saves of the setup in force from outside the setup menu, walked on the
// running firmware: a set point changed under "Extras" gives the next
// violation's event its new level; PC software's remote edit ("CO0", a "W")
// keeps its write through such a save (the set point under "Extras", the
// main menu's language line, "ALW8") and takes it over with "CC" beside the
// save's change; and a setup left with "No" at "Accept setup?" after its
// language was changed leaves the screens and "R" in the language in force;
// PC software's setup image written while the device's setup menu is open is
// refused, so "Accept setup?" puts in force only what the device changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { firmwareRunning, launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { confirmMessages, frontWindow, inFront, menuInFront, menuShows, press, pressUntil, screenTexts, screenWhen,
  selectLine, setupLanguageToGerman, shows, waitForText } from './devicetexts.mjs';
import { freeServicePort, readSetupImage, serviceClient, writeSetupImage } from './service.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const config = 'Internal/configdata.dat';
// When the setup was last saved (the file is written anew each time).
const savedAt = (sim) => statSync(join(sim.folder, config)).mtimeMs;
const asSetup = (settings) => settings.flatMap((setting) => ['--setup', setting]);
// Analog input 1 as 0 to 100 % with one decimal; set point 1 an upper limit
// of 90 on it, entered in the event log, changeable under "Extras".
const setPointSetup = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'A_KOMMA:1=1', 'GW_CH:1=1', 'GW_TYPE:1=2',
  'GW_ANLG:1=90', 'GW_SMSG:1=1', 'GW_CHANG=1'];
const measuredValues = (texts) => texts.some((t) => t.depth === 0 && t.text.startsWith('<CDisp'));
// A measured-value screen in front: a menu that pops up over it leaves it
// listed behind, so this tells that the menu has closed.
const measuredValuesInFront = (texts) => frontWindow(texts)?.startsWith('CDisp') ?? false;

// "Extras" (the fourth soft key of the measured-value screen) / "Set points"
// / set point 1: the set point typed as 40 (every position of the editor's
// mask, the last of which confirms), then Escape out of "Set points", which
// writes the set points back and has them saved and applied.
async function setPointTo40UnderExtras(page, sim) {
  await screenWhen(sim, measuredValues, 'a measured-value screen');
  await pressUntil(page, sim, 'SK4', (t) => inFront('CMainMenu')(t) && shows('Set points = ')(t), '"Extras"');
  await selectLine(page, sim, 'Set points');
  await press(page, 'Enter');
  await waitForText(sim, 'Extras / Set points');
  await selectLine(page, sim, 'Set point 1 (Analog 1: Upper set point)');
  await press(page, 'Enter');
  await waitForText(sim, 'Set point = 90 %');
  await selectLine(page, sim, 'Set point');
  await press(page, 'Enter');
  await screenWhen(sim, inFront('CEditInt'), 'the numeric editor');
  for (const c of '+0000040') await press(page, c === '+' ? 'Shift+Equal' : c);
  await screenWhen(sim, (t) => inFront('CMainMenu')(t) && shows('Set point = 40 %')(t), 'the set point at 40');
  await press(page, 'Escape');
  await waitForText(sim, 'Extras / Set points');
  await pressUntil(page, sim, 'Escape', measuredValuesInFront, 'the measured values after "Extras"');
}

// The device's event list (as a menu entry asks for it), once it shows `text`.
async function eventListShows(sim, text) {
  sim.trigger('show-screen', 'events');
  return screenWhen(sim, (t) => inFront('CDispEvents')(t) && shows(text)(t), `"${text}" in the event list`);
}

test('a set point changed under "Extras" names its new level in the next violation\'s event', async () => {
  await withSimulator({ args: asSetup(setPointSetup) }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    await setPointTo40UnderExtras(page, sim);
    // 50 %: above the new set point, below the old one.
    await page.locator('#tb_Analog0').fill('500');
    const texts = await eventListShows(sim, 'Analog 1 >  40,0 %');
    assert.ok(!texts.some((t) => t.text.includes('90,0')), 'no event names the old set point');
  });
});

// The main menu's first line, "Language", set to Deutsch: the device saves
// the setup with the new language at once.
async function languageLineToGerman(page, sim) {
  await screenWhen(sim, measuredValues, 'a measured-value screen');
  await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
  await press(page, 'Enter');
  await screenWhen(sim, inFront('CEditChoice'), 'the language list');
  await selectLine(page, sim, 'Deutsch');
  await press(page, 'SK4');  // OK
  await waitForText(sim, 'Hauptmenü');
  await pressUntil(page, sim, 'Escape', measuredValuesInFront, 'the measured values after the main menu');
}

test('PC software\'s remote edit keeps its write through the device\'s saves and takes it over with "CC"', async (t) => {
  const cases = [
    {
      what: 'a set point changed under "Extras"',
      settings: setPointSetup,
      save: (page, sim) => setPointTo40UnderExtras(page, sim),
      kept: ['RGW_ANLG;0', '040;0'],
    },
    {
      what: 'the language set on the main menu\'s first line',
      settings: [],
      save: (page, sim) => languageLineToGerman(page, sim),
      kept: ['RLANGUAGE;0', '00'],
    },
    {
      what: '"ALW8"',
      settings: ['LANGUAGE=0'],
      save: async (page, sim, client) => assert.equal(await client.ask('ALW8'), '0'),
      kept: ['RLANGUAGE;0', '08'],
    },
  ];
  for (const c of cases) await t.test(c.what, async () => {
    const port = await freeServicePort();
    await withSimulator({ args: asSetup(c.settings), ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
      await firmwareRunning(sim);
      const page = await openPanel(browser, sim);
      const client = await serviceClient(port);
      try {
        assert.equal(await client.ask('CO0'), '0', c.what);
        assert.equal(await client.ask('WD_CHNAME;0;Pump'), '0', c.what);
        const saved = savedAt(sim);
        await c.save(page, sim, client);
        const deadline = Date.now() + 20000;
        while (savedAt(sim) === saved) {
          assert.ok(Date.now() < deadline, `${c.what}: configdata.dat was not written`);
          await new Promise((r) => setTimeout(r, 100));
        }
        assert.ok(!sim.bytes(config).includes(Buffer.from('Pump', 'utf16le')), `${c.what}: the write is not saved yet`);
        assert.equal(await client.ask('RD_CHNAME;0'), '0Pump', `${c.what}: the write stays in the remote edit`);
        assert.equal(await client.ask('CC'), '0', c.what);
        // Taken over: saved with the save's own change, and read back.
        const written = Date.now() + 20000;
        while (!sim.bytes(config).includes(Buffer.from('Pump', 'utf16le'))) {
          assert.ok(Date.now() < written, `${c.what}: the write was not saved`);
          await new Promise((r) => setTimeout(r, 100));
        }
        assert.equal(await client.ask('RD_CHNAME;0'), '0Pump', c.what);
        assert.equal(await client.ask(c.kept[0]), c.kept[1], `${c.what}: the device's change stays`);
      } finally {
        client.close();
      }
    });
  });
});

test('"No" at "Accept setup?" after the language was changed leaves the screens and "R" in the language in force', async () => {
  const port = await freeServicePort();
  await withSimulator({ ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    let texts = await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    const englishKeys = ['Extras', 'Search', 'History', 'Events'];
    assert.ok(englishKeys.every((key) => shows(key)(texts)), 'the curves\' soft keys in English');

    // Setup / System / Language: Deutsch, then Left up to the top and out.
    await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
    await selectLine(page, sim, ' Setup');
    await press(page, 'Enter');
    await screenWhen(sim, menuInFront('CMainSetup'), 'the setup with its lines');
    await setupLanguageToGerman(page, sim);
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'System = ');
    await press(page, 'ArrowLeft');
    await waitForText(sim, 'Setup übernehmen?');
    const saved = savedAt(sim);
    await press(page, 'SK3');  // Nein
    await screenWhen(sim, (t) => inFront('CDispCurves')(t) && !shows('Setup übernehmen?')(t),
      'the curves after the setup');
    await confirmMessages(page, sim);
    texts = await screenTexts(sim);
    assert.ok(englishKeys.every((key) => shows(key)(texts)),
      `the curves' soft keys in English at once:\n${texts.map((t) => `${t.mark} ${t.text}`).join('\n')}`);
    const client = await serviceClient(port);
    try {
      assert.equal(await client.ask('RLANGUAGE;0'), '08');
      assert.equal(await client.ask('ALR'), '08');
    } finally {
      client.close();
    }
    await pressUntil(page, sim, 'Enter', shows('Main menu'), 'the main menu in English');
    assert.equal(savedAt(sim), saved, 'nothing saved');
  });
});

// Asks until the answer passes `ok` (a restart answers nothing meanwhile).
async function askUntil(client, request, ok, what) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const answer = await client.ask(request);
    if (ok(answer)) return answer;
    assert.ok(Date.now() < deadline, `${what}: "${request}" answered "${answer}"`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// Main menu / Setup on the device, from a measured-value screen.
async function openSetupMenu(page, sim) {
  await screenWhen(sim, measuredValues, 'a measured-value screen');
  await pressUntil(page, sim, 'Enter', menuShows('Main menu'), 'the main menu');
  await selectLine(page, sim, ' Setup');
  await press(page, 'Enter');
  await screenWhen(sim, menuInFront('CMainSetup'), 'the setup with its lines');
}

test('a setup image written while the device\'s setup menu is open is refused, and "Accept setup?" takes only the device\'s change', async () => {
  const port = await freeServicePort();
  const settings = ['A_SIGNAL:1=1', 'A_SIGRNG:1=1', 'A_ZOOM_H:1=100'];
  await withSimulator({ args: asSetup(settings), ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    const client = await serviceClient(port);
    try {
      // The image of analog input 1 as "Analog 1"; then a remote edit names it "Pump".
      await askUntil(client, 'MCH0', (a) => a.includes(';Analog 1;'), 'analog input 1');
      const image = await readSetupImage(client);
      assert.ok(image.length > 50000, `an image of ${image.length} bytes`);
      assert.equal(await client.ask('CO0'), '0');
      assert.equal(await client.ask('WA_CHNAME;0;Pump'), '0');
      assert.equal(await client.ask('CC'), '0');
      await askUntil(client, 'MCH0', (a) => a.includes(';Pump;'), 'the remote edit in force');
      // The screens restart with the setup taken over, which closes a menu
      // opened meanwhile; their message tells that the restart is over.
      await waitForText(sim, 'Setup has been changed');

      await openSetupMenu(page, sim);
      assert.equal(await writeSetupImage(client, image), '9'.repeat(Math.ceil(image.length / 700)),
        'every portion refused while the setup menu is open');
      assert.equal(await client.ask('RA_CHNAME;0'), '0Pump', 'nothing loaded into the menu\'s working copy');

      // The device user changes only the language and accepts.
      await setupLanguageToGerman(page, sim);
      await press(page, 'ArrowLeft');
      await waitForText(sim, 'System = ');
      await press(page, 'ArrowLeft');
      await waitForText(sim, 'Setup übernehmen?');
      await press(page, 'SK2');  // Ja
      await askUntil(client, 'ALR', (a) => a === '00', 'the device\'s language in force');
      await askUntil(client, 'MCH0', (a) => a.startsWith('0'), 'the channel after the restart');
      assert.equal(await client.ask('RA_CHNAME;0'), '0Pump', 'the channel keeps its name');
      assert.ok((await client.ask('MCH0')).includes(';Pump;'), 'the name in force');

      // With the setup menu closed the same image is taken.
      assert.equal((await writeSetupImage(client, image)).slice(-1), '0', 'the image loaded');
      assert.equal(await client.ask('RA_CHNAME;0'), '0Analog 1');
    } finally {
      client.close();
    }
  });
});

// The setup menu open when the firmware restarts (here after "DELDATA"):
// the restart closes it, and with it its hold on the setup that PC software
// edits and writes images into; opened again, it holds the setup again.
test('a restart closes the device\'s open setup menu, and PC software edits and writes the setup again', async () => {
  const port = await freeServicePort();
  await withSimulator({ ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    const client = await serviceClient(port);
    try {
      const image = await readSetupImage(client);
      assert.ok(image.length > 50000, `an image of ${image.length} bytes`);
      await openSetupMenu(page, sim);
      assert.equal(await client.ask('CO0'), 'D', 'the device edits the setup');
      assert.equal(await client.ask('DELDATA7'), '0');
      await screenWhen(sim, measuredValues, 'the measured values after the restart', 60000);
      await askUntil(client, 'CO0', (a) => a === '0', 'the remote edit after the restart');
      const portions = Math.ceil(image.length / 700);
      assert.equal(await writeSetupImage(client, image), '0'.repeat(portions), 'the whole image taken and loaded');

      // The remote edit ends without taking anything over; the device opens
      // its setup menu again. The same image written again is refused from
      // its first portion on, its last one with the load's digit too: no
      // repeat of the load.
      assert.equal(await client.ask('CO1'), '0');
      await openSetupMenu(page, sim);
      assert.equal(await writeSetupImage(client, image), '9'.repeat(portions), 'every portion refused, the last one too');
    } finally {
      client.close();
    }
  });
});
