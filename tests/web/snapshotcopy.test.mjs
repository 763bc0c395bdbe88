// The snapshot the page offers goes to the clipboard as a picture of the
// device screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { SIM, launchBrowser, openPanel, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('"Copy" puts the offered snapshot on the clipboard as an 800 × 480 picture', async () => {
  const folder = dirname(SIM);
  const snapshots = () => readdirSync(folder).filter((n) => /^SnapShot_\d{8}_\d{6}(_\d+)?\.bmp$/.test(n));
  const earlier = new Set(snapshots());
  await withSimulator({}, async (sim) => {
    try {
      const page = await openPanel(browser, sim);
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: sim.url });
      await page.waitForFunction(() => window.deviceScreen.stats.applied > 0);
      await page.click('#tbtn_Snapshot');
      await page.waitForSelector('#modal[data-kind="snapshot"]:not([hidden])', { timeout: 20000 });
      assert.equal(await page.textContent('#modal .modal-copy-state'), '');
      await page.click('#modal .modal-copy');
      await page.waitForFunction(() => document.querySelector('#modal .modal-copy-state').textContent !== '');
      assert.equal(await page.textContent('#modal .modal-copy-state'), 'Copied');
      const picture = await page.evaluate(async () => {
        const [item] = await navigator.clipboard.read();
        const bitmap = await createImageBitmap(await item.getType('image/png'));
        return { types: item.types, width: bitmap.width, height: bitmap.height };
      });
      assert.deepEqual(picture, { types: ['image/png'], width: 800, height: 480 });
      await page.click('#modal .modal-ok');
    } finally {
      for (const name of snapshots()) if (!earlier.has(name)) rmSync(join(folder, name));
    }
  });
});
