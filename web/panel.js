// The front panel page: draws the program's forms from the state it is sent
// and sends the user's actions back. The program owns every value; the page
// shows what it is told and asks for changes.
import { SpinRule } from './spinedit.js';
import { DeviceScreen } from './devicescreen.js';
import { PageLayout } from './layout.js';
import { makeCommandList, applyCommandList, makePopup, makePopupItem } from './cmdlist.js';

const panelRoot = document.getElementById('front-panel');
const statusLine = document.getElementById('status');
const deviceScreen = document.getElementById('device-screen');

const controls = new Map();  // name -> { kind, parent, props, root, main, children }
let socket = null;

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

const deviceScreenView = new DeviceScreen(deviceScreen, document.getElementById('device-canvas'), send);
window.deviceScreen = deviceScreenView;  // for tests and measurements
document.getElementById('device-close').addEventListener('click', () => deviceScreenView.close());
const pageLayout = new PageLayout(document.getElementById('device-window'), deviceScreen,
  document.getElementById('device-canvas'));

// A value the user just set is shown at once. Updates still on their way
// from before it would set it back for a moment, so they are held until the
// program confirms the new value, or for at most a second (a refused change
// then shows the program's value again).
const PENDING_MS = 1000;
function sendChange(name, prop, value) {
  const entry = controls.get(name);
  if (entry) {
    clearTimeout(entry.pending?.timer);
    entry.pending = {
      prop, value, timer: setTimeout(() => {
        entry.pending = undefined;
        apply(entry, { [prop]: entry.props[prop] });
      }, PENDING_MS),
    };
  }
  send({ t: 'change', c: name, v: value });
}

// ---- Building controls by kind ------------------------------------------------

