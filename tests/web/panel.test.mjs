import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { firmwareRunning, launchBrowser, openPanel, Simulator, withSimulator } from './simulator.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the page shows the front panel with the card panels of the hardware options', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    assert.equal(await page.title(), 'Varentide M Simulation');
    // Defaults: slot 5 holds the digital card.
    assert.ok(await page.isVisible('#pnl_DigitalCard1'));
    assert.ok(await page.isHidden('#pnl_AnalogCard4'));
    for (let i = 6; i < 14; i++) {
      assert.ok(await page.isVisible(`#chk_Digital${i}`));
      assert.equal(await page.locator(`#pnl_DigitalCard1 #chk_Digital${i}`).count(), 1);
    }
    for (let i = 6; i < 12; i++) assert.equal(await page.locator(`#pnl_DigitalCard1 #led_Relay${i}`).count(), 1);
    assert.equal(await page.textContent('#lbl_AnalogOut0'), '0.0 mA', 'as designed until the firmware writes it');
    assert.ok(await page.isVisible('#lbl_AnalogOut1'));
    for (const [name, text] of [['btn_SK1', 'SK 1'], ['btn_SK4', 'SK 4'], ['btn_Enter', 'E']])
      assert.equal(await page.textContent(`#${name}`), text);
    assert.match(await page.inputValue('#Memo1'), /^Softkey SK1\.\.4: F1\.\.F4\nNavigator pressed: Enter/);
    assert.equal(await page.textContent('#pnl_PowerSupplyName'), 'Power Supply');
    assert.ok(await page.isHidden('#act_Test'), 'no test functions without "debug"');
    assert.ok(await page.isHidden('#led_ScreenSaver'));
    assert.equal(await page.locator('#device-canvas').count(), 1, 'the device screen area is reserved');
  });
  await withSimulator({ registry: '[Options]\nSlot4=1\n' }, async (sim) => {
    const page = await openPanel(browser, sim);
    assert.ok(await page.isVisible('#pnl_AnalogCard4'));
    assert.ok(await page.isHidden('#pnl_DigitalCard1'));
    assert.ok(await page.isVisible('#tb_Analog19'));
  });
});

function lastReading(sim, pattern) {
  const all = [...sim.output.matchAll(pattern)];
  return all.length ? all[all.length - 1] : null;
}

test('slider 4 shows its percent and the firmware\'s I/O cards read the same position', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    await firmwareRunning(sim);
    // The cards' state: 0 valid, 1 below -2.5 %, 4 above 106.25 % of the
    // input's range; the borders show that the cards read the very position.
    // (The value is the setup's scale at that fraction: 0 to 0 by default,
    // so every step changes the state.)
    for (const [position, label, state] of [[1026, '-2.6%', 1], [1024, '-2.4%', 0], [-63, '106.3%', 4],
      [-62, '106.2%', 0], [1100, '-10.0%', 1], [0, '100.0%', 0], [-100, '110.0%', 4], [1000, '0.0%', 0]]) {
      const from = sim.output.length;
      await page.locator('#tb_Analog4').fill(String(position));
      await page.waitForFunction(([l]) => document.getElementById('lbl_Analog4').textContent === l, [label]);
      await sim.waitForOutput(`I/O cards: analog 4 state ${state} value `, 20000, from);
      const seen = [...sim.output.slice(from).matchAll(/^I\/O cards: analog 4 state (\d+) /gm)];
      assert.equal(seen.length, 1, `one change for position ${position}:\n${sim.output.slice(from)}`);
      assert.equal(Number(seen[0][1]), state, `position ${position}`);
    }
    assert.equal(lastReading(sim, /^I\/O cards: analog 3 .*$/gm), null, 'no other input moved');
  });
});

// The colours down the middle of an element's screenshot, one per pixel row
// (the page decodes the PNG).
async function middleColumn(page, locator) {
  const png = (await locator.screenshot()).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const x = Math.floor(image.width / 2);
    const rows = [];
    for (let y = 0; y < image.height; y++) rows.push([...context.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    return rows;
  }, png);
}

