// Recorded data of earlier starts in the device: the event list shows the
// events of headless runs, and an SD card's CSV copy made from the
// operating menu holds the records of an older data file whose snapshot
// marker was damaged between the starts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPanel, runHeadless, withSimulator } from './simulator.mjs';
import { inFront, press, screenWhen, shows, wheelToLine } from './devicetexts.mjs';
import { freeServicePort, serviceClient } from './service.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Each headless run lasts long enough for the firmware's start on a busy
// machine (a run whose firmware has not started by its end fails).
const kRunSeconds = 8;

// Analog inputs 1 to 3 in group 1, stored each second, as CSV on external
// media; `black` (analog input 2 or 3) tells two setups apart.
function setup(black) {
  const values = [];
  for (const n of [1, 2, 3])
    values.push(`A_SIGNAL:${n}=1`, `A_SIGRNG:${n}=1`, `A_SCAL_L:${n}=0`, `A_SCAL_H:${n}=100`);
  values.push('GRPBLUE:1=1', 'GRP_S1MD:1=1', 'GRP_S2MD:1=1', 'GRP_STD:1=2', `GRPBLACK:1=${black}`, 'MEM_FMT=1');
  return values.flatMap((value) => ['--setup', value]);
}

// The files of `folder` whose names match, or none while it is missing.
const filesIn = (folder, pattern) => (existsSync(folder) ? readdirSync(folder).filter((n) => pattern.test(n)) : []);

// From the curves: the SD card put in, and its "Update" started in the
// operating menu that opens for it.
async function updateSdCard(page, sim) {
  await screenWhen(sim, inFront('CDispCurves'), 'the curves');
  await page.locator('#chk_SD').check();
  await screenWhen(sim, (t) => inFront('CMainMenu')(t) && shows('Extras / SD card')(t),
    'the operating menu at the SD card');
  await wheelToLine(page, sim, 'Update');
  await press(page, 'Enter');
}

test('an SD card update in CSV holds the records of an older file whose snapshot marker was damaged', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'vt-page-'));
  // Each change of setup files the blocks of the one before: configuration
  // 0 and 1 get a file each.
  runHeadless(folder, kRunSeconds, setup(2));
  runHeadless(folder, kRunSeconds, setup(3));
  runHeadless(folder, kRunSeconds, setup(2));
  const recData = join(folder, 'Internal', 'rec_data');
  const [older] = filesIn(recData, /^rec_data \S+ 0000 /);
  assert.ok(older, `the file of configuration 0 in ${readdirSync(recData)}`);
  const bytes = readFileSync(join(recData, older));
  assert.deepEqual([...bytes.subarray(0, 2)], [0xFE, 0x01]);
  bytes[1] = 0x00;
  writeFileSync(join(recData, older), bytes);

  await withSimulator({ folder, args: setup(2) }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const page = await openPanel(browser, sim);
    await updateSdCard(page, sim);
    // Group 1's records of configuration 0 in a CSV file of their own:
    // the header's four lines, then one row a second of the first run.
    const card = join(sim.folder, 'SD', 'rec_data');
    const rows = () => filesIn(card, /^rec_group01 \S+ 0000 .*\.csv$/)
      .map((name) => readFileSync(join(card, name), 'latin1').split(/\r?\n/).filter((line) => line !== '').length - 4);
    const deadline = Date.now() + 90000;
    while (!rows().some((n) => n >= 3)) {
      assert.ok(Date.now() < deadline, `no rows of configuration 0 on the card: ${filesIn(card, /./)}\n${sim.output}`);
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.ok(existsSync(join(recData, older)), 'the damaged file stays');
  });
});

// The blocks of a block stream one after another by their used lengths,
// whatever their trailers hold; each told by its number and start time.
function blockIdentities(bytes) {
  const identities = [];
  for (let at = 0; at + 41 <= bytes.length && bytes.readUInt16BE(at) === 0xFE04;) {
    const used = bytes.readUInt16BE(at + 4);
    if (used < 41 || at + used > bytes.length) break;
    identities.push(bytes.subarray(at + 2, at + 4).toString('hex') + bytes.subarray(at + 8, at + 16).toString('hex'));
    at += used;
  }
  return identities;
}