function makeControl(name, kind) {
  let root, main;
  switch (kind) {
    case 'form': {
      // The main form fills the panel; another form is a window over it
      // (its "window" property), closed by its Cancel button.
      root = main = el('div', 'form');
      const title = el('div', 'window-title');
      const close = el('button', 'window-close');
      close.type = 'button';
      close.textContent = '\u2715';
      close.title = 'Close';
      close.addEventListener('click', () => send({ t: 'click', c: 'btn_Cancel' }));
      title.append(el('span', 'caption'), close);
      title.hidden = true;
      root.append(title);
      root.titleBar = title;
      break;
    }
    case 'tabs':
      root = main = el('div', 'c tabs');
      root.header = el('div', 'tab-header');
      root.header.setAttribute('role', 'tablist');
      root.append(root.header);
      break;
    case 'tab': {
      root = main = el('div', 'c tab-sheet');
      const button = el('button', 'tab');
      button.type = 'button';
      button.setAttribute('role', 'tab');
      button.dataset.tab = name;
      button.addEventListener('click', () => {
        const entry = controls.get(name);
        send({ t: 'change', c: entry.parent, v: entry.props.index });
      });
      root.tabButton = button;
      break;
    }
    case 'edit':
      root = main = el('input', 'c edit');
      main.type = 'text';
      main.autocomplete = 'off';
      // Every keystroke: the program holds the text (a masked one only it).
      main.addEventListener('input', () => send({ t: 'change', c: name, v: main.value }));
      // An edit that runs its text on Enter (the console's command).
      main.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && controls.get(name)?.props.enterClick) {
          event.preventDefault();
          send({ t: 'click', c: name });
        }
      });
      break;
    case 'radio':
      // A radio group: its caption and one button per item; the value is the item's index.
      root = main = el('div', 'c group radio');
      root.setAttribute('role', 'radiogroup');
      root.append(el('span', 'caption'), el('div', 'radio-items'));
      break;
    case 'date':
    case 'time':
      // The program takes "YYYY-MM-DD" and "HH:MM:SS".
      root = main = el('input', 'c edit');
      main.type = kind;
      if (kind === 'time') main.step = 1;
      main.addEventListener('change', () => {
        const value = kind === 'time' && /^\d\d:\d\d$/.test(main.value) ? `${main.value}:00` : main.value;
        sendChange(name, 'value', value);
      });
      break;
    case 'cmdlist':
      root = main = makeCommandList(name, pageContext);
      break;
    case 'popup':
      root = main = makePopup(pageContext);
      break;
    case 'popupitem':
      root = main = makePopupItem(name, pageContext);
      break;
    case 'list':
      root = main = el('select', 'c list');
      main.size = 6;
      main.addEventListener('change', () => sendChange(name, 'selected', main.selectedIndex));
      break;
    case 'toolbar':
      root = main = el('div', 'c toolbar');
      break;
    case 'panel': {
      root = main = el('div', 'c panel');
      root.append(el('span', 'caption'));
      // Name bars open the options dialog on a double click.
      root.addEventListener('dblclick', (event) => {
        if (event.target.closest('[data-control]') !== root || !controls.get(name)?.props.dblclick) return;
        send({ t: 'click', c: name });
      });
      break;
    }
    case 'group':
      root = main = el('div', 'c group');
      root.append(el('span', 'caption'));
      break;
    case 'label':
      root = main = el('span', 'c label');
      break;
    case 'button':
    case 'toolbutton':
      root = main = el('button', 'c button');
      root.type = 'button';
      root.addEventListener('click', () => {
        const props = controls.get(name)?.props ?? {};
        if (props.upload) {
          chooseUpload(name, props.maxUpload ?? 0);
          return;
        }
        send({ t: 'click', c: props.action ?? name });
        deviceScreen.focus();  // the device window comes to the front
      });
      break;
    case 'check': {
      root = el('label', 'c check');
      main = el('input');
      main.type = 'checkbox';
      root.append(main, el('span', 'caption'));
      main.addEventListener('change', () => sendChange(name, 'checked', main.checked));
      break;
    }
    case 'slider': {
      // The track with its selection band and tick marks lies under a range
      // input that draws only its thumb: no fill from either end.
      root = el('div', 'c slider');
      const scale = el('div', 'scale');
      scale.append(el('div', 'track'), el('div', 'band'));
      main = el('input');
      main.type = 'range';
      root.append(scale, main);
      root.scale = scale;
      main.addEventListener('input', () => sendChange(name, 'position', Number(main.value)));
      break;
    }
    case 'led':
      root = main = el('div', 'c led');
      break;
    case 'memo':
      root = main = el('textarea', 'c memo');
      main.readOnly = true;
      break;
    case 'spin':
      ({ root, main } = makeSpin(name));
      break;
    case 'menu': {
      root = el('div', 'c menu');
      const button = el('button', 'menu-button');
      button.type = 'button';
      button.setAttribute('aria-expanded', 'false');
      const list = el('div', 'menu-list');
      list.hidden = true;
      button.addEventListener('click', () => setMenuOpen(root, list.hidden));
      root.append(button, list);
      main = button;
      root.list = list;
      break;
    }
    case 'menuitem': {
      root = main = el('button');
      root.type = 'button';
      root.addEventListener('click', () => {
        setMenuOpen(controls.get(controls.get(name).parent)?.root, false);
        send({ t: 'click', c: name });
        // These actions end with the device window in front.
        if (['act_Snapshot', 'act_Test', 'act_TestData'].includes(name)) deviceScreen.focus();
      });
      break;
    }
    case 'separator':
      root = main = el('hr');
      break;
    default:
      root = main = null;  // the device screen and unknown kinds have no element here
  }
  if (root && root !== main && main) main.id = name;
  if (root) {
    if (!main || root === main) root.id = name;
    root.dataset.control = name;
  }
  return { root, main };
}

function setMenuOpen(menuRoot, open) {
  if (!menuRoot?.list) return;
  menuRoot.list.hidden = !open;
  menuRoot.querySelector('.menu-button').setAttribute('aria-expanded', String(open));
}
document.addEventListener('click', (event) => {
  for (const menu of document.querySelectorAll('.menu')) if (!menu.contains(event.target)) setMenuOpen(menu, false);
});

