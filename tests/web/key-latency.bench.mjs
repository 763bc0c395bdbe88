// Benchmark (reported, not a test): a key press on the device screen until
// the canvas shows the changed pixels, measured in the page, median over many
// presses; and the sizes of the screen frames.
//   VT_SIM_PATH=build/release/shell/varentide-sim node key-latency.bench.mjs [presses]
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';

const presses = Number(process.argv[2] ?? 200);
const sim = await Simulator.start({ testArgs: ['--test-scene'] });
const browser = await launchBrowser();
try {
  const page = await openPanel(browser, sim);
  await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
  await page.waitForTimeout(200);
  const fullFrame = await page.evaluate(() => window.deviceScreen.stats.bytes[0]);
  await page.focus('#device-screen');
  await page.evaluate(() => {
    window.keyAt = 0;
    document.getElementById('device-screen').addEventListener('keydown', () => { window.keyAt = performance.now(); },
      { capture: true });
  });
  const latencies = [];
  const sizes = [];
  for (let i = 0; i < presses; i++) {
    const before = await page.evaluate(() => window.deviceScreen.stats.applied);
    await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
    await page.waitForFunction((b) => window.deviceScreen.stats.applied > b, before);
    const { latency, size } = await page.evaluate(() => ({
      latency: window.deviceScreen.stats.appliedAt - window.keyAt,
      size: window.deviceScreen.stats.bytes.at(-1),
    }));
    latencies.push(latency);
    sizes.push(size);
    await page.waitForTimeout(150);  // the key-up's frame (at least 50 ms later), then quiet
  }
  const sorted = (a) => [...a].sort((x, y) => x - y);
  const at = (a, q) => sorted(a)[Math.min(a.length - 1, Math.floor(q * a.length))];
  console.log(`key press -> changed canvas pixels over ${presses} presses: median ${at(latencies, 0.5).toFixed(1)} ms, ` +
    `p90 ${at(latencies, 0.9).toFixed(1)} ms, max ${Math.max(...latencies).toFixed(1)} ms`);
  console.log(`screen frames: full ${fullFrame} bytes; after a key median ${at(sizes, 0.5)} bytes`);
} finally {
  await browser.close();
  await sim.stop();
  sim.cleanup();
}