test('each slider shows its 0 to 100 % band and ticks, no fill, and dragging up raises its percentage', async (t) => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    const slider = page.locator('[data-control="tb_Analog0"]');
    const box = await slider.boundingBox();
    const ticks = slider.locator('.tick');
    assert.equal(await ticks.count(), 13, 'a tick every 100 positions from -100 to 1100');
    const tickY = async (position) => (await slider.locator(`.tick[data-position="${position}"]`).boundingBox()).y - box.y;
    const band = await slider.locator('.band').boundingBox();
    const bandTop = band.y - box.y;
    const bandBottom = bandTop + band.height;
    assert.ok(Math.abs(bandTop - await tickY(0)) <= 1, `band from the 100 % tick: ${bandTop}`);
    assert.ok(Math.abs(bandBottom - await tickY(1000)) <= 1, `band to the 0 % tick: ${bandBottom}`);

    // A click at either end of the band puts the slider there: the band is
    // where 0 % and 100 % are.
    const middleX = box.x + box.width / 2;
    const percent = async () => Number((await page.textContent('#lbl_Analog0')).replace('%', ''));
    const settle = (from) => page.waitForFunction((f) => document.getElementById('lbl_Analog0').textContent !== f, from);
    for (const [y, expected] of [[bandTop, 100], [bandBottom, 0]]) {
      const before = await page.textContent('#lbl_Analog0');
      await page.mouse.click(middleX, box.y + y);
      if (before !== `${expected.toFixed(1)}%`) await settle(before).catch(() => {});
      assert.ok(Math.abs(await percent() - expected) <= 1.5, `a click at the band's end reads ${await percent()} %`);
    }

    // The drawing outside the thumb is the same at 0 % and at 100 %: the band
    // spans 0 to 100 %, the track beyond it is plain, and nothing fills.
    const blue = ([r, g, b]) => b > 150 && r < 120;
    const drawn = {};
    // The label the program shows for a position (its percent of the band).
    const labelOf = (position) => `${((1000 - position) / 10).toFixed(1)}%`;
    const labelShows = (text) =>
      page.waitForFunction((l) => document.getElementById('lbl_Analog0').textContent === l, text);
    for (const position of [1000, 0]) {
      await page.locator('#tb_Analog0').fill(String(position));
      await page.waitForFunction((p) => document.getElementById('tb_Analog0').value === p, String(position));
      // The program has taken the position (its label and the slider's
      // position come in one update): no earlier answer moves the thumb back.
      await labelShows(labelOf(position));
      drawn[position] = await middleColumn(page, slider);
      if (position === 1000) {
        const shot = join(tmpdir(), 'vt-sliders.png');
        await page.locator('[data-control="pnl_AnalogCard0"]').screenshot({ path: shot }).catch(() =>
          slider.screenshot({ path: shot }));
        t.diagnostic(`screenshot: ${shot}`);
      }
    }
    const thumbAt = (position) => bandTop + (bandBottom - bandTop) * (position / 1000);
    for (const position of [1000, 0]) {
      drawn[position].forEach((colour, y) => {
        if (Math.abs(y - thumbAt(position)) <= 7) return;  // under the thumb
        const inBand = y >= bandTop + 1 && y <= bandBottom - 2;
        const outside = y < bandTop - 1 || y > bandBottom + 1;
        if (inBand) assert.ok(blue(colour), `row ${y} of the band at position ${position}: ${colour}`);
        if (outside) assert.ok(!blue(colour), `row ${y} outside the band at position ${position}: ${colour}`);
      });
    }

    // Dragging the thumb up raises the percentage.
    await page.locator('#tb_Analog0').fill('1000');
    await labelShows(labelOf(1000));
    // The last position the drag sends to the program.
    await page.evaluate(() => {
      const input = document.getElementById('tb_Analog0');
      window.draggedTo = Number(input.value);
      input.addEventListener('input', () => { window.draggedTo = Number(input.value); });
    });
    const thumbY = box.y + thumbAt(1000);
    await page.mouse.move(middleX, thumbY);
    await page.mouse.down();
    await page.mouse.move(middleX, thumbY - 15, { steps: 5 });
    await page.mouse.move(middleX, thumbY - 30, { steps: 5 });
    await page.mouse.up();
    // The drag's steps may still be on their way to the program: read once
    // the label shows the position the thumb was let go at.
    await labelShows(labelOf(await page.evaluate(() => window.draggedTo)));
    const raised = await percent();
    assert.ok(raised > 10 && raised < 40, `30 pixels up reads ${raised} %`);
  });
});

