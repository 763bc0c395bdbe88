// The device screen in the page: the canvas shows the toolkit's screen, the
// keys, the wheel and the right button on it reach the toolkit as the
// device window's messages, and closing it ends the device GUI.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';
import { expectCanvasShowsRows } from './screen.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withSimulator(body) {
  const sim = await Simulator.start({ testArgs: ['--test-scene'] });
  try {
    await body(sim);
  } finally {
    await sim.stop();
    sim.cleanup();
  }
}

// A page with the device screen painted and focused.
async function openDeviceScreen(sim) {
  const page = await openPanel(browser, sim);
  await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
  await page.focus('#device-screen');
  return page;
}

// The toolkit input messages the test scene printed after `from`.
function inputsAfter(sim, from) {
  return [...sim.output.slice(from).matchAll(/^test scene: input (\d+) (\d+) (-?\d+)$/gm)]
    .map((m) => [Number(m[1]), Number(m[2]), Number(m[3])]);
}

async function expectInputs(sim, from, expected, what) {
  // (a sanitizer build on a busy machine may take seconds for them)
  const deadline = Date.now() + 20000;
  while (inputsAfter(sim, from).length < expected.length && Date.now() < deadline)
    await new Promise((r) => setTimeout(r, 10));
  await new Promise((r) => setTimeout(r, 50));  // nothing more may follow
  assert.deepEqual(inputsAfter(sim, from), expected, what);
}

// Row 479 never reaches the window.
async function expectCanvasShowsFrameBuffer(page, sim) {
  const { screen, canvasAt } = await expectCanvasShowsRows(page, sim);
  assert.notDeepEqual(canvasAt(400, 479), screen.rgbAt(400, 479), 'the bottom row is not sent');
}

test('the canvas shows the frame buffer; a reloaded page repaints everything', async () => {
  await withSimulator(async (sim) => {
    const page = await openDeviceScreen(sim);
    await expectCanvasShowsFrameBuffer(page, sim);
    const from = sim.output.length;
    await page.keyboard.type('xyz');
    await expectInputs(sim, from, [[32, 120, 0], [33, 120, 0], [32, 121, 0], [33, 121, 0], [32, 122, 0], [33, 122, 0]]);
    await expectCanvasShowsFrameBuffer(page, sim);
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
    await expectCanvasShowsFrameBuffer(page, sim);
  });
});

test('keys on the device screen arrive as the toolkit messages of the device window', async () => {
  await withSimulator(async (sim) => {
    const page = await openDeviceScreen(sim);
    const cases = [
      ['F1', [[32, 650, 0], [33, 650, 0]]],
      ['F2', [[32, 651, 0], [33, 651, 0]]],
      ['F3', [[32, 652, 0], [33, 652, 0]]],
      ['F4', [[32, 653, 0], [33, 653, 0]]],
      ['a', [[32, 97, 0], [33, 97, 0]]],
      ['Escape', [[32, 27, 0], [33, 27, 0]]],
      ['Enter', [[32, 13, 0], [33, 13, 0]]],
      ['Backspace', [[32, 8, 0], [33, 8, 0]]],
      ['ArrowUp', [[32, 606, 0], [33, 606, 0]]],
      ['Shift+Tab', [[32, 612, 3], [32, 9, 3], [33, 9, 3], [33, 612, 0]]],
      ['Control+Tab', [[32, 611, 4], [32, 9, 4], [33, 9, 4], [33, 611, 0]]],
      ['Control+c', [[32, 611, 4], [35, 3, 4], [33, 3, 4], [33, 611, 0]]],
      ['Shift+Insert', [[32, 612, 3], [36, 601, 3], [33, 601, 3], [33, 612, 0]]],
      // Alt makes system keys, which the device window leaves to default
      // processing; the released Alt after another key is a plain key up.
      ['Alt+x', [[33, 610, 0]]],
    ];
    for (const [keys, expected] of cases) {
      const from = sim.output.length;
      await page.keyboard.press(keys);
      await expectInputs(sim, from, expected, keys);
    }
    // The browser's own keys do nothing while the device screen has the focus.
    const url = page.url();
    await page.keyboard.press('F5');
    await page.keyboard.press('Control+w');
    assert.equal(page.url(), url);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'device-screen');
  });
});