function makeSpin(name) {
  const root = el('div', 'c spin');
  const input = el('input');
  input.type = 'text';
  input.inputMode = 'numeric';
  const arrows = el('div', 'arrows');
  const up = el('button');
  const down = el('button');
  up.type = down.type = 'button';
  up.textContent = '\u25B2';
  down.textContent = '\u25BC';
  up.tabIndex = down.tabIndex = -1;
  arrows.append(up, down);
  root.append(input, arrows);
  const rule = () => new SpinRule(controls.get(name).props);
  const commit = (text) => {
    input.value = text;
    sendChange(name, 'value', rule().valueOf(text));
  };
  const cue = () => {
    root.classList.add('refused');
    setTimeout(() => root.classList.remove('refused'), 400);
  };
  input.addEventListener('focus', () => {
    rule();
    input.dataset.saved = String(rule().valueOf(input.value));
    input.select();
  });
  input.addEventListener('beforeinput', (event) => {
    if (event.inputType.startsWith('insert') && event.data) {
      const r = rule();
      for (const ch of event.data) {
        if (!r.isValidChar(ch)) {
          event.preventDefault();
          cue();
          return;
        }
      }
    }
  });
  input.addEventListener('blur', () => {
    const r = rule();
    r.saved = Number(input.dataset.saved ?? r.min);
    commit(r.exit(input.value));
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      commit(rule().step(input.value, event.key === 'ArrowUp'));
    } else if (event.key === 'Enter') {
      input.blur();
    }
  });
  // Held arrows repeat: first after 400 ms, then every 100 ms.
  for (const [button, isUp] of [[up, true], [down, false]]) {
    let timer = null;
    const stop = () => { clearTimeout(timer); timer = null; };
    button.addEventListener('pointerdown', (event) => {
      if (input.disabled) return;
      event.preventDefault();
      commit(rule().step(input.value, isUp));
      const repeat = (delay) => {
        timer = setTimeout(() => { commit(rule().step(input.value, isUp)); repeat(100); }, delay);
      };
      repeat(400);
    });
    for (const type of ['pointerup', 'pointerleave', 'pointercancel']) button.addEventListener(type, stop);
  }
  return { root, main: input };
}

function el(tag, className) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  return node;
}

// ---- Applying properties ---------------------------------------------------------

