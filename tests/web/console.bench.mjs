// Benchmark (not a test; past a limit it ends with exit code 1): the
// test-functions console with a list of one mebibyte (131,072 lines of
// "APSIZE"): loading it until the page holds every line, and "Alles starten"
// from the key press until the page shows the last line's answer (limit
// 10 s); meanwhile the longest wait between two frames of the page (limit
// 100 ms).
//   VT_SIM_PATH=build/release/shell/varentide-sim node console.bench.mjs
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { endLimits, limit } from './benchlimit.mjs';
import { inWindow, list, openConsole } from './console.mjs';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';

const COUNT = 131072;

// In the page: the frames until done(list) holds, the longest gap between two.
function watchFrames([selector, condition]) {
  return new Promise((resolve) => {
    const el = document.querySelector(selector);
    const done = new Function('el', `return ${condition}`);
    const start = performance.now();
    let last = start;
    let longest = 0;
    const frame = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (done(el)) resolve({ ms: now - (window.benchStart ?? start), longest });
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

const sim = await Simulator.start({ args: ['debug'] });
const bigFile = join(sim.folder, 'big.txt');
writeFileSync(bigFile, Buffer.from('APSIZE\r\n'.repeat(COUNT), 'latin1'));
const browser = await launchBrowser();
try {
  const page = await openPanel(browser, sim);
  await openConsole(page);
  // The interpreter answers once the firmware runs.
  await page.fill(inWindow('ed_Seriell'), 'APSIZE');
  while ((await page.$$(`${list} .row`)).length === 0) {
    await page.press(inWindow('ed_Seriell'), 'Enter');
    await page.waitForTimeout(200);
  }
  await page.click(inWindow('btn_Clear'));
  await page.waitForFunction((sel) => document.querySelector(sel).lines.length === 0, list);

  const loaded = page.evaluate(watchFrames, [list, `el.lines[${COUNT - 1}] === 'APSIZE'`]);
  await page.evaluate(() => { window.benchStart = performance.now(); });
  const chooser = page.waitForEvent('filechooser');
  await page.click(inWindow('btn_Load'));
  // From a file, as a user chooses it: a file given as bytes is decoded by
  // the test tool inside the page, whose frames would wait for that.
  await (await chooser).setFiles(bigFile);
  const load = await loaded;

  await page.click(`${list} .row[data-index="0"]`);
  await page.waitForSelector(`${list} .row.focused[data-index="0"]`);
  await page.evaluate((sel) => {
    window.benchStart = undefined;
    document.querySelector(sel).addEventListener('keydown', () => { window.benchStart = performance.now(); },
      { capture: true, once: true });
  }, list);
  const ran = page.evaluate(watchFrames,
    [list, `!el.props.running && el.lines[${COUNT - 1}].includes(' -> ')`]);
  await page.keyboard.press('F9');
  const run = await ran;
  console.log(`console, ${COUNT} lines (1 MiB): load until the page holds them ${load.ms.toFixed(0)} ms, ` +
    `longest frame wait ${load.longest.toFixed(0)} ms`);
  const seconds = Number((run.ms / 1000).toFixed(2));
  const longest = Number(run.longest.toFixed(0));
  console.log(`console, "Alles starten" until the last answer shows: ${seconds} s ` +
    `${limit('"Alles starten" until the last answer', seconds, 10, 's')}, longest frame wait ${longest} ms ` +
    `${limit('longest frame wait during the run', longest, 100)}`);
} finally {
  await browser.close();
  await sim.stop();
  sim.cleanup();
}
endLimits();
