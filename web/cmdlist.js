// The command list of the test-functions console: a list with multiple
// selection, a context menu whose items carry their shortcuts, and the
// prompt that edits a line. The program owns the lines, the focused line
// and the selection; the list sends what a click or a key asks for
// ("focus;ranges", or a menu item's click) and draws what it is sent.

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
  let anchor = -1;
  const entry = () => ctx.controls.get(name);
  // The focus asked for goes on until the program's next word on it.
  const state = () => ({
    focus: root.requestedFocus ?? entry().props.focus ?? -1,
    selection: parseRanges(entry().props.selection),
  });
  const sendState = (focus, selection) => {
    root.requestedFocus = focus;
    ctx.send({ t: 'change', c: name, v: `${focus};${formatRanges(selection)}` });
  };
  const menuItems = () => [...ctx.controls.values()].filter((e) => e.kind === 'popupitem' && e.parent === entry().props.popup);

  root.addEventListener('mousedown', (event) => {
    const row = event.target.closest('.row');
    if (!row || event.button !== 0) return;
    const index = Number(row.dataset.index);
    const { selection } = state();
    if (event.shiftKey && anchor >= 0) {
      const next = new Set();
      for (let i = Math.min(anchor, index); i <= Math.max(anchor, index); i++) next.add(i);
      sendState(index, next);
      return;
    }
    anchor = index;
    if (event.ctrlKey) {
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
    const { focus } = state();
    const count = root.querySelectorAll('.row').length;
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
    const { focus } = state();
    const row = root.querySelector(`.row[data-index="${focus}"]`);
    if (!row) return;
    const text = await ctx.prompt(item.props.promptTitle ?? '', item.props.prompt, row.textContent, root);
    if (text !== null) ctx.send({ t: 'change', c: item.name, v: text });
    root.focus();
  }
  root.activate = activate;
  return root;
}

export function applyCommandList(entry, changed) {
  const { root, props } = entry;
  if ('items' in changed) {
    const lines = props.items === '' ? [] : props.items.split('\n');
    const rows = lines.map((line, index) => {
      const row = document.createElement('div');
      row.className = 'row';
      row.setAttribute('role', 'option');
      row.dataset.index = String(index);
      row.textContent = line;
      return row;
    });
    root.replaceChildren(...rows);
  }
  if (['items', 'focus', 'selection'].some((key) => key in changed)) {
    root.requestedFocus = undefined;
    const selection = parseRanges(props.selection);
    for (const row of root.children) {
      const index = Number(row.dataset.index);
      row.classList.toggle('selected', selection.has(index));
      row.setAttribute('aria-selected', String(selection.has(index)));
      row.classList.toggle('focused', index === props.focus);
    }
    root.children[props.focus]?.scrollIntoView({ block: 'nearest' });
  }
  if ('running' in changed) root.classList.toggle('running', !!props.running);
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
