// The page on common screen sizes: the whole device screen with its name bar
// and the panel's keys in view without scrolling, the screen scaled down only
// where it does not fit and following the window's size, and the
// test-functions window opening beside the device screen, never over its
// keys, moved by its title bar.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Simulator, launchBrowser, withSimulator } from './simulator.mjs';
import { expectCanvasShowsRows } from './screen.mjs';
import { confirmMessages, frontWindow, pressUntil, screenTexts, screenWhen } from './devicetexts.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const KEYS = ['btn_SK1', 'btn_SK2', 'btn_SK3', 'btn_SK4', 'btn_SpinLeft', 'btn_Enter', 'btn_SpinRight'];

async function openAt(sim, width, height) {
  const context = await browser.newContext({ bypassCSP: true, viewport: { width, height } });
  const page = await context.newPage();
  await page.goto(sim.url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// The boxes of the device window (name bar and screen), the canvas and the
// keys; the page's scroll room; what lies on top of each box's corners.
function geometry(page) {
  return page.evaluate((keys) => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const view = document.documentElement;
    const onTop = (b) => [[b.left + 1, b.top + 1], [b.right - 1, b.top + 1], [b.left + 1, b.bottom - 1],
      [b.right - 1, b.bottom - 1]].map(([x, y]) => document.elementFromPoint(x, y)?.closest('[id]')?.id);
    const boxes = ['device-window', 'device-canvas', ...keys].map(box);
    return {
      width: view.clientWidth, height: view.clientHeight,
      scroll: [view.scrollWidth - view.clientWidth, view.scrollHeight - view.clientHeight],
      boxes, onTop: Object.fromEntries(boxes.map((b) => [b.id, onTop(b)])),
      rendering: getComputedStyle(document.getElementById('device-canvas')).imageRendering,
      canvasSize: [document.getElementById('device-canvas').width, document.getElementById('device-canvas').height],
    };
  }, KEYS);
}

function expectAllInView(g, what) {
  assert.deepEqual(g.scroll, [0, 0], `${what}: the page does not scroll`);
  for (const b of g.boxes) {
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= g.width && b.bottom <= g.height,
      `${what}: ${b.id} ${JSON.stringify(b)} lies inside the viewport ${g.width} x ${g.height}`);
  }
  for (const key of KEYS) assert.deepEqual(g.onTop[key], [key, key, key, key], `${what}: nothing covers ${key}`);
  assert.deepEqual(g.onTop['device-canvas'], Array(4).fill('device-canvas'), `${what}: nothing covers the screen`);
  assert.deepEqual(g.canvasSize, [800, 480], `${what}: the canvas keeps the device's pixels`);
  assert.equal(g.rendering, 'pixelated', `${what}: the pixels stay sharp`);
}

const canvasBox = (g) => g.boxes.find((b) => b.id === 'device-canvas');

test('at 1280 x 720, 1366 x 768 and 1920 x 1080 the device screen and the keys are in view; a soft key reaches the firmware', async () => {
  // Soft key 1 steps the display method, so each click shows another screen.
  await withSimulator({ args: ['--setup', 'APP_SK1=8'] }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    await screenWhen(sim, (t) => frontWindow(t)?.startsWith('CDisp'), 'a measured-value screen');
    for (const [width, height] of [[1280, 720], [1366, 768], [1920, 1080]]) {
      const what = `${width} x ${height}`;
      const page = await openAt(sim, width, height);
      await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
      const g = await geometry(page);
      expectAllInView(g, what);
      // Room enough for the screen at its own size.
      assert.deepEqual([canvasBox(g).width, canvasBox(g).height], [800, 480], `${what}: 1:1`);
      if (width === 1920) await expectCanvasShowsRows(page, sim);

      await confirmMessages(page, sim);
      const shown = frontWindow(await screenTexts(sim));
      await pressUntil(page, sim, 'SK1', (t) => !['CMessages', shown].includes(frontWindow(t)),
        `another screen than ${shown} after soft key 1 at ${what}`);
      assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0], `${what}: not scrolled`);
      await page.context().close();
    }
  });
});

