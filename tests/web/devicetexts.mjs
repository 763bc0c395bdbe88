// The texts the device screen shows, as the test probe lists them (the
// visible toolkit things with a text, front window first), and the panel's
// keys that walk the firmware's screens, menus and dialogs.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

// One entry a line: { depth, mark ('>' focus, '*' selected menu line, '-'), text }.
export async function screenTexts(sim) {
  const from = sim.output.length;
  writeFileSync(join(sim.folder, 'describe-screen'), '');
  const end = 'test probe: end of screen texts\n';
  // (the probe looks for its trigger every 100 ms and describes the screen
  // under the GUI lock: a loaded machine may take seconds)
  const deadline = Date.now() + 20000;
  while (!sim.output.includes(end, from)) {
    assert.ok(Date.now() < deadline, 'the screen texts were not written');
    await new Promise((r) => setTimeout(r, 10));
  }
  const block = sim.output.slice(sim.output.indexOf('test probe: screen texts\n', from), sim.output.indexOf(end, from));
  const lines = block.split('\n');
  const texts = lines.slice(1).filter((l) => l.startsWith('  ')).map((line) => {
    // (a box's text may hold carriage returns)
    const m = /^ {2}(\d+) ([>*-]) ([^\n]*)$/.exec(line);
    return { depth: Number(m[1]), mark: m[2], text: m[3] };
  });
  // The key presses the device's GUI took or lost, read with the texts.
  const counts = /^test probe: key presses (\d+) queued (\d+)( begun)?( unfocused)?$/m.exec(block);
  texts.presses = {
    noted: Number(counts[1]),
    settled: Number(counts[1]) === Number(counts[2]) && !counts[3],
    focused: !counts[4],
    last: lines.map((l) => /^test probe: key press (\d+) (\d+) (?:<(.*)>|-)$/.exec(l)).filter((m) => m)
      .map((m) => ({ number: Number(m[1]), key: Number(m[2]), taker: m[3] ?? '' })),
  };
  return texts;
}

// The screen texts once `ready(texts)` holds (read again every 100 ms).
export async function screenWhen(sim, ready, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const texts = await screenTexts(sim);
    if (ready(texts)) return texts;
    if (Date.now() > deadline)
      assert.fail(`the device screen never showed ${what}; it shows:\n${texts.map((t) => `${t.mark} ${t.text}`).join('\n')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Texts compare without their leading and trailing blanks.
const same = (a, b) => a.trim() === b.trim();
export const shows = (text) => (texts) => texts.some((t) => same(t.text, text));
export const showsNot = (text) => (texts) => !shows(text)(texts);
// The selected menu line (its title, without the value).
export const selectedLine = (texts) => texts.find((t) => t.mark === '*')?.text.replace(/ = .*$/, '').trim();

// A menu titled `title` in front, with its lines: a menu's window comes in
// front with its title first and builds its page (its lines, its selection
// and its title path) in one step after, so the selected line in the front
// window tells that the lines are there.
export const menuShows = (title) => (texts) => shows(title)(texts) && selectedAt(texts) >= 0;

// Waits for the menu titled `title` with its lines and gives the texts.
export function waitForMenu(sim, title, timeoutMs) {
  return screenWhen(sim, menuShows(title), `the menu "${title}" with its lines`, timeoutMs);
}

// Waits for text on the screen and gives the texts.
export function waitForText(sim, text, timeoutMs) {
  return screenWhen(sim, shows(text), `"${text}"`, timeoutMs);
}

// The panel's keys, and the keys typed on the device screen.
const panelButtons = { SK1: 'btn_SK1', SK2: 'btn_SK2', SK3: 'btn_SK3', SK4: 'btn_SK4', Enter: 'btn_Enter',
  WheelUp: 'btn_SpinLeft', WheelDown: 'btn_SpinRight' };

export async function press(page, key) {
  if (panelButtons[key]) {
    await page.click(`#${panelButtons[key]}`);
  } else {
    await page.focus('#device-screen');
    await page.keyboard.press(key);
  }
}

// The index of the open menu's selected line among the front window's
// entries, and of the line `title` (-1 where there is none).
const selectedAt = (texts) => frontEntries(texts).findIndex((t) => t.mark === '*');
const lineAt = (texts, title) =>
  frontEntries(texts).findIndex((t) => t.text.replace(/ = .*$/, '').trim() === title.trim());