function apply(entry, changed) {
  const { kind, root, main, props } = entry;
  if (!root) return;
  const has = (key) => key in changed;
  if (has('visible')) root.hidden = !props.visible;
  if (has('enabled') && main && 'disabled' in main) main.disabled = !props.enabled;
  if (['left', 'top', 'width', 'height'].some(has) && !['menuitem', 'separator', 'popupitem'].includes(kind)) {
    if (kind !== 'form') {
      root.style.left = `${props.left ?? 0}px`;
      root.style.top = `${props.top ?? 0}px`;
    }
    if (props.width) root.style.width = `${props.width}px`;
    if (props.height) root.style.height = `${props.height}px`;
  }
  if (has('hint')) root.title = props.hint;
  switch (kind) {
    case 'panel':
    case 'group':
      if (has('caption')) root.querySelector('.caption').textContent = props.caption;
      if (has('color')) root.style.background = props.color;
      if (has('bold')) root.classList.toggle('bold', props.bold);
      break;
    case 'form':
      if (has('window')) {
        root.classList.toggle('window', !!props.window);
        root.titleBar.hidden = !props.window;
        if (props.window) pageLayout.addWindow(root, root.titleBar);
      }
      if (has('visible') && props.window && props.visible) pageLayout.shown(root);
      if (has('caption') && props.window) root.titleBar.querySelector('.caption').textContent = props.caption;
      else if (has('caption')) document.title = props.caption;
      break;
    case 'tab':
      if (has('caption')) root.tabButton.textContent = props.caption;
      if (has('visible')) {
        root.tabButton.classList.toggle('active', !!props.visible);
        root.tabButton.setAttribute('aria-selected', String(!!props.visible));
      }
      break;
    case 'edit':
      if (has('maxLength')) main.maxLength = props.maxLength;
      if (has('masked')) main.type = props.masked ? 'password' : 'text';
      if (has('text') && document.activeElement !== main) main.value = props.text;
      // Of a masked field the page learns only whether it is empty.
      if (has('empty') && props.empty && main.value !== '' && document.activeElement !== main) main.value = '';
      break;
    case 'list':
      if (has('items')) {
        main.replaceChildren(...(props.items ? props.items.split('\n') : []).map((item) => {
          const option = el('option');
          option.textContent = item;
          return option;
        }));
      }
      if (has('items') || has('selected')) main.selectedIndex = props.selected ?? -1;
      break;
    case 'label':
      if (has('caption')) root.textContent = props.caption;
      if (has('pre')) root.classList.toggle('pre', props.pre);
      if (has('wrap')) root.classList.toggle('wrap', props.wrap);
      if (has('highlight')) root.classList.toggle('highlight', props.highlight);
      break;
    case 'cmdlist':
      applyCommandList(entry, changed);
      break;
    case 'radio':
      if (has('caption')) root.querySelector('.caption').textContent = props.caption;
      if (has('items')) {
        root.querySelector('.radio-items').replaceChildren(...(props.items ?? '').split('\n').map((item, index) => {
          const label = el('label', 'radio-item');
          const input = el('input');
          input.type = 'radio';
          input.name = entry.name;
          input.value = String(index);
          input.addEventListener('change', () => sendChange(entry.name, 'index', index));
          const caption = el('span');
          caption.textContent = item;
          label.append(input, caption);
          return label;
        }));
      }
      if (has('items') || has('index')) {
        root.querySelectorAll('input').forEach((input, index) => { input.checked = index === props.index; });
      }
      if (has('enabled')) root.querySelectorAll('input').forEach((input) => { input.disabled = !props.enabled; });
      break;
    case 'date':
    case 'time':
      if (has('value') && document.activeElement !== main) main.value = props.value;
      break;
    case 'popupitem':
      if (has('caption')) root.querySelector('.caption').textContent = props.caption;
      if (has('shortcut')) root.querySelector('.shortcut').textContent = props.shortcut;
      break;
    case 'button':
    case 'toolbutton':
    case 'menuitem':
      if (has('caption')) root.textContent = props.caption;
      break;
    case 'menu':
      if (has('caption')) main.textContent = props.caption;
      break;
    case 'check':
      if (has('caption')) root.querySelector('.caption').textContent = props.caption;
      if (has('checked')) main.checked = props.checked;
      break;
    case 'slider':
      if (has('min')) main.min = props.min;
      if (has('max')) main.max = props.max;
      if (['min', 'max', 'selStart', 'selEnd', 'frequency'].some(has)) drawScale(root.scale, props);
      if (has('position') && document.activeElement !== main) main.value = props.position;
      if (has('position') && document.activeElement === main && Number(main.value) !== props.position) main.value = props.position;
      break;
    case 'led':
      // The program's lamp rule chose the picture.
      if (has('picture')) {
        root.className = `c led ${props.picture}`;
        root.dataset.picture = props.picture;
      }
      break;
    case 'memo':
      if (has('text')) main.value = props.text;
      if (has('mono')) root.classList.toggle('mono', !!props.mono);
      break;
    case 'spin':
      if (has('maxLength')) main.maxLength = props.maxLength;
      if (has('value') && document.activeElement !== main) main.value = String(props.value);
      if (has('enabled')) root.querySelectorAll('button').forEach((b) => { b.disabled = !props.enabled; });
      break;
    default:
  }
}

// A value's place along the slider: the thumb's centre travels from half a
// thumb below the top (min) to half a thumb above the bottom (max).
function sliderTop(props, value) {
  const min = props.min ?? 0;
  const span = (props.max ?? 0) - min;
  const fraction = span > 0 ? Math.min(Math.max((value - min) / span, 0), 1) : 0;
  return `calc(var(--thumb) / 2 + (100% - var(--thumb)) * ${fraction})`;
}

