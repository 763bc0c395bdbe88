// Starts the real program in a fresh working folder and opens its page in
// Debian's Chromium, as a user would.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const SIM = process.env.VT_SIM_PATH;
const CHROMIUM = process.env.VT_CHROMIUM ?? '/usr/bin/chromium';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A TERM (the end of a test run sends one) ends this test process in order:
// the programs it started end, and the browser library kills its browsers as
// the process exits. (The library's own handling of a TERM closes the
// browsers and lets the tests go on.)
const running = new Set();
process.once('SIGTERM', async () => {
  await Promise.all([...running].map((sim) => sim.stop()));
  process.exit(143);
});

export class Simulator {
  // testArgs: the program's test options (the firmware's I/O readings and
  // trigger files; the device screen's test scene). files: further files of
  // the working folder before the program starts ({name: text}). folder: the
  // working folder of an earlier run, to start again with its files.
  static async start({ args = [], registry = null, ini = null, testArgs = ['--test-probe'], files = {}, folder = null } = {}) {
    if (!SIM) throw new Error('VT_SIM_PATH is not set');
    const sim = new Simulator();
    sim.folder = folder ?? mkdtempSync(join(tmpdir(), 'vt-page-'));
    if (registry) writeFileSync(join(sim.folder, 'VarentideM-registry.ini'), registry);
    if (ini) writeFileSync(join(sim.folder, 'VarentideM.ini'), ini);
    for (const [name, text] of Object.entries(files)) writeFileSync(join(sim.folder, name), text);
    sim.port = await freePort();
    sim.output = '';
    sim.child = spawn(SIM, ['--workdir', sim.folder, '--panel-port', String(sim.port), ...testArgs, ...args],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1' } });
    const collect = (chunk) => { sim.output += chunk.toString(); };
    sim.child.stdout.on('data', collect);
    sim.child.stderr.on('data', collect);
    sim.exited = new Promise((resolve) => sim.child.on('exit', (code, signal) => resolve({ code, signal })));
    running.add(sim);
    sim.exited.then(() => running.delete(sim));
    // The page's line comes early in the start; a sanitizer build on a busy
    // machine may take many seconds for it. A start that fails leaves no
    // program behind.
    try {
      await sim.waitForOutput(`front panel: http://127.0.0.1:${sim.port}/`, 60000);
    } catch (error) {
      await sim.stop();
      if (!folder) sim.cleanup();
      throw error;
    }
    sim.url = `http://127.0.0.1:${sim.port}/`;
    return sim;
  }

  // Waits for text in the output (from the given offset on).
  async waitForOutput(text, timeoutMs = 10000, from = 0) {
    const deadline = Date.now() + timeoutMs;
    while (!this.output.includes(text, from)) {
      if (Date.now() > deadline) throw new Error(`no "${text}" in output:\n${this.output}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // Gives the program a trigger file of the test probe.
  trigger(name, text = '') {
    writeFileSync(join(this.folder, name), text);
  }

  file(name) {
    const path = join(this.folder, name);
    return existsSync(path) ? readFileSync(path, 'utf8') : null;
  }

  bytes(name) {
    const path = join(this.folder, name);
    return existsSync(path) ? readFileSync(path) : null;
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    const result = await this.exited;
    return result;
  }

  cleanup() {
    rmSync(this.folder, { recursive: true, force: true });
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    handleSIGTERM: false,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// A page of the panel, ready once the program's full state has arrived.
// prepare(page): runs before the page loads (e.g. to route its socket).
export async function openPanel(browser, sim, prepare = null) {
  // (the test harness evaluates its own checks; the viewport holds the panel and the device screen)
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1800, height: 900 } });
  const page = await context.newPage();
  if (prepare) await prepare(page);
  await page.goto(sim.url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// "Test data" of the File menu: the program generates the last 250 seconds of
// measured data; resolves once the simulation runs again. (The box
// "Simulation inputs" is unticked before a program's first test data, which
// leaves it ticked and enabled: the wait holds for the first request only.)
export async function requestTestData(page, sim, timeoutMs) {
  const from = sim.output.length;
  await page.click('#mnu_File');
  await page.click('#act_TestData');
  await sim.waitForOutput('shell: test data of 250 s requested', 20000, from);
  await page.waitForFunction(() => {
    const box = document.getElementById('chk_Simulate');
    return box.checked && !box.disabled;
  }, null, { timeout: timeoutMs });
}

// Waits until the firmware runs: the test probe prints its first reading
// of the I/O cards then (a click on a firmware function before does nothing).
export function firmwareRunning(sim, timeoutMs = 30000) {
  return sim.waitForOutput('I/O cards: reading\n', timeoutMs);
}

// Runs body with a started simulator and always stops it and removes its folder.
export async function withSimulator(options, body) {
  const sim = await Simulator.start(options);
  try {
    await body(sim);
  } finally {
    await sim.stop();
    sim.cleanup();
  }
}

// A headless run of the program in `folder` for `seconds` of firmware time
// (the folder's recorded data and setup stay for the next start); its output.
export function runHeadless(folder, seconds, args = []) {
  const run = spawnSync(SIM, ['--headless', '--workdir', folder, '--panel-port', '0', '--run-for', String(seconds), ...args],
    { encoding: 'utf8', timeout: (seconds + 90) * 1000, env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=1' } });
  if (run.status !== 0) throw new Error(`headless run ended with ${run.status ?? run.signal}:\n${run.stdout}${run.stderr}`);
  return run.stdout;
}