test('digital input 4 ticked three times counts 3 at the firmware\'s I/O cards', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    await firmwareRunning(sim);
    for (let i = 0; i < 3; i++) {
      await page.locator('#chk_Digital3').check();
      await sim.waitForOutput(`I/O cards: digital 3 state 1 count ${i + 1}\n`, 20000);
      await page.locator('#chk_Digital3').uncheck();
      await sim.waitForOutput(`I/O cards: digital 3 state 0 count ${i + 1}\n`, 20000);
    }
    assert.equal(lastReading(sim, /^I\/O cards: digital 3 state (\d) count (\d+)$/gm)[2], '3');
  });
});

// A limit on analog channel 1 (0-20 mA as 0 to 100) above 50 switches relay 8 (lamp 7):
// the measuring cycle switches the relay, the page shows it.
const relayLimit = ['A_SIGNAL:1=1', 'A_SIGRNG:1=2', 'A_SCAL_H:1=100', 'GW_CH:1=1', 'GW_TYPE:1=2', 'GW_ANLG:1=50', 'GW_RELAY:1=8']
  .flatMap((setting) => ['--setup', setting]);

// How soon the lamp follows is measured by relay-lamp.bench.mjs (target 200 ms).
test('a relay the firmware switches lights its lamp', async (t) => {
  await withSimulator({ args: relayLimit }, async (sim) => {
    // The page opens on a running firmware: what is measured is the lamp,
    // not the page's own start beside the firmware's.
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    // The time from the firmware's switch to the page's lamp.
    await page.evaluate(() => {
      const led = document.getElementById('led_Relay7');
      new MutationObserver(() => {
        if (led.dataset.picture === 'LED2_ROT') window.relayOnAt ??= Date.now();
      }).observe(led, { attributes: true });
    });
    assert.equal(await page.getAttribute('#led_Relay7', 'data-picture'), 'LED2_ROT_DUNKEL');
    await page.locator('#tb_Analog0').fill('0');  // 100 %
    await sim.waitForOutput('panel: relay 7 on at ', 20000);
    // The probe looks every 10 ms, so the switch came up to 10 ms earlier.
    const switchedAt = Number(/panel: relay 7 on at (\d+)/.exec(sim.output)[1]) - 10;
    await page.waitForFunction(() => window.relayOnAt !== undefined);
    const shownAt = await page.evaluate(() => window.relayOnAt);
    t.diagnostic(`lamp shown ${shownAt - switchedAt} ms after the switch`);
    assert.equal(lastReading(sim, /^panel: relay (?!7 )\d+ .*$/gm), null, 'no other relay switched');
    await page.locator('#tb_Analog0').fill('1000');  // 0 %
    await sim.waitForOutput('panel: relay 7 off at ', 20000);
    await page.waitForFunction(() => document.getElementById('led_Relay7').dataset.picture === 'LED2_ROT_DUNKEL');
  });
});

test('an output label shows the firmware\'s text with its blanks', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    await firmwareRunning(sim);
    sim.trigger('io-command', 'output 1 12\n');
    await page.waitForFunction(() => document.getElementById('lbl_AnalogOut1').textContent === '   12.00 mA');
    assert.equal(await page.textContent('#lbl_AnalogOut0'), '0.0 mA');
  });
});

// A request made while a page connects reaches it in its first state and
// again on its own; the page here hears every request twice, and never of
// its end (the answering page closes its dialog itself).
function hearRequestsTwice(page) {
  return page.routeWebSocket(/\/panel$/, (ws) => {
    const server = ws.connectToServer();
    server.onMessage((message) => {
      const kind = typeof message === 'string' ? JSON.parse(message).t : null;
      if (kind === 'modal-end') return;
      ws.send(message);
      if (kind === 'modal') ws.send(message);
    });
  });
}

test('the firmware\'s restart request shows the notice once and OK ends the program with one teardown', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim, hearRequestsTwice);
    await firmwareRunning(sim);
    sim.trigger('memory-compacted');
    await page.waitForSelector('#modal:not([hidden])', { timeout: 30000 });
    assert.equal(await page.textContent('.modal-text'), 'Please restart simulation!');
    await page.click('.modal-ok');
    await page.waitForSelector('#modal', { state: 'hidden' });
    const { code } = await sim.exited;
    assert.equal(code, 0);
    assert.equal((sim.output.match(/^shell: settings written$/gm) ?? []).length, 1, 'one teardown');
    assert.match(sim.file('VarentideM.ini'), /\[Socket\]\nPort=8000\nEnabled=0\n/);
    assert.equal(readFileSync(`${sim.folder}/sram.dat`).length, 2097152, 'the memory written back');
  });
});