// One step of the open menu's selection towards the line `title` that the
// front window shows (`keys`: the key for down and for up). A press that
// the menu took is given as long as any screen change may take on a busy
// machine, so a step the menu never takes still fails; one that nothing
// took changes nothing. Gives the screen texts after it, or null where the
// line or the selection is not in view.
async function stepTowards(page, sim, texts, title, keys) {
  const at = selectedAt(texts);
  const target = lineAt(texts, title);
  if (at < 0 || target < 0) return null;
  const taken = await pressTaken(page, sim, target > at ? keys[0] : keys[1], texts);
  if (taken.taker === '') return taken.texts;
  return screenWhen(sim, (t) => selectedAt(t) !== at, `a move from "${selectedLine(texts)}"`);
}

// Moves the selection of the open menu or choice list to the line `title`
// with the navigator and gives the screen texts: a line in view is walked to
// directly; one out of view is looked for downwards, then upwards once the
// selection stops moving.
export async function selectLine(page, sim, title) {
  let key = 'ArrowDown';
  let texts = await screenTexts(sim);
  for (let step = 0; step < 80; step++) {
    if (selectedLine(texts) === title.trim()) return texts;
    const moved = await stepTowards(page, sim, texts, title, ['ArrowDown', 'ArrowUp']);
    if (moved !== null) {
      texts = moved;
      continue;
    }
    // A press that the list took and that moved nothing: its end.
    const before = selectedLine(texts);
    const taken = await pressTaken(page, sim, key, texts);
    texts = taken.texts;
    if (taken.taker === '' || selectedLine(texts) !== before) continue;
    if (key !== 'ArrowDown') break;
    key = 'ArrowUp';
  }
  assert.fail(`no line "${title}"; the screen shows:\n${texts.map((t) => `${t.mark} ${t.text}`).join('\n')}`);
}

// Selects the line `title` of the open menu and opens its page; gives the
// screen texts once the page titled "… / title" shows (a key pressed before
// that would still reach the menu being left).
export async function openLine(page, sim, title) {
  await selectLine(page, sim, title);
  await press(page, 'Enter');
  return screenWhen(sim, (t) => t.some((x) => x.depth === 1 && x.text.trimEnd().endsWith(` / ${title}`)),
    `the page "${title}"`);
}

// The front window's class, as the screen texts name it.
export const frontWindow = (texts) => texts.find((t) => t.depth === 0)?.text.replace(/^<|>$/g, '');
export const inFront = (name) => (texts) => frontWindow(texts) === name;

// The toolkit's key codes of the keys the tests press (a single character
// by its code).
const keyCodes = { Tab: 9, Enter: 13, Escape: 27, ArrowUp: 606, ArrowDown: 607, ArrowLeft: 608, ArrowRight: 609,
  SK1: 650, SK2: 651, SK3: 652, SK4: 653, WheelUp: 65535, WheelDown: 65535 };
const keyCode = (key) => keyCodes[key] ?? (key.length === 1 ? key.charCodeAt(0) : undefined);

// Presses `key` once every press sent before has reached the device, and
// waits, however long the device takes, until its GUI has taken or lost
// this press. Gives the front-level window that took it ('' when nothing
// had the input focus: the key did nothing) and the screen texts, which
// show what its key messages did (the GUI notes a press under the lock it
// holds while it handles it).
export async function pressTaken(page, sim, key, shown = null) {
  const code = keyCode(key);
  assert.ok(code !== undefined, `no key code for "${key}"`);
  // (texts just read serve where they show every press taken)
  const before = shown?.presses.settled ? shown
    : await screenWhen(sim, (t) => t.presses.settled, 'the keys pressed before taken by the device');
  await press(page, key);
  const ours = (t) => t.presses.last.find((p) => p.number > before.presses.noted && p.key === code);
  const texts = await screenWhen(sim, (t) => ours(t) !== undefined, `the device taking the key ${key}`);
  return { taker: ours(texts).taker, texts };
}

// Presses `key` until the screen shows what `ready` looks for: after a
// dialog or message closes, the screen under it takes the keys again only
// once the focus is back (within a second); a message that the firmware
// shows meanwhile is confirmed first. A press that nothing took is pressed
// again at once. A key that opened a window (one the screen did not show
// before the press, other than the message list) was taken: it is given the
// whole wait to show its result, never a second press that would reach the
// window it opened.
export async function pressUntil(page, sim, key, ready, what) {
  for (let attempt = 0; attempt < 4; attempt++) {
    await confirmMessages(page, sim);
    const before = await screenTexts(sim);
    const taken = await pressTaken(page, sim, key, before);
    if (ready(taken.texts)) return taken.texts;
    if (taken.taker === '') continue;
    try {
      return await screenWhen(sim, ready, what, 3000);
    } catch (error) {
      const opened = windowsOf(await screenTexts(sim)).filter((w) => w !== '<CMessages>' && !windowsOf(before).includes(w));
      if (opened.length > 0) return screenWhen(sim, ready, what);
      if (attempt === 3) throw error;
    }
  }
  return screenWhen(sim, ready, what);
}