test('the screen scales down to fit a smaller window and back to 1:1, and takes keys while scaled', async () => {
  await withSimulator({ testArgs: ['--test-scene'] }, async (sim) => {
    const page = await openAt(sim, 1920, 1080);
    await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
    assert.equal(canvasBox(await geometry(page)).width, 800);

    for (const [width, height] of [[1024, 600], [760, 700]]) {
      await page.setViewportSize({ width, height });
      // The page scales the screen when its resize event comes, which may be
      // a frame after the new size: wait for the screen and the keys to fit
      // (the checks below name what does not).
      await page.waitForFunction(([w, h, ids]) => ids.every((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return r.right <= w && r.bottom <= h;
      }) && document.getElementById('device-canvas').getBoundingClientRect().width < 800,
      [width, height, ['device-window', ...KEYS]], { timeout: 20000 }).catch(() => {});
      const g = await geometry(page);
      expectAllInView(g, `${width} x ${height}`);
      const box = canvasBox(g);
      assert.ok(box.width < 800 && Math.abs(box.width / box.height - 800 / 480) < 0.01,
        `scaled down, the shape kept: ${box.width} x ${box.height}`);
      // The device screen still takes the keys (its canvas is the device's pixels).
      await page.mouse.click(box.left + box.width / 2, box.top + box.height / 2);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'device-screen');
      const from = sim.output.length;
      await page.keyboard.press('x');
      await sim.waitForOutput('test scene: input 32 120 0\n', 20000, from);
      await expectCanvasShowsRows(page, sim);
    }

    await page.setViewportSize({ width: 1920, height: 1080 });
    await page.waitForFunction(() => document.getElementById('device-canvas').getBoundingClientRect().width === 800);
    const g = await geometry(page);
    expectAllInView(g, 'back at 1920 x 1080');
    assert.equal(canvasBox(g).height, 480);
    assert.deepEqual(await page.$$eval('#device-screen, #device-canvas', (els) => els.map((e) => e.style.cssText)),
      ['', ''], 'as before any scaling');
  });
});

const win = '#dlg_TestFkts';

async function openTestFunctions(page) {
  await page.click('#mnu_File');
  await page.click('#act_Test');
  await page.waitForSelector(win, { state: 'visible' });
  return page.$eval(win, (w) => {
    const r = w.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('the test-functions window opens beside the device screen, never over its keys, and moves by its title bar', async () => {
  await withSimulator({ args: ['debug'], testArgs: ['--test-scene'] }, async (sim) => {
    // Wide enough: the whole window beside the device screen.
    let page = await openAt(sim, 1920, 1080);
    let box = await openTestFunctions(page);
    let g = await geometry(page);
    for (const b of g.boxes) assert.ok(!overlaps(box, b), `${b.id} is not covered: ${JSON.stringify(box)}`);
    assert.ok(box.left >= canvasBox(g).right && box.right <= 1920 && box.bottom <= 1080, JSON.stringify(box));
    await page.context().close();

    // Too narrow for it: still beside, the title bar in view, the screen and the keys free.
    page = await openAt(sim, 1366, 768);
    await page.evaluate(() => {
      window.sentMessages = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) { window.sentMessages.push(data); return send.call(this, data); };
    });
    box = await openTestFunctions(page);
    g = await geometry(page);
    expectAllInView(g, 'with the window open at 1366 x 768');
    for (const b of g.boxes) assert.ok(!overlaps(box, b), `${b.id} is not covered: ${JSON.stringify(box)}`);
    assert.ok(box.top >= 0 && box.top + 22 <= 768 && box.left + 80 <= 1366, `title bar in view: ${JSON.stringify(box)}`);

    // Dragged by its title bar: it follows the pointer; the program hears nothing of it.
    await page.evaluate(() => { window.sentMessages.length = 0; });
    const grip = { x: box.left + 40, y: box.top + 11 };
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x - 300, grip.y - 20, { steps: 5 });
    await page.mouse.move(grip.x - 500, grip.y - 40, { steps: 5 });
    await page.mouse.up();
    const moved = await page.$eval(win, (w) => w.getBoundingClientRect().toJSON());
    assert.deepEqual([moved.left, moved.top], [box.left - 500, box.top - 40]);
    assert.deepEqual(await page.evaluate(() => window.sentMessages), []);
    // Its buttons work where it now is; shown again, it stays where it was moved.
    await page.click(`${win} [data-control="btn_Cancel"]`);
    await page.waitForSelector(win, { state: 'hidden' });
    const again = await openTestFunctions(page);
    assert.deepEqual([again.left, again.top], [moved.left, moved.top]);
    // A drag beyond the edge keeps some of the title bar in view.
    await page.mouse.move(again.left + 900, again.top + 11);
    await page.mouse.down();
    await page.mouse.move(2, 2, { steps: 5 });
    await page.mouse.up();
    const edge = await page.$eval(win, (w) => w.getBoundingClientRect().toJSON());
    assert.ok(edge.top === 0 && edge.right >= 80, JSON.stringify(edge));
  });
});