test('with no page the firmware\'s restart request is logged and ends the program', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    sim.trigger('memory-compacted');
    const { code } = await sim.exited;
    assert.equal(code, 0);
    assert.match(sim.output, /Please restart simulation!/);
    assert.equal((sim.output.match(/^shell: settings written$/gm) ?? []).length, 1, 'one teardown');
  });
});

test('File / Close ends the program and writes the settings', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    await page.locator('#chk_SD').check();
    await page.waitForFunction(() => document.getElementById('chk_SD').checked);
    await page.click('#mnu_File');
    await page.click('#act_Close');
    const { code } = await sim.exited;
    assert.equal(code, 0);
    const registry = sim.file('VarentideM-registry.ini');
    assert.match(registry, /\[Media\]\nSDCard=1\nUSBStick=0\n/);
    assert.match(registry, /\[dlg_Main\\Form\]\nState=0\n/);
    assert.doesNotMatch(registry, /\[Options\]/, 'the options are written only when they change');
    assert.match(registry, /\[dlg_Options\\Form\]\nState=0\n/);
  });
});

test('the port spin edit follows its rule and is editable only while the socket is off', async () => {
  await withSimulator({ ini: '[Socket]\nPort=500\n' }, async (sim) => {
    const page = await openPanel(browser, sim);
    const port = page.locator('#spe_Port');
    assert.equal(await port.inputValue(), '1000', 'a stored 500 reads as 1000');
    await port.fill('');
    await port.pressSequentially('65535');
    assert.equal(await port.inputValue(), '6553', 'cut to 4 characters');
    // The cue shows for 400 ms, which a busy machine may take to look: the
    // spin edits that show it are noted as it comes.
    await page.evaluate(() => {
      window.cued = [];
      new MutationObserver((changes) => {
        for (const { target } of changes) {
          if (target.matches('.spin.refused') && !window.cued.includes(target)) window.cued.push(target);
        }
      }).observe(document.body, { attributes: true, attributeFilter: ['class'], subtree: true });
    });
    await port.pressSequentially('a');
    assert.ok(await page.evaluate(() =>
      window.cued.length === 1 && window.cued[0].contains(document.getElementById('spe_Port'))),
    'a letter is refused with a cue');
    assert.equal(await port.inputValue(), '6553');
    await port.blur();
    await port.focus();
    await port.fill('');
    await port.blur();
    assert.equal(await port.inputValue(), '6553', 'an empty field gets back its value on entry');
    await port.fill('500');
    await port.blur();
    assert.equal(await port.inputValue(), '1000');
    await page.locator('#chk_Socket').check();
    await page.waitForFunction(() => document.getElementById('spe_Port').disabled);
    await page.locator('#chk_Socket').uncheck();
    await page.waitForFunction(() => !document.getElementById('spe_Port').disabled);
    await sim.stop();
    assert.match(sim.file('VarentideM.ini'), /Port=1000\nEnabled=0/);
  });
});

test('"debug" shows the test functions and the white screen-saver lamp, dark as grey', async () => {
  await withSimulator({ args: ['DeBuG'] }, async (sim) => {
    const page = await openPanel(browser, sim);
    await page.click('#mnu_File');
    assert.ok(await page.isVisible('#act_Test'));
    assert.equal(await page.textContent('#lbl_ScreenSaver'), 'Screen saver:');
    assert.equal(await page.getAttribute('#led_ScreenSaver', 'data-picture'), 'LED2_GRAU_DUNKEL');
  });
});

