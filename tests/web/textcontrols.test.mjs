// The text controls in the page: an edit field and an edit box of the text
// test scene edited with the page's keys, the canvas checked against golden
// images after each step.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';
import { expectGoldenArea } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The part of the screen the scene's two controls take.
const AREA = { left: 0, top: 0, right: 319, bottom: 179 };

test('an edit field and an edit box edited from the page', async () => {
  const sim = await Simulator.start({ testArgs: ['--test-scene=text'] });
  try {
    const page = await openPanel(browser, sim);
    await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
    await page.focus('#device-screen');
    // Each key reaches the scene as a key up once the control has handled it.
    const keyUps = () => (sim.output.match(/^test scene: key up \d+$/gm) ?? []).length;
    const settle = async (count) => {
      const deadline = Date.now() + 20000;
      while (keyUps() < count) {
        assert.ok(Date.now() < deadline, 'the keys did not arrive');
        await new Promise((r) => setTimeout(r, 10));
      }
    };
    const press = async (...keys) => {
      let expected = keyUps();
      for (const k of keys) {
        await page.keyboard.press(k);
        expected += k.split('+').length;
      }
      await settle(expected);
    };
    const type = async (text) => {
      const expected = keyUps() + text.length;
      await page.keyboard.type(text);
      await settle(expected);
    };

    // "12.5" is marked as the field becomes the input thing.
    await expectGoldenArea(page, sim, 'text-1-marked', AREA);
    await press('7');
    await expectGoldenArea(page, sim, 'text-2-typed', AREA);
    await press('Escape');
    await expectGoldenArea(page, sim, 'text-3-restored', AREA);
    await press('End', 'Backspace', '0');
    await expectGoldenArea(page, sim, 'text-4-edited', AREA);
    let from = sim.output.length;
    await press('Enter');
    await sim.waitForOutput('test scene: signal 10 10', 20000, from);
    await expectGoldenArea(page, sim, 'text-5-confirmed', AREA);
    await press('Shift+ArrowLeft', 'Shift+ArrowLeft', 'Control+c', 'End', 'Control+v');
    await expectGoldenArea(page, sim, 'text-6-pasted', AREA);

    // Tab takes the input to the edit box; the field reports its edit.
    from = sim.output.length;
    await press('Tab');
    await sim.waitForOutput('test scene: signal 10 10', 20000, from);
    await type('ab');
    await press('Enter');
    await type('cd');
    await expectGoldenArea(page, sim, 'text-7-two-lines', AREA);
    await press('Home', 'Backspace');
    await expectGoldenArea(page, sim, 'text-8-joined', AREA);
    assert.match(sim.output.slice(from), /test scene: signal 11 9\n/);
  } finally {
    await sim.stop();
    sim.cleanup();
  }
});
