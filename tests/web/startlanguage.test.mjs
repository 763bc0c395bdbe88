// The device speaks the setup's language from its first frame: started with
// the setup in Czech, Russian or Polish (and the date format "YYYY-MM-DD"),
// the measured-value screen's soft keys, its clock, the event list's title
// and the message of an SD card pulled out are in that language and format,
// without the setup ever being opened; and the open main menu speaks the
// language its own line "Language" switched to at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPanel, withSimulator } from './simulator.mjs';
import { inFront, menuInFront, menuShows, press, pressUntil, screenWhen, selectLine, shows } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The device's texts of a language, by GUI text id.
function guiTexts(language) {
  const file = new URL(`../../firmware/parameters/data/gui-texts.${language}.tsv`, import.meta.url);
  const texts = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const [id, text] = line.split('\t');
    if (/^\d+$/.test(id)) texts.set(Number(id), text);
  }
  return texts;
}

// LANGUAGE codes of the setup's list.
const languages = [['cs', 7], ['ru', 13], ['pl', 10]];

for (const [language, code] of languages) {
  test(`started in ${language}, the screens, the event list and the media messages speak it`, async () => {
    const text = guiTexts(language);
    // Soft key 1 opens the event list ("Events"); 2 "History", 3 "Search", 4 "Extras".
    const args = [`LANGUAGE=${code}`, 'F_DATE=2', 'APP_SK1=4'].flatMap((s) => ['--setup', s]);
    await withSimulator({ args }, async (sim) => {
      await sim.waitForOutput('I/O cards: reading\n', 30000);
      const page = await openPanel(browser, sim);
      const keys = [91, 94, 93, 88].map((id) => text.get(id));
      const texts = await screenWhen(sim, (t) => t.some((x) => x.depth === 0 && x.text.startsWith('<CDisp'))
        && keys.every((k) => shows(k)(t)), `the soft keys ${keys.join(', ')}`);
      assert.ok(texts.some((t) => /^\d{4}-\d\d-\d\d \d\d[: ]\d\d$/.test(t.text.trim())),
        `the clock in the date format YYYY-MM-DD:\n${texts.map((t) => t.text).join('\n')}`);

      await pressUntil(page, sim, 'SK1', inFront('CDispEvents'), 'the event list');
      await screenWhen(sim, shows(text.get(224)), `the event list's title "${text.get(224)}"`);

      // The SD card put in and pulled out without its removal.
      await page.locator('#chk_SD').check();
      await screenWhen(sim, menuInFront('CMainMenu'), 'the operating menu at the SD card with its lines');
      await page.locator('#chk_SD').uncheck();
      // (the message list says it; the event log keeps its own language)
      await screenWhen(sim, (t) => inFront('CMessages')(t) && shows(text.get(145))(t), `"${text.get(145)}"`);
    });
  });
}

// The main menu's own line "Language" switches the language while the menu
// stays open: its soft keys (drawn on the screen behind it) and its title
// speak the new language at once.
test('the open main menu speaks the language its Language line switched to', async () => {
  const english = guiTexts('en');
  const czech = guiTexts('cs');
  await withSimulator({}, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await screenWhen(sim, inFront('CDispCurves'), 'the curves');
    // "Main menu" (0) over the menu, its soft keys "Back" (17) and "Help" (5)
    const ids = [0, 17, 5];
    await pressUntil(page, sim, 'Enter', (t) => inFront('CMainMenu')(t) && menuShows(english.get(0))(t)
      && ids.every((id) => shows(english.get(id))(t)), 'the main menu in English with its lines');
    await selectLine(page, sim, 'Language');
    await press(page, 'Enter');
    await screenWhen(sim, inFront('CEditChoice'), 'the choice editor');
    await selectLine(page, sim, 'čeština');
    await press(page, 'SK4');  // OK
    const texts = await screenWhen(sim, (t) => inFront('CMainMenu')(t) && ids.every((id) => shows(czech.get(id))(t)),
      `the main menu with ${ids.map((id) => `"${czech.get(id)}"`).join(', ')}`);
    for (const id of ids.slice(1))
      assert.ok(!shows(english.get(id))(texts), `"${english.get(id)}" is still shown:\n${texts.map((t) => t.text).join('\n')}`);
  });
});
