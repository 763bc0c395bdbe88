// The command list of the test-functions console: a list with multiple
// selection, a context menu whose items carry their shortcuts, and the
// prompt that edits a line. The program owns the lines, the focused line
// and the selection; the list sends what a click or a key asks for
// ("focus;ranges", or a menu item's click) and draws what it is sent.
// The program sends the line count ("count") and the lines in parts
// ("items@FIRST": the lines from FIRST on, joined by line feeds), each part
// again only when it changed. A list holds up to a mebibyte of lines, so the
// list draws only the rows in view, each row as high as ROW.

const ROW = 18;  // pixels, as .cmdlist .row in panel.css
const EXTRA_ROWS = 10;  // drawn above and below the view

// "0-3,7" -> Set {0,1,2,3,7}
export function parseRanges(text) {
  const lines = new Set();
  for (const range of (text ?? '').split(',')) {
    if (!range) continue;
    const [first, last] = range.split('-').map(Number);
    for (let i = first; i <= (last ?? first); i++) lines.add(i);
  }
  return lines;
}

// "0-3,7" -> [[0, 3], [7, 7]]: for looking lines up without a set of all.
function rangeList(text) {
  const out = [];
  for (const range of (text ?? '').split(',')) {
    if (!range) continue;
    const [first, last] = range.split('-').map(Number);
    out.push([first, last ?? first]);
  }
  return out.sort((a, b) => a[0] - b[0]);
}

function inRanges(ranges, line) {
  let low = 0;
  let high = ranges.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (line < ranges[middle][0]) high = middle - 1;
    else if (line > ranges[middle][1]) low = middle + 1;
    else return true;
  }
  return false;
}

export function formatRanges(lines) {
  const sorted = [...lines].sort((a, b) => a - b);
  const out = [];
  for (let i = 0; i < sorted.length;) {
    let last = i;
    while (last + 1 < sorted.length && sorted[last + 1] === sorted[last] + 1) last++;
    out.push(last === i ? `${sorted[i]}` : `${sorted[i]}-${sorted[last]}`);
    i = last + 1;
  }
  return out.join(',');
}

// The shortcut text of a key event, as the menu items name them.
export function shortcutOf(event) {
  let key = event.key;
  if (key === 'Delete') key = 'Del';
  else if (key.length === 1) key = key.toUpperCase();
  return (event.ctrlKey ? 'Ctrl+' : '') + key;
}

// ctx: { send, controls (name -> entry), el, prompt(title, text, value) -> Promise<string|null> }
export function makeCommandList(name, ctx) {
  const root = ctx.el('div', 'c cmdlist');
  root.tabIndex = 0;
  root.setAttribute('role', 'listbox');
  root.setAttribute('aria-multiselectable', 'true');
  root.lines = [];
  root.ranges = [];
  root.rows = ctx.el('div', 'cmdlist-rows');
  root.append(root.rows);
  root.addEventListener('scroll', () => drawLater(root));
  // Drawn again when it is shown or resized (hidden, it has no view).
  new ResizeObserver(() => drawLater(root)).observe(root);
  let anchor = -1;
  const entry = () => ctx.controls.get(name);
  // The focus asked for goes on until the program's next word on it.
  const focusNow = () => root.requestedFocus ?? entry().props.focus ?? -1;
  const sendState = (focus, selection) => {
    root.requestedFocus = focus;
    ctx.send({ t: 'change', c: name, v: `${focus};${formatRanges(selection)}` });
  };
  const menuItems = () => [...ctx.controls.values()].filter((e) => e.kind === 'popupitem' && e.parent === entry().props.popup);

  root.addEventListener('mousedown', (event) => {
    const row = event.target.closest('.row');
    if (!row || event.button !== 0) return;
    const index = Number(row.dataset.index);
    if (event.shiftKey && anchor >= 0) {
      const next = new Set();
      for (let i = Math.min(anchor, index); i <= Math.max(anchor, index); i++) next.add(i);
      sendState(index, next);
      return;
    }
    anchor = index;
    if (event.ctrlKey) {
      const selection = parseRanges(entry().props.selection);
      if (selection.has(index)) selection.delete(index); else selection.add(index);
      sendState(index, selection);
    } else {
      sendState(index, new Set([index]));
    }
  });
  root.addEventListener('dblclick', (event) => {
    if (!event.target.closest('.row')) return;
    const item = ctx.controls.get(entry().props.dblclick);
    if (item) activate(item);
  });
  root.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    const popup = ctx.controls.get(entry().props.popup)?.root;
    if (!popup) return;
    const box = root.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
    popup.style.left = `${event.clientX - box.left}px`;
    popup.style.top = `${event.clientY - box.top}px`;
    popup.hidden = false;
    popup.querySelector('button')?.focus();
  });
  // While the list has the focus its keys are the menu's shortcuts, Enter a
  // single step and the arrows move the focus; the browser keeps none of them.
  root.addEventListener('keydown', (event) => {
    const key = shortcutOf(event);
    const item = menuItems().find((e) => e.props.shortcut && e.props.shortcut === key);
    const focus = focusNow();
    const count = root.lines.length;
    if (item) {
      activate(item);
    } else if (event.key === 'Enter') {
      ctx.send({ t: 'click', c: name });
    } else if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && count > 0) {
      const next = Math.min(Math.max(focus + (event.key === 'ArrowDown' ? 1 : -1), 0), count - 1);
      anchor = next;
      sendState(next, new Set([next]));
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });

  async function activate(item) {
    const popup = ctx.controls.get(entry().props.popup)?.root;
    if (popup) popup.hidden = true;
    if (!item.props.prompt) {
      ctx.send({ t: 'click', c: item.name });
      root.focus();
      return;
    }
    const line = root.lines[focusNow()];
    if (line === undefined) return;
    const text = await ctx.prompt(item.props.promptTitle ?? '', item.props.prompt, line, root);
    if (text !== null) ctx.send({ t: 'change', c: item.name, v: text });
    root.focus();
  }
  root.activate = activate;
  return root;
}