test('the wheel, the right button and the panel keys reach the toolkit', async () => {
  await withSimulator(async (sim) => {
    const page = await openDeviceScreen(sim);
    const box = await page.locator('#device-canvas').boundingBox();
    await page.mouse.move(box.x + 400, box.y + 240);
    let from = sim.output.length;
    await page.mouse.wheel(0, -100);  // away from the user
    await expectInputs(sim, from, [[20480, 65535, -1]], 'wheel away');
    from = sim.output.length;
    await page.mouse.wheel(0, 100);
    await expectInputs(sim, from, [[20480, 65535, 1]], 'wheel towards');
    from = sim.output.length;
    await page.mouse.click(box.x + 400, box.y + 240, { button: 'right' });
    await expectInputs(sim, from, [[32, 13, 0], [33, 13, 0]], 'right button');

    const panelKeys = [
      ['btn_SK1', [[32, 650, 0], [33, 650, 0]]],
      ['btn_SK2', [[32, 651, 0], [33, 651, 0]]],
      ['btn_SK3', [[32, 652, 0], [33, 652, 0]]],
      ['btn_SK4', [[32, 653, 0], [33, 653, 0]]],
      ['btn_Enter', [[32, 13, 0], [33, 13, 0]]],
      ['btn_SpinLeft', [[20480, 65535, -1]]],
      ['btn_SpinRight', [[20480, 65535, 1]]],
    ];
    for (const [button, expected] of panelKeys) {
      from = sim.output.length;
      await page.click(`#${button}`);
      await expectInputs(sim, from, expected, button);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'device-screen');
    }
  });
});

test('malformed device-screen messages are ignored and the page stays', async () => {
  await withSimulator(async (sim) => {
    const page = await openDeviceScreen(sim);
    const from = sim.output.length;
    await page.evaluate(async () => {
      const ws = new WebSocket(`ws://${location.host}/panel`);
      await new Promise((r) => ws.addEventListener('open', r));
      for (const text of ['{"t":"key","m":"keydown","w":0,"s":0}', '{"t":"key","m":"keydown","w":255,"s":0}',
        '{"t":"key","m":"keydown","w":65,"s":64}', '{"t":"key","m":"keydown","w":65}',
        '{"t":"key","m":"press","w":65,"s":0}', '{"t":"key","m":"char","w":65536,"s":0}',
        '{"t":"key","m":"char","w":"a","s":0}', '{"t":"key","m":"char","w":97.5,"s":0}',
        '{"t":"mouse","m":"wheel","w":0}', '{"t":"mouse","m":"wheel","w":40000}', '{"t":"mouse","m":"lbuttondown"}',
        '{"t":"mouse"}', '{"t":"key","m":"char","w":113,"s":0}']) ws.send(text);
      // Binary: bytes without a message, and a key, which only ever comes as text.
      ws.send(new Uint8Array([2, 1, 0, 0]));
      ws.send(new Blob(['{"t":"key","m":"char","w":120,"s":0}\n']));
    });
    await expectInputs(sim, from, [[32, 113, 0]], 'only the valid message arrives');
    for (const why of ['virtual key out of range', 'bad keyboard state', 'unknown key message', 'character out of range',
      'wheel delta out of range', 'unknown mouse message', 'mouse message without a kind',
      'dropped a binary page message: no line feed after its text', 'dropped a binary page message: no upload'])
      await sim.waitForOutput(why, 20000);
    const from2 = sim.output.length;
    await page.keyboard.press('b');
    await expectInputs(sim, from2, [[32, 98, 0], [33, 98, 0]], 'the page still works');
  });
});

test('closing the device screen ends the device GUI and the program', async () => {
  await withSimulator(async (sim) => {
    const page = await openDeviceScreen(sim);
    await page.click('#device-close');
    const { code } = await sim.exited;
    assert.equal(code, 0);
    assert.match(sim.output, /shell: the device GUI has returned\n/, 'the presentation loop ended');
    assert.match(sim.output, /shell: the device GUI has ended; closing\n/, 'DeviceGuiRunning went to 0');
    assert.equal((sim.output.match(/^ended$/gm) ?? []).length, 1);
  });
});

test('the page ships the inflate build of the npm package', () => {
  const require = createRequire(import.meta.url);
  const fromNpm = readFileSync(join(require.resolve('pako/package.json'), '..', 'dist', 'pako_inflate.min.js'));
  const shipped = readFileSync(new URL('../../web/vendor/pako_inflate.min.js', import.meta.url));
  assert.ok(shipped.equals(fromNpm));
});