// The selection band (selStart to selEnd) and a tick every `frequency`
// positions from min to max.
function drawScale(scale, props) {
  const band = scale.querySelector('.band');
  const start = Math.min(props.selStart ?? 0, props.selEnd ?? 0);
  const end = Math.max(props.selStart ?? 0, props.selEnd ?? 0);
  band.hidden = start === end;
  band.style.top = sliderTop(props, start);
  band.style.height = `calc(${sliderTop(props, end)} - ${sliderTop(props, start)})`;
  for (const tick of scale.querySelectorAll('.tick')) tick.remove();
  const min = props.min ?? 0;
  const max = props.max ?? 0;
  const every = props.frequency ?? 0;
  if (every <= 0 || max <= min) return;
  for (let value = min; value <= max; value += every) {
    const tick = el('div', 'tick');
    tick.style.top = sliderTop(props, value);
    tick.dataset.position = String(value);
    scale.append(tick);
  }
}

function containerOf(parentName) {
  const parent = controls.get(parentName);
  if (!parent) return panelRoot;
  if (parent.kind === 'menu') return parent.root.list;
  return parent.root ?? panelRoot;
}

function upsert({ c: name, k: kind, parent, p }) {
  let entry = controls.get(name);
  if (!entry) {
    const { root, main } = makeControl(name, kind);
    entry = { name, kind, parent: parent ?? '', props: {}, root, main };
    controls.set(name, entry);
    if (root) containerOf(entry.parent).append(root);
    if (kind === 'tab') controls.get(entry.parent)?.root?.header?.append(root.tabButton);
    // Inside a window the names are no element ids: the page's own dialog
    // has buttons of the same names.
    if (root && entry.parent && inWindow(entry.parent)) {
      root.removeAttribute('id');
      if (main) main.removeAttribute('id');
    }
  }
  Object.assign(entry.props, p);
  const shown = { ...(p ?? {}) };
  const pending = entry.pending;
  if (pending && pending.prop in shown) {
    if (shown[pending.prop] === pending.value) {
      clearTimeout(pending.timer);
      entry.pending = undefined;
    } else {
      delete shown[pending.prop];  // older than the user's change
    }
  }
  apply(entry, shown);
}

function inWindow(name) {
  for (let entry = controls.get(name); entry; entry = controls.get(entry.parent)) {
    if (entry.kind === 'form') return !!entry.props.window;
  }
  return false;
}

function reset() {
  controls.clear();
  panelRoot.replaceChildren();
}

// ---- Modal requests ----------------------------------------------------------------

const modal = document.getElementById('modal');
const pendingModals = [];

function showNextModal() {
  const request = pendingModals[0];
  modal.hidden = !request;
  if (!request) return;
  modal.dataset.id = String(request.id);
  modal.dataset.kind = request.kind;
  modal.querySelector('.modal-title').textContent = request.title ?? '';
  modal.querySelector('.modal-text').textContent = request.text ?? '';
  const choices = modal.querySelector('.modal-choices');
  const isOpen = request.kind === 'open';
  const isOptions = request.kind === 'options';
  const isSnapshot = request.kind === 'snapshot';
  const isDownload = request.kind === 'download';
  const download = modal.querySelector('.modal-file');
  download.hidden = !isDownload;
  if (isDownload) {
    // The program's file (its path on this server), offered under the
    // suggested name: the browser fetches and saves it by itself.
    const link = download.querySelector('.modal-file-link');
    link.href = request.choices?.[0] ?? '#';
    link.download = request.text;
    link.textContent = `Download ${request.text}`;
    modal.querySelector('.modal-text').textContent = '';
  }
  const snapshot = modal.querySelector('.modal-snapshot');
  snapshot.hidden = !isSnapshot;
  if (isSnapshot) {
    modal.querySelector('.modal-text').textContent = `Snapshot saved: ${request.text}`;
    const link = snapshot.querySelector('.modal-download');
    link.href = `/snapshot/${encodeURIComponent(request.text)}`;
    link.download = request.text;
    snapshot.querySelector('.modal-copy-state').textContent = '';
  }
  choices.hidden = !isOpen;
  modal.querySelector('.modal-cancel').hidden = !(isOpen || isOptions);
  const lists = modal.querySelector('.modal-lists');
  lists.hidden = !isOptions;
  lists.replaceChildren(...(isOptions ? request.lists : []).map(makeModalList));
  choices.replaceChildren(...(isOpen ? request.choices : []).map((file) => {
    const option = el('option');
    option.value = option.textContent = file;
    return option;
  }));
  if (isOpen && request.text) choices.value = request.text;
  const focus = isOptions && request.focus ? document.getElementById(request.focus) : null;
  (focus ?? modal.querySelector('.modal-ok')).focus();
}