// The windows the screen shows, front first.
const windowsOf = (texts) => texts.filter((t) => t.depth === 0).map((t) => t.text);

// The message list's texts, as one text.
const messageLines = (texts) => frontEntries(texts).map((t) => t.text).join('\n');

// Confirms the messages the message list shows over the screen: Enter on
// its OK once the list has the focus (it takes it at the next second). An
// Enter that the list took is given the whole wait to confirm (the list
// goes or shows the rest); one that nothing took is pressed again.
export async function confirmMessages(page, sim) {
  for (let i = 0; i < 20; i++) {
    const listReady = (t) => !inFront('CMessages')(t) || t.some((x) => x.mark === '>' && x.text === 'OK');
    const texts = await screenWhen(sim, listReady, 'the focus on the message list');
    if (!inFront('CMessages')(texts)) return;
    const { taker } = await pressTaken(page, sim, 'Enter', texts);
    if (taker === 'CMessages')
      await screenWhen(sim, (t) => !inFront('CMessages')(t) || messageLines(t) !== messageLines(texts),
        'the message confirmed');
  }
  assert.fail('the message list stayed after 20 confirmations');
}

// The entries of the front window (from its class line to the next window's).
export function frontEntries(texts) {
  const next = texts.findIndex((t, i) => i > 0 && t.depth === 0);
  return texts.slice(0, next < 0 ? texts.length : next);
}

// Turns the navigator (the panel's wheel keys) until the open menu's
// selection is on the line `title`, which the front window shows, and gives
// the screen texts.
export async function wheelToLine(page, sim, title) {
  let texts = await screenTexts(sim);
  for (let step = 0; step < 80; step++) {
    if (selectedAt(texts) >= 0 && selectedAt(texts) === lineAt(texts, title)) return texts;
    const moved = await stepTowards(page, sim, texts, title, ['WheelDown', 'WheelUp']);
    if (moved === null) break;
    texts = moved;
  }
  assert.fail(`no line "${title}"; the screen shows:\n${texts.map((t) => `${t.mark} ${t.text}`).join('\n')}`);
}

// Turns the navigator until the front window's key labelled `label` (its
// first entry of that text) has the focus, and presses Enter on it. The
// focus goes round the window's keys; the first step shows which way along
// the screen's listing the wheel moves it, then it turns the shorter way.
export async function pressKeyByWheel(page, sim, label) {
  let texts = await screenTexts(sim);
  let down = null;  // the listing's step for WheelDown, once seen
  for (let step = 0; step < 120; step++) {
    const entries = frontEntries(texts);
    const at = entries.findIndex((t) => t.mark === '>');
    const target = entries.findIndex((t) => t.depth > 0 && t.text === label);
    if (target < 0) break;
    if (at === target) {
      await press(page, 'Enter');
      return;
    }
    const n = entries.length;
    const key = down === null || ((target - at) * down + n) % n <= n / 2 ? 'WheelDown' : 'WheelUp';
    await press(page, key);
    texts = await screenWhen(sim, (t) => frontEntries(t).findIndex((x) => x.mark === '>') !== at,
      `the focus moving from "${entries[at]?.text}"`);
    const now = frontEntries(texts).findIndex((t) => t.mark === '>');
    // (the first step is down; a jump over half the list went round the end)
    if (down === null && at >= 0 && now >= 0) down = Math.sign(now - at) * (Math.abs(now - at) > n / 2 ? -1 : 1);
  }
  assert.fail(`no key "${label}" took the focus; the screen shows:\n`
    + texts.map((t) => `${t.mark} ${t.text}`).join('\n'));
}

// In the open setup: "System" / "Language" set to Deutsch in the choice
// editor; the line then shows its German title.
export async function setupLanguageToGerman(page, sim) {
  await selectLine(page, sim, 'System');
  await press(page, 'Enter');
  await waitForText(sim, 'Language = English');
  await press(page, 'Enter');
  await screenWhen(sim, inFront('CEditChoice'), 'the choice editor');
  await selectLine(page, sim, 'Deutsch');
  await press(page, 'SK4');  // OK
  await waitForText(sim, 'Sprache/Language = Deutsch');
}

// The menu window of class `name` in front with its page: such a window
// comes in front before its menu has built the page, whose lines, selection
// and title path come in one step after, so a selected line in the front
// window tells that they are there.
export const menuInFront = (name) => (texts) => inFront(name)(texts) && selectedAt(texts) >= 0;