function rawRequest(port, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: '/', headers, setHost: false }, (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

test('foreign hosts and origins are refused; bad page messages are dropped and the page stays', async () => {
  await withSimulator({}, async (sim) => {
    assert.equal(await rawRequest(sim.port, { Host: `127.0.0.1:${sim.port}` }), 200);
    assert.equal(await rawRequest(sim.port, { Host: `localhost:${sim.port}` }), 200);
    assert.equal(await rawRequest(sim.port, { Host: `evil.example:${sim.port}` }), 403);
    assert.equal(await rawRequest(sim.port, { Host: `127.0.0.1:${sim.port}`, Origin: 'http://evil.example' }), 403);
    const upgrade = { Host: `127.0.0.1:${sim.port}`, Connection: 'Upgrade', Upgrade: 'websocket',
      'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' };
    assert.equal(await rawRequest(sim.port, { ...upgrade, Origin: 'http://evil.example' }), 403);
    assert.equal(await rawRequest(sim.port, upgrade), 403, 'an upgrade without an origin');

    const page = await openPanel(browser, sim);
    const before = sim.output.length;
    await page.evaluate(async () => {
      const ws = new WebSocket(`ws://${location.host}/panel`);
      await new Promise((r) => ws.addEventListener('open', r));
      for (const text of ['{not json', '[]', '{"t":"change","c":"tb_Analog99","v":5}',
        '{"t":"change","c":"tb_Analog1","v":"abc"}', '{"t":"change","c":"tb_Analog1","v":[1]}',
        '{"t":"change","c":"tb_Analog1","v":true}',
        '{"t":"change","c":"chk_Digital2","v":1}',
        '{"t":"frobnicate"}', 'x'.repeat(1500000), '{"t":"change","c":"tb_Analog1","v":0}']) ws.send(text);
    });
    await page.waitForFunction(() => document.getElementById('lbl_Analog1').textContent === '100.0%');
    for (const why of ['not a JSON object', 'no such control', 'neither an integer nor a boolean', 'not a number',
      'not a check state',
      'unknown message type', 'over 1402200 bytes']) await sim.waitForOutput(why, 20000);
    assert.ok(sim.output.length > before);
  });
});

test('ticking "Simulation inputs" disables the 20 sliders and moves their labels; unticking enables them', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    const disabled = () => page.evaluate(() =>
      Array.from({ length: 20 }, (_, i) => document.getElementById(`tb_Analog${i}`).disabled));
    assert.deepEqual(await disabled(), Array(20).fill(false));
    await page.locator('#chk_Simulate').check();
    await page.waitForFunction(() => document.getElementById('tb_Analog19').disabled);
    assert.deepEqual(await disabled(), Array(20).fill(true));
    // Analog 1 moves 0.2 % per 100 ms, Analog 2 0.3 %.
    await page.waitForFunction(() => document.getElementById('lbl_Analog0').textContent !== '0.0%');
    await page.waitForFunction(() => document.getElementById('lbl_Analog1').textContent !== '0.0%');
    await page.locator('#chk_Simulate').uncheck();
    await page.waitForFunction(() => !document.getElementById('tb_Analog0').disabled);
    assert.deepEqual(await disabled(), Array(20).fill(false));
    const shown = await page.textContent('#lbl_Analog0');
    await page.waitForTimeout(300);
    assert.equal(await page.textContent('#lbl_Analog0'), shown, 'the sliders stand still once it is off');
  });
});

async function focusedId(page) {
  return page.evaluate(() => document.activeElement?.id ?? '');
}

async function optionsShown(page) {
  await page.waitForSelector('#modal:not([hidden]) .modal-lists:not([hidden])');
}