// One list of a dialog: its label and a drop-down whose item index is the
// value; a value that is no item shows no selection.
function makeModalList(list) {
  const row = el('label', 'modal-list');
  const caption = el('span');
  caption.textContent = list.label;
  const select = el('select');
  select.id = select.name = list.name;
  select.disabled = !list.enabled;
  list.items.forEach((item, index) => {
    const option = el('option');
    option.value = String(index);
    option.textContent = item;
    select.append(option);
  });
  select.selectedIndex = list.selected ?? -1;
  row.append(caption, select);
  return row;
}

// The lists' item indexes; a list without a selection goes as null (its
// stored value stays), a disabled one not at all.
function modalValues() {
  const values = {};
  for (const select of modal.querySelectorAll('.modal-lists select')) {
    if (!select.disabled) values[select.name] = select.selectedIndex < 0 ? null : select.selectedIndex;
  }
  return values;
}

function answer(ok) {
  const request = pendingModals[0];
  if (!request) return;
  const choice = request.kind === 'open' ? modal.querySelector('.modal-choices').value : '';
  if (ok && request.kind === 'open' && !choice) return;
  const message = { t: 'answer', id: request.id, ok, choice };
  if (request.kind === 'options') message.values = modalValues();
  send(message);
  // Answered here; a request still open comes back with the next state.
  removeModal(request.id);
  // After the options dialog the device screen has the focus.
  if (request.kind === 'options' && modal.hidden) deviceScreen.focus();
}
modal.querySelector('.modal-ok').addEventListener('click', () => answer(true));
modal.querySelector('.modal-cancel').addEventListener('click', () => answer(false));
// In a dialog, Enter is OK and Escape is Cancel.
modal.addEventListener('keydown', (event) => {
  if (pendingModals[0]?.kind !== 'options') return;
  if (event.key === 'Escape') {
    event.preventDefault();
    answer(false);
  } else if (event.key === 'Enter' && event.target.tagName !== 'BUTTON') {
    event.preventDefault();
    answer(true);
  }
});

function removeModal(id) {
  const index = pendingModals.findIndex((request) => request.id === id);
  if (index >= 0) pendingModals.splice(index, 1);
  showNextModal();
}

// ---- Uploads and the line prompt -------------------------------------------------

const uploadInput = document.createElement('input');
uploadInput.type = 'file';
uploadInput.hidden = true;
document.body.append(uploadInput);

// A file for a button that takes one: its bytes after the message and a line
// feed in a binary message, or only its size when it is over the limit (the
// program says so). The browser reads the file and sends it beside the page:
// a mebibyte encoded and sent as text would hold the page for a long moment.
function chooseUpload(name, limit) {
  uploadInput.value = '';
  uploadInput.onchange = () => {
    const file = uploadInput.files[0];
    if (!file) return;
    const message = { t: 'upload', c: name, size: file.size };
    if (file.size > limit) send(message);
    else if (socket && socket.readyState === WebSocket.OPEN) socket.send(new Blob([JSON.stringify(message), '\n', file]));
  };
  uploadInput.click();
}

