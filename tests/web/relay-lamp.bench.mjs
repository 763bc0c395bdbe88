// Benchmark (not a test; past its limit it ends with exit code 1): a relay
// the firmware switches, from the switch (the test probe's note) until the
// page's lamp shows it, median over many switches on and off. The limit is
// 200 ms.
//   VT_SIM_PATH=build/release/shell/varentide-sim node relay-lamp.bench.mjs [switches]
import { endLimits, limit } from './benchlimit.mjs';
import { Simulator, launchBrowser, openPanel } from './simulator.mjs';

const switches = Number(process.argv[2] ?? 40);
// A limit on analog channel 1 (0-20 mA as 0 to 100) above 50 switches relay 8 (lamp 7).
const args = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'GW_CH:1=1', 'GW_TYPE:1=2', 'GW_ANLG:1=50', 'GW_RELAY:1=8']
  .flatMap((setting) => ['--setup', setting]);
const sim = await Simulator.start({ args });
const browser = await launchBrowser();
try {
  await sim.waitForOutput('I/O cards: reading\n', 30000);
  const page = await openPanel(browser, sim);
  await page.evaluate(() => {
    const led = document.getElementById('led_Relay7');
    window.lampChanges = [];
    new MutationObserver(() => window.lampChanges.push({ on: led.dataset.picture === 'LED2_ROT', at: Date.now() }))
      .observe(led, { attributes: true });
  });
  const latencies = [];
  for (let i = 0; i < switches; i++) {
    const on = i % 2 === 0;
    const from = sim.output.length;
    const note = `panel: relay 7 ${on ? 'on' : 'off'} at `;
    await page.locator('#tb_Analog0').fill(on ? '0' : '1000');  // 100 % or 0 %
    await sim.waitForOutput(note, 10000, from);
    // The probe looks every 10 ms, so the switch came up to 10 ms earlier.
    const switchedAt = Number(new RegExp(`${note}(\\d+)`).exec(sim.output.slice(from))[1]) - 10;
    await page.waitForFunction((o) => window.lampChanges.some((c) => c.on === o), on);
    const shownAt = await page.evaluate((o) => window.lampChanges.find((c) => c.on === o).at, on);
    await page.evaluate(() => { window.lampChanges = []; });
    latencies.push(shownAt - switchedAt);
  }
  const sorted = [...latencies].sort((x, y) => x - y);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`relay switch -> lamp shown over ${switches} switches: median ${at(0.5)} ms ` +
    `${limit('median relay switch to lamp', at(0.5), 200)}, p90 ${at(0.9)} ms, max ${sorted.at(-1)} ms`);
} finally {
  await browser.close();
  await sim.stop();
  sim.cleanup();
}
endLimits();
