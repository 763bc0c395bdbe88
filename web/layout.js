// The page's own arrangement: the device screen under the toolbar with the
// panel's keys below it and the slot panels beside it (panel.css), the
// device screen scaled down where the window is too small for it, and the
// windows of other forms placed beside or below the device screen and moved
// by their title bars. Nothing of this reaches the program: the forms'
// stored placements stay as the program reads and writes them.

// The keys under the device screen; a window never opens over them.
const KEYS = ['btn_SK1', 'btn_SK2', 'btn_SK3', 'btn_SK4', 'btn_SpinLeft', 'btn_Enter', 'btn_SpinRight'];
const GAP = 8;        // between the device screen and a window
const GRIP = 80;      // of a moved window's title bar, this much stays in view
const MIN_SCALE = 0.25;  // below this the screen is of no use: the page scrolls instead

export class PageLayout {
  constructor(deviceWindow, deviceScreen, canvas) {
    this.deviceWindow = deviceWindow;
    this.deviceScreen = deviceScreen;
    this.canvas = canvas;
    this.width = canvas.width;
    this.height = canvas.height;
    this.scale = 1;
    this.windows = new Map();  // window root -> { moved }
    window.addEventListener('resize', () => this.update());
  }

  // After a resize or a new state: the screen's scale, and the windows kept
  // where they can be reached.
  update() {
    this.fitScreen();
    for (const [root, place] of this.windows) {
      if (root.hidden || !root.isConnected) continue;
      if (place.moved) this.keepInView(root);
      else this.place(root);
    }
  }

  // The screen at its own size where it fits; otherwise scaled down to fit
  // the room left of the viewport's edge and above the keys.
  fitScreen() {
    const view = document.documentElement;
    const frame = this.deviceWindow.getBoundingClientRect();
    const left = frame.left + window.scrollX;
    const top = frame.top + window.scrollY;
    const chromeWidth = this.deviceWindow.offsetWidth - this.deviceScreen.offsetWidth;
    const chromeHeight = this.deviceWindow.offsetHeight - this.deviceScreen.offsetHeight;
    // The desk's gaps and padding (panel.css) lie beside and below it.
    const desk = getComputedStyle(this.deviceWindow.parentElement);
    const px = (value) => parseFloat(value) || 0;
    const roomWidth = view.clientWidth - left - chromeWidth - px(desk.columnGap) - px(desk.paddingRight);
    const roomHeight = view.clientHeight - top - chromeHeight - px(desk.rowGap) - this.keysHeight() -
      px(desk.paddingBottom);
    const scale = Math.max(MIN_SCALE, Math.min(1, roomWidth / this.width, roomHeight / this.height));
    if (scale === this.scale) return;
    this.scale = scale;
    for (const element of [this.deviceScreen, this.canvas]) {
      element.style.width = scale === 1 ? '' : `${Math.floor(this.width * scale)}px`;
      element.style.height = scale === 1 ? '' : `${Math.floor(this.height * scale)}px`;
    }
  }

  // From the top of the keys' panel to the bottom of its lowest key.
  keysHeight() {
    const keys = this.keys();
    if (keys.length === 0) return 0;
    const panel = keys[0].offsetParent;
    const bottom = Math.max(...keys.map((key) => key.offsetTop + key.offsetHeight));
    return bottom + (panel ? panel.offsetHeight - panel.clientHeight : 0);
  }

  keys() {
    return KEYS.map((name) => document.getElementById(name)).filter((key) => key && !key.hidden);
  }

  // ---- windows ----------------------------------------------------------------------

  // A form shown as a window: placed at its first showing, then where the
  // user moves it by its title bar.
  addWindow(root, titleBar) {
    if (this.windows.has(root)) return;
    const place = { moved: false };
    this.windows.set(root, place);
    titleBar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || event.target.closest('button')) return;
      event.preventDefault();
      const frame = root.getBoundingClientRect();
      const dx = event.clientX - frame.left;
      const dy = event.clientY - frame.top;
      titleBar.setPointerCapture(event.pointerId);
      const move = (to) => {
        place.moved = true;
        this.moveTo(root, to.clientX - dx, to.clientY - dy);
      };
      const end = () => {
        titleBar.removeEventListener('pointermove', move);
        titleBar.removeEventListener('pointerup', end);
        titleBar.removeEventListener('pointercancel', end);
      };
      titleBar.addEventListener('pointermove', move);
      titleBar.addEventListener('pointerup', end);
      titleBar.addEventListener('pointercancel', end);
    });
  }

  // Called when a window is shown: placed unless the user has moved it.
  shown(root) {
    const place = this.windows.get(root);
    if (!place) return;
    if (place.moved) this.keepInView(root);
    else this.place(root);
  }

  keepInView(root) {
    const frame = root.getBoundingClientRect();
    this.moveTo(root, frame.left, frame.top);
  }

  // Beside the device screen where the whole window fits, else below it and
  // its keys; where neither has room, the one that shows more of it. Never
  // over the device screen or the keys; the title bar always in view.
  place(root) {
    const view = document.documentElement;
    const width = root.offsetWidth;
    const height = root.offsetHeight;
    const screen = this.deviceWindow.getBoundingClientRect();
    const keysBottom = Math.max(screen.bottom, ...this.keys().map((key) => key.getBoundingClientRect().bottom));
    const candidates = [
      { left: screen.right + GAP, top: screen.top },
      { left: screen.left, top: keysBottom + GAP },
    ];
    const shown = ({ left, top }) => Math.max(0, Math.min(width, view.clientWidth - left)) *
      Math.max(0, Math.min(height, view.clientHeight - top));
    const whole = width * height;
    const best = candidates.find((c) => shown(c) === whole) ??
      candidates.reduce((a, b) => (shown(b) > shown(a) ? b : a));
    this.moveTo(root, best.left, best.top);
  }

  // Moves a window; some of its title bar stays in view so it can be moved back.
  moveTo(root, left, top) {
    const view = document.documentElement;
    const x = Math.round(Math.min(Math.max(left, GRIP - root.offsetWidth), view.clientWidth - GRIP));
    const y = Math.round(Math.min(Math.max(top, 0), view.clientHeight - (root.offsetHeight - root.clientHeight)));
    root.style.left = `${x}px`;
    root.style.top = `${y}px`;
  }
}