const promptBox = document.getElementById('prompt');
// A modal prompt of the page: the text, or null when cancelled. The control
// it edits is disabled meanwhile.
function promptLine(title, text, value, owner) {
  return new Promise((resolve) => {
    promptBox.querySelector('.modal-title').textContent = title;
    promptBox.querySelector('.prompt-text').textContent = text;
    const input = promptBox.querySelector('input');
    input.value = value;
    input.maxLength = 4095;
    owner?.classList.add('disabled');
    promptBox.hidden = false;
    input.focus();
    input.select();
    const done = (result) => {
      promptBox.hidden = true;
      owner?.classList.remove('disabled');
      promptBox.onkeydown = null;
      promptBox.querySelector('.prompt-ok').onclick = null;
      promptBox.querySelector('.prompt-cancel').onclick = null;
      resolve(result);
    };
    promptBox.querySelector('.prompt-ok').onclick = () => done(input.value);
    promptBox.querySelector('.prompt-cancel').onclick = () => done(null);
    promptBox.onkeydown = (event) => {
      if (event.key === 'Enter') done(input.value);
      else if (event.key === 'Escape') done(null);
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
  });
}

const pageContext = { send, controls, el, prompt: promptLine };

// ---- Connection ------------------------------------------------------------------------

function setStatus(text, kind) {
  statusLine.textContent = text;
  statusLine.className = `status ${kind}`;
}

// The program's text messages wait in an inbox that each frame works off for
// a few milliseconds, so that the page draws between them however many come
// at once (a long list arrives in many); a hidden page, which draws nothing,
// takes them all at once.
const INBOX_MS = 6;
const inbox = [];
let inboxPending = false;

function workInboxLater() {
  if (inboxPending || inbox.length === 0) return;
  inboxPending = true;
  const work = () => {
    inboxPending = false;
    const start = performance.now();
    while (inbox.length > 0 && (document.hidden || performance.now() - start < INBOX_MS)) {
      handleMessage(JSON.parse(inbox.shift()));
    }
    workInboxLater();
  };
  if (document.hidden) setTimeout(work, 0);
  else requestAnimationFrame(work);
}
document.addEventListener('visibilitychange', () => {
  inboxPending = false;
  workInboxLater();
});

function handleMessage(message) {
  switch (message.t) {
    case 'state':
      reset();
      message.controls.forEach(upsert);
      pendingModals.splice(0, pendingModals.length, ...message.modals);
      showNextModal();
      pageLayout.update();
      // A large state ("more") is complete with the first update that is not cut.
      document.body.dataset.ready = String(!message.more);
      break;
    case 'set':
      message.list.forEach(upsert);
      if (!message.more) document.body.dataset.ready = 'true';
      break;
    case 'modal':
      // A request made while this page connected comes in its state and again on its own.
      if (pendingModals.some((request) => request.id === message.id)) break;
      pendingModals.push(message);
      showNextModal();
      break;
    case 'modal-end':
      removeModal(message.id);
      break;
    default:
  }
}

function connect() {
  socket = new WebSocket(`ws://${location.host}/panel`);
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => setStatus(`Connected to the simulator at ${location.host}`, 'ok'));
  socket.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') {
      deviceScreenView.onFrame(event.data);
      return;
    }
    inbox.push(event.data);
    workInboxLater();
  });
  socket.addEventListener('close', () => {
    inbox.length = 0;
    document.body.dataset.ready = 'false';
    setStatus('The simulator is not reachable; trying again…', 'lost');
    setTimeout(connect, 1000);
  });
}

connect();

// Copies the offered snapshot to the clipboard (as PNG: what browsers take).
modal.querySelector('.modal-copy').addEventListener('click', async () => {
  const state = modal.querySelector('.modal-copy-state');
  try {
    const response = await fetch(modal.querySelector('.modal-download').href);
    if (!response.ok) throw new Error(`${response.status}`);
    const bitmap = await createImageBitmap(await response.blob());
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d').drawImage(bitmap, 0, 0);
    const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    state.textContent = 'Copied';
  } catch (error) {
    state.textContent = `Not copied (${error.message})`;
  }
});