test('the options dialog opens from the name bars and the menu with their focus and shows its lists', async () => {
  await withSimulator({}, async (sim) => {
    const page = await openPanel(browser, sim);
    for (const [opener, focus] of [['#pnl_Slot3Name', 'cb_Slot3'], ['#pnl_PowerSupplyName', 'btn_OK']]) {
      await page.dblclick(opener);
      await optionsShown(page);
      assert.equal(await focusedId(page), focus, opener);
      await page.click('#btn_Cancel');
      await page.waitForSelector('#modal', { state: 'hidden' });
      assert.equal(await focusedId(page), 'device-screen', 'afterwards the device screen has the focus');
    }
    await page.click('#mnu_File');
    await page.click('#act_Options');
    await optionsShown(page);
    assert.equal(await focusedId(page), 'btn_Cancel');
    assert.equal(await page.textContent('.modal-title'), 'Options');
    const lists = await page.evaluate(() => [...document.querySelectorAll('.modal-lists .modal-list')].map((row) => {
      const select = row.querySelector('select');
      return [row.querySelector('span').textContent, select.id, select.disabled, select.selectedIndex,
        [...select.options].map((o) => o.textContent)];
    }));
    const slot = ['None', 'Analog card (4 analog inputs)'];
    assert.deepEqual(lists, [
      ['Slot 1:', 'cb_Slot1', false, 1, slot], ['Slot 2:', 'cb_Slot2', false, 1, slot],
      ['Slot 3:', 'cb_Slot3', false, 1, slot], ['Slot 4:', 'cb_Slot4', false, 1, slot],
      ['Slot 5:', 'cb_Slot5', false, 2, [...slot, 'Digital card (8 digital inputs, 12 relay, 2 analog outputs)']],
      ['Power Supply:', 'cb_PowerSupply', true, 1, ['1 Digital input, 6 Relay', '6 Digital input, 6 Relay', '']],
      ['Anybus:', 'cb_Anybus', false, 1, ['none', 'Profibus DP', 'Modbus RTU', 'Modbus ETH']],
      ['Communication card:', 'cb_Comm', false, 1, ['no', 'yes']],
      ['Application/Option:', 'cb_Application', false, 0, ['Standard software', 'Math', 'Tele alarm + Math',
        'Batch + Math', 'Tele alarm + Batch + Math', 'Waste water + Math', 'Waste water + Tele alarm Math']],
    ]);
    // While it is shown it covers the panel, and a second request is ignored.
    assert.equal(await page.evaluate(() => {
      const box = document.getElementById('pnl_Slot2Name').getBoundingClientRect();
      return document.elementFromPoint(box.x + 5, box.y + 5)?.id;
    }), 'modal');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#modal', { state: 'hidden' });
  });
});

test('changing slot 5 to None in one page hides its card in every page, stores the options and resets once', async () => {
  await withSimulator({}, async (sim) => {
    await firmwareRunning(sim);
    const page = await openPanel(browser, sim);
    const other = await openPanel(browser, sim);
    await page.dblclick('#pnl_Slot5Name');
    await optionsShown(page);
    await optionsShown(other);
    assert.equal(await focusedId(page), 'cb_Slot5');
    await page.selectOption('#cb_Slot5', '0');
    await page.click('#btn_OK');
    for (const p of [page, other]) {
      await p.waitForFunction(() => document.getElementById('pnl_DigitalCard1').hidden);
      await p.waitForFunction(() =>
        getComputedStyle(document.getElementById('pnl_Slot5Name')).backgroundColor === 'rgb(192, 192, 192)');
      await p.waitForSelector('#modal', { state: 'hidden' });
    }
    assert.equal(await focusedId(page), 'device-screen');
    await sim.waitForOutput('shell: the hardware options changed; the firmware restarts', 20000);
    // OK without a change writes and sends nothing more.
    await page.click('#mnu_File');
    await page.click('#act_Options');
    await optionsShown(page);
    await page.click('#btn_OK');
    await page.waitForSelector('#modal', { state: 'hidden' });
    await sim.stop();
    assert.equal((sim.output.match(/the firmware restarts/g) ?? []).length, 1, 'one reset');
    assert.match(sim.file('VarentideM-registry.ini'),
      /\[Options\]\nSlot0=1\nSlot1=1\nSlot2=1\nSlot3=1\nSlot4=0\nPowerSupply=1\nAnybus=1\nComm=1\nApplication=0\n/);
  });
});

test('a stored Anybus 4 shows no selection, goes as "no selection" and is kept', async () => {
  await withSimulator({ registry: '[Options]\nAnybus=4\n' }, async (sim) => {
    const sent = [];
    const page = await openPanel(browser, sim, (p) => p.on('websocket', (ws) =>
      ws.on('framesent', ({ payload }) => { if (typeof payload === 'string') sent.push(payload); })));
    await page.dblclick('#pnl_Slot1Name');
    await optionsShown(page);
    assert.equal(await page.evaluate(() => document.getElementById('cb_Anybus').selectedIndex), -1);
    await page.selectOption('#cb_Slot1', '0');
    await page.click('#btn_OK');
    await page.waitForFunction(() => document.getElementById('pnl_AnalogCard0').hidden);
    const answer = sent.map((text) => JSON.parse(text)).find((m) => m.t === 'answer');
    assert.equal(answer.values.cb_Anybus, null);
    assert.equal(answer.values.cb_Slot1, 0);
    assert.ok(!('cb_PowerSupply' in answer.values), 'nothing for the disabled list');
    await sim.stop();
    const registry = sim.file('VarentideM-registry.ini');
    assert.match(registry, /^Slot0=0$/m);
    assert.match(registry, /^Anybus=4$/m);
  });
});
