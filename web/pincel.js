// The page's side of the machine: it draws the frames and the text screen the program hands
// it, keeps the keys typed until the program asks for them, sizes the screen to the page and
// says when the program has ended. Nothing here reaches beyond the page.
'use strict';

const pincelPage = (() => {
  const width = 320, height = 200;
  const program = document.body.dataset.program;
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const image = context.createImageData(width, height);
  const textConsole = document.getElementById('console');
  const text = document.getElementById('text');
  const status = document.getElementById('status');
  const keys = [];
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

  document.addEventListener('keydown', (event) => {
    if (event.altKey && event.key === 'Enter') {
      toggleFullScreen();
      event.preventDefault();
      return;
    }
    // The browser's own shortcuts stay the browser's.
    if (event.ctrlKey || event.metaKey || ended) return;
    keys.push({key: event.key, shift: event.shiftKey});
    event.preventDefault();
  });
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
      textConsole.hidden = graphics;
    },
    showFrame(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
    },
    showText(rows, x, y) {
      text.textContent = rows;
      textConsole.style.setProperty('--x', x);
      textConsole.style.setProperty('--y', y);
    },
    takeKey() {
      return keys.shift();
    },
    started() {
      say(`${program} is running: type on the keyboard as on the PC.`);
    },
    ended(code) {
      ended = true;
      document.body.dataset.ended = code;
      say(`${program} has ended (exit status ${code}).`);
    },
    stopped(what) {
      ended = true;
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
