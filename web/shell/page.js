// The page around one program: it starts the WebAssembly machine, shows what its frontend hands
// over (the picture, the text screen), collects keys and gamepads for it, and says when the
// program ended. The machine's browser frontend (pc/frontends/browser.cpp) calls the methods of
// `page` below; events wait in a queue until the frontend asks for them, so nothing calls into
// the program while it is suspended.
//
// URL parameters are the machine's settings, named as the ZENTAR_* variables without the
// prefix, in lower case: ?clock=fast&input=keys.txt&capture=frames&capture_frames=100-120.
// input= names a script file relative to the page; it is fetched and handed to the program.
(function () {
  'use strict';

  const config = window.ZENTAR_PAGE;
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const display = $('display');
  const text = $('text');
  const stage = $('stage');

  // What tests and curious users can read: window.zentar.
  const status = {
    program: config.program,
    state: 'loading', // loading, running, ended, failed
    exitStatus: null,
    frame: 0, // the last retrace the frontend reported
    retracesSeen: 0, // ... and how many retraces the program had seen through port 3DAh then
    width: 0, // 0 in text mode
    height: 0,
    pictures: 0, // pictures drawn into the canvas
    firstFrameMs: null, // performance.now() at the first retrace
    firstPictureMs: null, // ... at the first graphics picture
    lastRetraceMs: null, // ... at the last retrace
    captures: new Map(), // frame -> { width, height, rgb }
    settings: {},
    runs: 0,
    text: () => text.textContent,
    // The picture canvas now, as RGB in base64 (for tests and tools).
    snapshot: () => {
      if (!status.width) return null;
      page.capture(-1);
      const shot = status.captureBase64(-1);
      status.captures.delete(-1);
      return shot;
    },
    captureBase64: (frame) => {
      const c = status.captures.get(frame);
      if (!c) return null;
      let s = '';
      for (let i = 0; i < c.rgb.length; i += 0x8000) {
        s += String.fromCharCode.apply(null, c.rgb.subarray(i, i + 0x8000));
      }
      return { width: c.width, height: c.height, rgb: btoa(s) };
    },
  };
  window.zentar = status;

  // ---- settings -------------------------------------------------------------------------
  const params = new URLSearchParams(location.search);
  const env = {};
  let inputUrl = null;
  for (const [name, value] of params) {
    if (!/^[a-z][a-z0-9_]*$/.test(name)) continue;
    status.settings[name] = value;
    if (name === 'input') inputUrl = value;
    else env['ZENTAR_' + name.toUpperCase()] = value;
  }

  // ---- the picture ------------------------------------------------------------------------
  // The picture canvas holds the card's output at the mode's own size, exactly; the display
  // canvas shows it at the screen's size: a nearest-neighbour prescale to the smallest whole
  // multiple that covers the screen, then one smooth step down, so pixels stay sharp and even.
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d', { alpha: false });
  const prescaled = document.createElement('canvas');
  const prescaledContext = prescaled.getContext('2d', { alpha: false });
  const displayContext = display.getContext('2d', { alpha: false });
  let pictureData = null;
  let drawPending = false;
  let layout = { x: 0, y: 0, w: 640, h: 480 };

  function fitScreen() {
    const full = document.fullscreenElement === screen;
    const availW = full ? screen.clientWidth : stage.clientWidth;
    const availH = full ? screen.clientHeight : stage.clientHeight;
    let w = availW;
    let h = Math.floor((w * 3) / 4);
    if (h > availH) {
      h = availH;
      w = Math.floor((h * 4) / 3);
    }
    w = Math.max(w, 4);
    h = Math.max(h, 3);
    if (!full) {
      screen.style.left = Math.floor((availW - w) / 2) + 'px';
      screen.style.top = Math.floor((availH - h) / 2) + 'px';
      screen.style.width = w + 'px';
      screen.style.height = h + 'px';
    }
    const sw = full ? availW : w;
    const sh = full ? availH : h;
    layout = { x: Math.floor((sw - w) / 2), y: Math.floor((sh - h) / 2), w, h };
    display.style.left = layout.x + 'px';
    display.style.top = layout.y + 'px';
    display.style.width = w + 'px';
    display.style.height = h + 'px';
    const ratio = window.devicePixelRatio || 1;
    display.width = Math.max(1, Math.round(w * ratio));
    display.height = Math.max(1, Math.round(h * ratio));
    fitText();
    drawDisplay();
  }

  function drawDisplay() {
    if (!status.width) return;
    const w = display.width;
    const h = display.height;
    const fx = Math.max(1, Math.ceil(w / picture.width));
    const fy = Math.max(1, Math.ceil(h / picture.height));
    if (fx * picture.width === w && fy * picture.height === h) {
      displayContext.imageSmoothingEnabled = false;
      displayContext.drawImage(picture, 0, 0, w, h);
      return;
    }
    if (prescaled.width !== picture.width * fx || prescaled.height !== picture.height * fy) {
      prescaled.width = picture.width * fx;
      prescaled.height = picture.height * fy;
    }
    prescaledContext.imageSmoothingEnabled = false;
    prescaledContext.drawImage(picture, 0, 0, prescaled.width, prescaled.height);
    displayContext.imageSmoothingEnabled = true;
    displayContext.imageSmoothingQuality = 'high';
    displayContext.drawImage(prescaled, 0, 0, w, h);
  }

  // The display is drawn at the browser's next frame after a new picture, and only then: a
  // still screen costs nothing.
  function redraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      drawDisplay();
    });
  }

  // ---- the text screen --------------------------------------------------------------------
  const Columns = 80;
  const Rows = 25;
  let lines = [];

  function fitText() {
    // 25 rows fill the height; the font's advance is stretched to 80 columns across.
    const rowHeight = layout.h / Rows;
    text.style.fontSize = rowHeight * 0.85 + 'px';
    text.style.lineHeight = rowHeight + 'px';
    text.style.transform = 'none';
    text.style.left = layout.x + 'px';
    text.style.top = layout.y + 'px';
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(Columns);
    text.appendChild(probe);
    const naturalWidth = probe.getBoundingClientRect().width || 1;
    text.removeChild(probe);
    text.style.width = naturalWidth + 'px';
    text.style.height = layout.h + 'px';
    text.style.transform = `scaleX(${layout.w / naturalWidth})`;
  }

  function showText() {
    const shown = lines.slice(-Rows);
    text.textContent = '';
    for (const line of shown) {
      if (typeof line === 'object') {
        const span = document.createElement('span');
        span.className = 'error';
        span.textContent = line.error.slice(0, Columns);
        text.appendChild(span);
        text.appendChild(document.createTextNode('\n'));
      } else {
        text.appendChild(document.createTextNode(line.slice(0, Columns) + '\n'));
      }
    }
  }

  function print(line) {
    lines.push(String(line));
    if (lines.length > 500) lines = lines.slice(-Rows);
    showText();
  }

  function printError(line) {
    console.log(config.program + ': ' + line);
    lines.push({ error: String(line) });
    showText();
  }

  // ---- keys -------------------------------------------------------------------------------
  // Queued as they come; the frontend takes them once a frame and while DOS waits for a key.
  const Down = 1;
  const Repeat = 2;
  const Up = 3;
  const ReleaseAll = 4;
  const Hotkey = 8; // with Down: Alt+Enter, taken by the page
  let events = [];
  let running = false;

  // Keys left to the browser: its own reload, fullscreen and tools keys, and anything with
  // Ctrl or the system key held (the browser would not give most of those to a page anyway).
  function browserKeeps(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5' || e.code === 'F11' || e.code === 'F12';
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else screen.requestFullscreen().catch(() => {});
  }

  window.addEventListener(
    'keydown',
    (e) => {
      if (!running) return;
      const hotkey = e.altKey && !e.ctrlKey && (e.code === 'Enter' || e.code === 'NumpadEnter');
      if (hotkey && !e.repeat) toggleFullscreen();
      events.push({ kind: (e.repeat ? Repeat : Down) | (hotkey ? Hotkey : 0), code: e.code });
      // Arrows, space, Tab, Backspace and the rest belong to the game while it runs: no
      // scrolling, no moving the focus, no going back a page.
      if (hotkey || !browserKeeps(e)) e.preventDefault();
    },
    true,
  );
  window.addEventListener(
    'keyup',
    (e) => {
      if (!running) return;
      events.push({ kind: Up, code: e.code });
      if (!browserKeeps(e)) e.preventDefault();
    },
    true,
  );
  // The releases of keys held while the page loses the focus go elsewhere: let them all go.
  window.addEventListener('blur', () => running && events.push({ kind: ReleaseAll, code: '' }));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && running) events.push({ kind: ReleaseAll, code: '' });
  });

  // ---- gamepads -----------------------------------------------------------------------------
  // Each pad seen gets a serial number that stays while it is plugged in at its index; a pad
  // that went away, or another pad at the same index, is a new one.
  const padSeen = new Map(); // index -> { id, serial }
  let nextPadSerial = 1;

  function axisValue(v) {
    const n = Math.round((Number(v) || 0) * 32767);
    return Math.max(-32768, Math.min(32767, n));
  }

  function pressed(buttons, i) {
    const b = buttons && buttons[i];
    if (!b) return 0;
    return (typeof b === 'object' ? b.pressed : b > 0.5) ? 1 : 0;
  }

  // Fills up to `max` records of 10 ints into `out` (an Int32Array): serial, x, y
  // (-32768..32767), d-pad up, down, left, right, A, B, and 0. Returns how many.
  function readGamepads(out, max) {
    let list = [];
    try {
      list = navigator.getGamepads ? Array.from(navigator.getGamepads() || []) : [];
    } catch (e) {
      list = [];
    }
    const present = new Set();
    let count = 0;
    for (const pad of list) {
      if (!pad || pad.connected === false) continue;
      present.add(pad.index);
      let seen = padSeen.get(pad.index);
      if (!seen || seen.id !== pad.id) {
        seen = { id: pad.id, serial: nextPadSerial++ };
        padSeen.set(pad.index, seen);
      }
      if (count >= max) continue;
      const standard = pad.mapping === 'standard';
      const axes = pad.axes || [];
      const buttons = pad.buttons || [];
      const base = count * 10;
      out[base] = seen.serial;
      out[base + 1] = axisValue(axes[0]);
      out[base + 2] = axisValue(axes[1]);
      out[base + 3] = standard ? pressed(buttons, 12) : 0;
      out[base + 4] = standard ? pressed(buttons, 13) : 0;
      out[base + 5] = standard ? pressed(buttons, 14) : 0;
      out[base + 6] = standard ? pressed(buttons, 15) : 0;
      out[base + 7] = pressed(buttons, 0);
      out[base + 8] = pressed(buttons, 1);
      out[base + 9] = 0;
      ++count;
    }
    for (const index of Array.from(padSeen.keys())) {
      if (!present.has(index)) padSeen.delete(index);
    }
    return count;
  }

  // ---- buttons ------------------------------------------------------------------------------
  let shots = 0;
  // A button keeps no focus: Space and Enter are the game's, not a second click.
  for (const button of document.querySelectorAll('button')) {
    button.addEventListener('click', () => button.blur());
  }
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('screenshot').addEventListener('click', () => {
    if (!status.width) return;
    // What the monitor shows at the mode's own size, as the window's Ctrl+F5 saves it.
    picture.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `${config.program}-${String(++shots).padStart(4, '0')}.png`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  });
  document.addEventListener('fullscreenchange', fitScreen);
  window.addEventListener('resize', fitScreen);

  function setMessage(message) {
    $('message').textContent = message;
  }

  // ---- what the frontend calls ----------------------------------------------------------------
  const page = {
    // The displayed mode changed: width 0 is the text screen.
    mode(width, height) {
      status.width = width;
      status.height = height;
      screen.classList.toggle('graphics', width > 0);
      $('screenshot').disabled = width === 0;
      if (width > 0) {
        picture.width = width;
        picture.height = height;
        pictureData = pictureContext.createImageData(width, height);
      } else {
        showText();
      }
    },
    // At every retrace; frames count from 1.
    retrace(frame, seen) {
      status.frame = frame;
      status.retracesSeen = seen;
      status.lastRetraceMs = performance.now();
      if (status.firstFrameMs === null) status.firstFrameMs = status.lastRetraceMs;
    },
    // A new picture: width x height RGBA bytes.
    picture(rgba, width, height) {
      if (!pictureData || width !== picture.width || height !== picture.height) page.mode(width, height);
      pictureData.data.set(rgba);
      pictureContext.putImageData(pictureData, 0, 0);
      ++status.pictures;
      if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
      redraw();
    },
    // The picture now in the canvas is to be kept as frame `frame` (capture settings).
    capture(frame) {
      const w = picture.width;
      const h = picture.height;
      const rgba = pictureContext.getImageData(0, 0, w, h).data;
      const rgb = new Uint8Array(w * h * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
      }
      status.captures.set(frame, { width: w, height: h, rgb });
    },
    // The next queued input event, { kind, code }, or undefined.
    nextEvent() {
      return events.shift();
    },
    gamepads: readGamepads,
  };

  // ---- running the program --------------------------------------------------------------------
  function ended(message) {
    running = false;
    events = [];
    $('ended-message').textContent = message;
    $('ended').hidden = false;
    setMessage(message);
    screen.classList.remove('graphics');
    $('screenshot').disabled = true;
    showText();
  }

  // exit() unwinds the program with an ExitStatus (onExit has been called); anything else
  // thrown is a crash.
  function exitedBy(e) {
    if (e && e.name === 'ExitStatus') return;
    if (status.state === 'ended' || status.state === 'failed') return;
    status.state = 'failed';
    printError(String(e && e.message ? e.message : e));
    ended(`${config.program} stopped: ${e && e.message ? e.message : e}`);
  }

  async function fetchInput() {
    if (inputUrl === null) return null;
    try {
      const response = await fetch(inputUrl, { cache: 'no-store' });
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      printError(`input: ${inputUrl}: ${e.message}`);
      return undefined;
    }
  }

  async function start() {
    status.state = 'loading';
    status.exitStatus = null;
    status.frame = 0;
    status.retracesSeen = 0;
    status.pictures = 0;
    status.firstFrameMs = null;
    status.firstPictureMs = null;
    status.lastRetraceMs = null;
    status.captures = new Map();
    ++status.runs;
    lines = [];
    showText();
    events = [];
    $('ended').hidden = true;
    page.mode(0, 0);
    setMessage('loading…');
    const input = await fetchInput();
    const inputName = inputUrl === null ? null : inputUrl.split('/').pop().split('?')[0] || 'input';
    const settings = Object.assign({}, env);
    // A script that could not be fetched is named anyway: the machine reports it missing.
    if (inputName !== null) settings.ZENTAR_INPUT = '/zentar-input/' + inputName;
    const factory = window[config.factory];
    const options = {
      zentarPage: page,
      print,
      printErr: printError,
      stdin: () => null, // the keyboard is the page's; standard input is at its end
      preRun: [
        (m) => {
          Object.assign(m.ENV, settings);
          if (input) {
            m.FS.mkdir('/zentar-input');
            m.FS.writeFile(settings.ZENTAR_INPUT, input);
          }
        },
      ],
      // main is called here rather than by the runtime: its stack is suspended at every wait,
      // so its return comes later, as a promise, and is the program's exit as on DOS.
      noInitialRun: true,
      onRuntimeInitialized() {
        status.state = 'running';
        running = true;
        setMessage('');
        const m = this;
        let result;
        try {
          result = m.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true });
        } catch (e) {
          exitedBy(e);
          return;
        }
        Promise.resolve(result).then(
          (code) => {
            try {
              m._exit(code); // atexit handlers, then onExit
            } catch (e) {
              exitedBy(e);
            }
          },
          exitedBy,
        );
      },
      // Every exit ends here, whether main returned or the program called exit() from deep in
      // a suspended stack (where the runtime, kept alive for the suspended main, does not call
      // onExit).
      quit(code, toThrow) {
        if (status.state !== 'ended') {
          status.state = 'ended';
          status.exitStatus = code;
          ended(`${config.program} ended with exit status ${code}`);
        }
        throw toThrow;
      },
      onAbort(what) {
        status.state = 'failed';
        ended(`${config.program} stopped: ${what}`);
      },
    };
    try {
      await factory(options);
    } catch (e) {
      if (status.state !== 'ended' && status.state !== 'failed') {
        status.state = 'failed';
        printError(String(e && e.message ? e.message : e));
        ended(`${config.program} could not start`);
      }
    }
  }

  $('again').addEventListener('click', () => start());
  fitScreen();
  start();
})();
