// The page's side of the machine: it draws the frames, the mouse driver's pointer and the
// text screen the program hands it, keeps the keyboard's and the mouse's events until the
// program takes them, sizes the screen to the page and says when the program has ended.
// Nothing here reaches beyond the page.
'use strict';

const pincelPage = (() => {
  const width = 320, height = 200;
  const program = document.body.dataset.program;
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const image = context.createImageData(width, height);
  const pointerCanvas = document.getElementById('pointer');
  const pointerContext = pointerCanvas.getContext('2d');
  const textConsole = document.getElementById('console');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const events = [];
  const held = new Set();  // the codes of the keys down
  const modifiers = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft',
                             'AltRight']);
  let arrow = null;
  let pointerAt = null;
  let ended = false;

  // The largest whole multiple of 320 x 240 device pixels that fits (a VGA monitor shows the
  // 200 lines at 4:3), or the size that fits when not even one does.
  function fit() {
    const full = document.fullscreenElement === monitor;
    const ratio = window.devicePixelRatio || 1;
    const around = getComputedStyle(monitor.parentElement);
    const room = full ? {w: window.innerWidth, h: window.innerHeight} : {
      w: monitor.parentElement.clientWidth - parseFloat(around.paddingLeft) -
          parseFloat(around.paddingRight),
      h: window.innerHeight - document.querySelector('header').offsetHeight -
          document.querySelector('footer').offsetHeight - 32,
    };
    const fits = Math.min(room.w * ratio / 320, room.h * ratio / 240);
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    monitor.style.setProperty('--w', `${320 * scale / ratio}px`);
    monitor.style.setProperty('--h', `${240 * scale / ratio}px`);
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      monitor.requestFullscreen().catch(() => {});
    }
  }

  function release(code) {
    if (held.delete(code)) events.push({kind: 'up', code, key: '', shift: false});
  }

  document.addEventListener('keydown', (event) => {
    if (event.altKey && event.key === 'Enter') {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    // The browser's own shortcuts stay the browser's; Ctrl itself is the program's.
    if (ended || ((event.ctrlKey || event.metaKey) && !modifiers.has(event.code))) return;
    held.add(event.code);
    events.push({kind: 'down', code: event.code, key: event.key, shift: event.shiftKey});
    event.preventDefault();
  });
  document.addEventListener('keyup', (event) => release(event.code));
  // Keys let go while the page had no focus would stay down for ever.
  window.addEventListener('blur', () => [...held].forEach(release));

  // The mouse over the screen, in picture pixels, whichever mode shows.
  function mouse(event) {
    if (ended) return;
    const box = (canvas.hidden ? textConsole : canvas).getBoundingClientRect();
    const at = (v, from, size, n) => Math.min(n - 1, Math.max(0, Math.floor((v - from) * n / size)));
    events.push({kind: 'mouse', x: at(event.clientX, box.left, box.width, width),
                 y: at(event.clientY, box.top, box.height, height), buttons: event.buttons & 7});
  }
  for (const type of ['pointermove', 'pointerdown', 'pointerup']) monitor.addEventListener(type, mouse);
  monitor.addEventListener('contextmenu', (event) => event.preventDefault());

  // The button gives the focus back, so that Enter and Space go to the program, not to it.
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();
  });
  document.addEventListener('fullscreenchange', fit);
  window.addEventListener('resize', fit);
  fit();

  function say(what) {
    status.textContent = what;
  }

  return {
    setMode(mode) {
      const graphics = mode === 0x13;
      canvas.hidden = !graphics;
      pointerCanvas.hidden = !graphics;
      textConsole.hidden = graphics;
    },
    showFrame(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
    },
    // The driver's arrow: rows of 'X' (its outline, black), 'o' (inside, white), '.' (clear).
    setArrow(rows) {
      const lines = rows.split('\n');
      const pixels = new ImageData(lines[0].length, lines.length);
      lines.forEach((line, y) => [...line].forEach((c, x) => {
        if (c !== 'X' && c !== 'o') return;
        pixels.data.set(c === 'o' ? [255, 255, 255, 255] : [0, 0, 0, 255], (y * line.length + x) * 4);
      }));
      arrow = document.createElement('canvas');
      arrow.width = pixels.width;
      arrow.height = pixels.height;
      arrow.getContext('2d').putImageData(pixels, 0, 0);
    },
    // Over the picture, never in it: the canvas keeps exactly the frame's pixels.
    showPointer(shown, x, y) {
      const now = shown ? `${x},${y}` : null;
      if (now === pointerAt || !arrow) return;
      pointerAt = now;
      pointerContext.clearRect(0, 0, width, height);
      if (shown) pointerContext.drawImage(arrow, x, y);
      monitor.classList.toggle('pointer-shown', shown);
    },
    showText(rows, x, y) {
      text.textContent = rows;
      textConsole.style.setProperty('--x', x);
      textConsole.style.setProperty('--y', y);
    },
    takeEvent() {
      return events.shift();
    },
    started() {
      say(`${program} is running: type on the keyboard as on the PC.`);
    },
    ended(code) {
      ended = true;
      monitor.classList.add('ended');
      document.body.dataset.ended = code;
      say(`${program} has ended (exit status ${code}).`);
    },
    stopped(what) {
      ended = true;
      monitor.classList.add('ended');
      document.body.dataset.ended = 'abort';
      say(`${program} stopped: ${what}`);
    },
  };
})();

// What the program's own script (Emscripten's) takes from the page.
var Module = {
  onRuntimeInitialized: () => pincelPage.started(),
  onExit: (code) => pincelPage.ended(code),
  onAbort: (what) => pincelPage.stopped(what),
  print: (line) => console.log(line),
  printErr: (line) => console.error(line),
};