// The whole block stream of the data family as PC software reads it ("DR",
// then "DN" portions), once the internal medium is recognised.
async function readAllBlocks(client) {
  for (let attempt = 0; attempt < 60; attempt++) {
    const parts = [];
    let answer = await client.ask('DR0;0', 30000);
    for (let seq = 1; answer.length >= 2; seq++) {
      parts.push(Buffer.from(answer.substring(2), 'latin1'));
      if (answer[0] !== '1') break;
      answer = await client.ask(`DN0;0;${seq % 10}`, 30000);
    }
    assert.equal(await client.ask('DD0;0', 30000), '0');
    const stream = Buffer.concat(parts);
    if (stream.length > 0) return stream;
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.fail('no recorded data to read');
}

test('a damaged last block that the ring filed again is read once by PC software and in an SD card update in CSV', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'vt-page-'));
  // Configuration 0, then configuration 1, whose file each start after
  // gains a block (the start closes the block of the run before).
  runHeadless(folder, kRunSeconds, setup(2));
  for (let i = 0; i < 3; i++) runHeadless(folder, kRunSeconds, setup(3));
  const recData = join(folder, 'Internal', 'rec_data');
  const ofSetup1 = () => filesIn(recData, /^rec_data \S+ 0001 /).sort((a, b) => a.slice(26).localeCompare(b.slice(26)));
  const [newest] = ofSetup1();
  assert.ok(newest, `the file of configuration 1 in ${readdirSync(recData)}`);
  const bytes = readFileSync(join(recData, newest));
  assert.deepEqual([...bytes.subarray(bytes.length - 2)], [0xFE, 0x09]);
  bytes[bytes.length - 1] = 0x00;
  writeFileSync(join(recData, newest), bytes);
  // The next start leaves the block out of the newest file and the ring
  // files its copy into a new one; the start after reads both files.
  runHeadless(folder, kRunSeconds, setup(3));
  assert.equal(ofSetup1().length, 2, `the ring's copy in a new file: ${readdirSync(recData)}`);

  const port = await freeServicePort();
  await withSimulator({ folder, args: setup(3), ini: `[Socket]\nPort=${port}\nEnabled=1\n` }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    const client = await serviceClient(port);
    try {
      const counted = new Map();
      for (const identity of blockIdentities(await readAllBlocks(client)))
        counted.set(identity, (counted.get(identity) ?? 0) + 1);
      assert.ok(counted.size >= 4, `the blocks of both configurations: ${[...counted.keys()]}`);
      for (const [identity, times] of counted) assert.equal(times, 1, `block ${identity.slice(0, 4)} read ${times} times`);
    } finally {
      client.close();
    }
    const page = await openPanel(browser, sim);
    await updateSdCard(page, sim);
    // Group 1's records of configuration 1 in a CSV file of their own: the
    // header's four lines, then one row a record.
    const card = join(sim.folder, 'SD', 'rec_data');
    const rows = () => filesIn(card, /^rec_group01 \S+ 0001 .*\.csv$/)
      .flatMap((name) => readFileSync(join(card, name), 'latin1').split(/\r?\n/).filter((line) => line !== '').slice(4));
    await screenWhen(sim, shows('SD card has been updated.'), 'the end of the update', 90000);
    const all = rows();
    assert.ok(all.length >= 4, `rows of configuration 1 on the card: ${filesIn(card, /./)}\n${sim.output}`);
    const twice = all.filter((line, i) => all.indexOf(line) !== i);
    assert.deepEqual(twice, [], `records written twice among ${all.length} rows`);
  });
});

test('the event list shows the events that headless runs posted', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'vt-page-'));
  // The first start saves the setup and restarts; each later one is a power
  // off and on.
  runHeadless(folder, kRunSeconds, setup(2));
  runHeadless(folder, kRunSeconds, setup(2));
  await withSimulator({ folder, args: setup(2) }, async (sim) => {
    await sim.waitForOutput('I/O cards: reading\n', 30000);
    sim.trigger('show-screen', 'events');
    const rows = (texts, text) => texts.filter((t) => t.text === text).length;
    // The start's own power on joins the list once it is built.
    const texts = await screenWhen(sim, (t) => inFront('CDispEvents')(t) && rows(t, 'Power on') >= 2,
      'the events of the headless runs and of this start');
    assert.equal(rows(texts, 'Setup has been changed'), 1);
    assert.equal(rows(texts, 'System restart'), 1);
    assert.equal(rows(texts, 'Power off'), 2);
    assert.equal(rows(texts, 'Power on'), 2);
  });
});