// The parts of the list that changed go into its lines. When the count
// grows, the parts that now reach further are taken again from what was sent.
export function applyCommandList(entry, changed) {
  const { root, props } = entry;
  root.props = props;
  const lines = root.lines;
  const parts = new Set(Object.keys(changed).filter((key) => key.startsWith('items@')));
  if ('count' in changed) {
    const before = lines.length;
    const count = props.count ?? 0;
    if (count < before) lines.length = count;
    while (lines.length < count) lines.push('');
    if (count > before) {
      const firsts = Object.keys(props).filter((key) => key.startsWith('items@')).map((key) => Number(key.slice(6)));
      const reaching = Math.max(0, ...firsts.filter((first) => first <= before));
      for (const first of firsts) if (first >= reaching) parts.add(`items@${first}`);
    }
  }
  for (const key of parts) {
    const first = Number(key.slice(6));
    if (first >= lines.length) continue;
    const text = props[key] ?? '';
    for (let at = 0, line = first; line < lines.length; line++) {
      const end = text.indexOf('\n', at);
      lines[line] = end < 0 ? text.slice(at) : text.slice(at, end);
      if (end < 0) break;
      at = end + 1;
    }
  }
  if ('selection' in changed) root.ranges = rangeList(props.selection);
  if (['count', 'focus', 'selection'].some((key) => key in changed) || parts.size > 0) {
    root.requestedFocus = undefined;
    if ('count' in changed || 'focus' in changed) root.showFocus = true;
    drawLater(root);
  }
  if ('running' in changed) root.classList.toggle('running', !!props.running);
}

// Scrolls the least that brings the line into view.
function showLine(root, line) {
  const view = root.clientHeight;
  if (line < 0 || line >= root.lines.length || view === 0) return;
  const top = line * ROW;
  if (top < root.scrollTop) root.scrollTop = top;
  else if (top + ROW > root.scrollTop + view) root.scrollTop = top + ROW - view;
}

// Messages only take the lines in; the rows are drawn once per frame, so a
// burst of messages during a run neither lays the page out nor draws it for
// each one.
function drawLater(root) {
  if (root.drawPending) return;
  root.drawPending = true;
  requestAnimationFrame(() => {
    root.drawPending = false;
    if (root.showFocus) showLine(root, root.props?.focus ?? -1);
    root.showFocus = false;
    draw(root);
  });
}

// The rows in view (and a few beyond), each at its place in a box as high as
// the whole list; rows are reused as the view moves, and each keeps what it
// shows, so only what changed is written.
function draw(root) {
  const { lines, rows } = root;
  const focus = root.props?.focus ?? -1;
  const height = `${lines.length * ROW}px`;
  if (rows.style.height !== height) rows.style.height = height;
  const first = Math.max(0, Math.floor(root.scrollTop / ROW) - EXTRA_ROWS);
  const end = Math.min(lines.length, Math.ceil((root.scrollTop + root.clientHeight) / ROW) + EXTRA_ROWS);
  const wanted = Math.max(0, end - first);
  while (rows.children.length > wanted) rows.lastChild.remove();
  while (rows.children.length < wanted) {
    const row = document.createElement('div');
    row.className = 'row';
    row.setAttribute('role', 'option');
    row.shown = {};
    rows.append(row);
  }
  const set = (row, key, value, write) => {
    if (row.shown[key] === value) return;
    row.shown[key] = value;
    write(value);
  };
  for (let k = 0; k < wanted; k++) {
    const row = rows.children[k];
    const index = first + k;
    const selected = inRanges(root.ranges, index);
    set(row, 'index', index, (value) => {
      row.dataset.index = String(value);
      row.style.top = `${value * ROW}px`;
      row.setAttribute('aria-posinset', String(value + 1));
    });
    set(row, 'text', lines[index], (value) => { row.textContent = value; });
    set(row, 'selected', selected, (value) => {
      row.classList.toggle('selected', value);
      row.setAttribute('aria-selected', String(value));
    });
    set(row, 'size', lines.length, (value) => row.setAttribute('aria-setsize', String(value)));
    set(row, 'focused', index === focus, (value) => row.classList.toggle('focused', value));
  }
}

// The context menu: hidden until the list asks for it, closed by a click
// elsewhere or Escape.
export function makePopup(ctx) {
  const root = ctx.el('div', 'c popup-menu');
  root.hidden = true;
  root.setAttribute('role', 'menu');
  root.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') root.hidden = true;
  });
  document.addEventListener('mousedown', (event) => {
    if (!root.contains(event.target)) root.hidden = true;
  });
  return root;
}

export function makePopupItem(name, ctx) {
  const root = ctx.el('button', 'popup-item');
  root.type = 'button';
  root.setAttribute('role', 'menuitem');
  root.append(ctx.el('span', 'caption'), ctx.el('span', 'shortcut'));
  root.addEventListener('click', () => {
    const item = ctx.controls.get(name);
    const popup = ctx.controls.get(item.parent);
    // The list that opened the menu acts on it.
    const list = [...ctx.controls.values()].find((e) => e.kind === 'cmdlist' && e.props.popup === item.parent);
    if (popup?.root) popup.root.hidden = true;
    list?.root.activate(item);
  });
  return root;
}
