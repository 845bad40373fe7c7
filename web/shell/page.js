// The page around one program: it starts the WebAssembly machine, shows what its frontend hands
// over (the picture, the text screen), collects keys and gamepads for it, and says when the
// program ended. The machine's browser frontend (pc/frontends/browser.cpp) calls the methods of
// `page` below; events wait in a queue until the frontend asks for them, so nothing calls into
// the program while it is suspended.
//
// The page opens on its start screen: the program's files load with a progress bar, and a click
// or a key starts it (that gesture also makes the page's one Web Audio context,
// window.zentarAudioContext). A failure at any point is shown over the stage in words, with what
// to do about it.
//
// URL parameters are the machine's settings, named as the ZENTAR_* variables or without the
// prefix in lower case: ?clock=fast&input=keys.txt&capture=frames&capture_frames=100-120.
// input= names a script file relative to the page; it is fetched and handed to the program.
(function () {
  'use strict';

  const config = Object.assign(
    {
      title: '',
      controls: '',
      pad: ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'],
      buttons: [
        { label: 'Enter', code: 'Enter' },
        { label: 'Space', code: 'Space' },
        { label: 'Esc', code: 'Escape' },
      ],
      files: {},
    },
    window.ZENTAR_PAGE,
  );
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const display = $('display');
  const text = $('text');
  const stage = $('stage');
  const touchArea = $('touch');

  // What tests and curious users can read: window.zentar.
  const status = {
    program: config.program,
    state: 'loading', // loading, ready (waiting for a click or key), starting, running, ended, failed
    failure: null, // { title, what, todo } of a failure shown
    loaded: 0, // bytes of the program's files loaded so far, of `size`
    size: 0,
    touch: false, // the touch controls are shown
    exitStatus: null,
    frame: 0, // the last retrace the frontend reported
    retracesSeen: 0, // ... and how many retraces the program had seen through port 3DAh then
    width: 0, // 0 in text mode
    height: 0,
    pictures: 0, // pictures the program showed (given to the page)
    drawn: 0, // times the display was drawn
    drawing: '', // webgl or 2d
    firstFrameMs: null, // performance.now() at the first retrace
    firstPictureMs: null, // ... at the first graphics picture
    lastRetraceMs: null, // ... at the last retrace
    intervals: 0, // between one retrace and the next that the page saw
    lateIntervals: 0, // ... of them over 20 ms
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
  // The machine's settings by their names in the environment (ZENTAR_CLOCK=fast) or short
  // (clock=fast); the page's own: touch=auto|on|off. Anything else is refused before anything
  // loads. The machine checks the values itself, as on the desktop.
  const MachineSettings = ['clock', 'frame_limit', 'joystick', 'input', 'capture', 'capture_frames', 'display'];
  const PageSettings = { touch: ['auto', 'on', 'off'], draw: ['auto', 'webgl', '2d'] };
  const WindowSettings = ['scaling', 'aspect'];
  const env = {};
  const pageSettings = { touch: 'auto', draw: 'auto' };
  let inputUrl = null;
  let settingsRefused = null; // { what, todo }

  function readSettings() {
    const seen = new Map();
    const known = MachineSettings.concat(Object.keys(PageSettings)).join(', ');
    for (const [given, value] of new URLSearchParams(location.search)) {
      let name = given.toLowerCase();
      if (name.startsWith('zentar_')) name = name.slice(7);
      const shown = `${given}=${value}`;
      if (seen.has(name) && seen.get(name) !== value) {
        return { what: `The address sets ${name} twice (${seen.get(name)} and ${value}).`, todo: 'Keep one of them.' };
      }
      seen.set(name, value);
      if (WindowSettings.includes(name)) {
        return { what: `${shown}: the page always shows the picture 4:3 and sharp; ${name} is a setting of the desktop window.`,
          todo: `Remove ${given} from the address.` };
      }
      if (name === 'display' && value !== '' && value !== 'browser') {
        return { what: `${shown}: a page shows its program in the page. The ${value} display is the desktop's (ZENTAR_DISPLAY=${value} in a terminal).`,
          todo: `Remove ${given} from the address.` };
      }
      if (PageSettings[name]) {
        if (!PageSettings[name].includes(value)) {
          return { what: `${shown}: "${value}" is not ${PageSettings[name].join(', ').replace(/, ([^,]*)$/, ' or $1')}.`,
            todo: `Correct ${given} in the address.` };
        }
        pageSettings[name] = value;
      } else if (MachineSettings.includes(name)) {
        status.settings[name] = value;
        if (name === 'input') inputUrl = value;
        else if (name !== 'display') env['ZENTAR_' + name.toUpperCase()] = value;
      } else {
        return { what: `"${given}" is not a setting of this page. It knows ${known}.`,
          todo: 'Correct or remove it in the address. Settings are written as in the environment (ZENTAR_CLOCK=fast) or short (clock=fast).' };
      }
    }
    return null;
  }
  settingsRefused = readSettings();

  // ---- the picture ------------------------------------------------------------------------
  // The frontend hands over each new picture as palette indices at the mode's own size, with the
  // 256 colours whenever they changed. The picture is turned into colours once, when it is
  // drawn, at the browser's next frame, and nothing is drawn while it stays the same. Where
  // WebGL runs on a GPU, the GPU does it all: the indices and the palette as textures, looked up
  // into a picture texture, which is drawn at the screen's size sharp (each pixel an even block,
  // only its edges blended). Elsewhere (no GPU: WebGL would be drawn by the CPU, dearer than
  // anything) one pass over the pixels puts the colours into a canvas of the mode's size, and
  // the browser scales that, pixelated, as it composes the page.
  const picture = { width: 0, height: 0, indices: null, palette: new Uint8Array(1024), fresh: false, converted: false };
  let drawPending = false;
  let layout = { x: 0, y: 0, w: 640, h: 480 };

  const GLOptions = { alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false };
  // A GPU's WebGL, not one the CPU draws (the browser's "major performance caveat", or a
  // software renderer's name); draw=webgl takes any, draw=2d none.
  function gpuThere() {
    if (pageSettings.draw !== 'auto') return pageSettings.draw === 'webgl';
    try {
      const probe = document.createElement('canvas').getContext('webgl', Object.assign({ failIfMajorPerformanceCaveat: true }, GLOptions));
      if (!probe) return false;
      const info = probe.getExtension('WEBGL_debug_renderer_info');
      const name = String(probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER));
      const lose = probe.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return !/swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
    } catch (e) {
      return false;
    }
  }

  function makeGL() {
    if (!gpuThere()) return null;
    let gl = null;
    try {
      gl = display.getContext('webgl', GLOptions);
    } catch (e) {
      gl = null;
    }
    if (!gl) return null;
    const shader = (type, source) => {
      const sh = gl.createShader(type);
      gl.shaderSource(sh, source);
      gl.compileShader(sh);
      return sh;
    };
    const program = (fragment) => {
      const p = gl.createProgram();
      gl.attachShader(p, shader(gl.VERTEX_SHADER, 'attribute vec2 at; uniform float flip; varying vec2 uv; void main() { uv = vec2(at.x + 1.0, 1.0 + flip * at.y) * 0.5; gl_Position = vec4(at, 0.0, 1.0); }'));
      gl.attachShader(p, shader(gl.FRAGMENT_SHADER, '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\nvarying vec2 uv;\n' + fragment));
      gl.linkProgram(p);
      if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
      return p;
    };
    const texture = (filter) => {
      const t = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      return t;
    };
    try {
      const r = {
        gl,
        // Indices to colours: the index texel's byte picks the palette's texel.
        lookup: program('uniform sampler2D indices, palette; void main() { float i = floor(texture2D(indices, uv).r * 255.0 + 0.5); gl_FragColor = texture2D(palette, vec2((i + 0.5) / 256.0, 0.5)); }'),
        // The picture at the screen's size: within a pixel the same colour, across its edge a
        // blend one screen pixel wide (scale: screen pixels per picture pixel).
        sharp: program('uniform sampler2D picture; uniform vec2 size, scale; void main() { vec2 t = uv * size; vec2 f = fract(t) - 0.5; vec2 e = 0.5 - 0.5 / scale; vec2 d = (f - clamp(f, -e, e)) * scale + 0.5; gl_FragColor = texture2D(picture, (floor(t) + d) / size); }'),
        indices: texture(gl.NEAREST),
        palette: texture(gl.NEAREST),
        picture: texture(gl.LINEAR),
        framebuffer: gl.createFramebuffer(),
      };
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      for (const p of [r.lookup, r.sharp]) {
        gl.useProgram(p);
        const at = gl.getAttribLocation(p, 'at');
        gl.enableVertexAttribArray(at);
        gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
      }
      gl.useProgram(r.lookup);
      gl.uniform1i(gl.getUniformLocation(r.lookup, 'indices'), 0);
      gl.uniform1i(gl.getUniformLocation(r.lookup, 'palette'), 1);
      gl.uniform1f(gl.getUniformLocation(r.lookup, 'flip'), 1);
      gl.useProgram(r.sharp);
      gl.uniform1i(gl.getUniformLocation(r.sharp, 'picture'), 2);
      gl.uniform1f(gl.getUniformLocation(r.sharp, 'flip'), -1);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      return r;
    } catch (e) {
      console.log(`${config.program}: no WebGL picture (${e.message}); drawing in 2D`);
      return null;
    }
  }

  let glr = makeGL();
  status.drawing = glr ? 'webgl' : '2d';
  // Without WebGL: the display canvas at the mode's size, drawn through an OffscreenCanvas
  // where the browser has one: its pictures go straight to the compositor, so a new picture
  // costs the page no style, layout and paint of its own (the canvas itself where it has not).
  function surface2d() {
    if (display.transferControlToOffscreen) {
      try {
        const offscreen = display.transferControlToOffscreen();
        const context = offscreen.getContext('2d', { alpha: false });
        if (context) return { canvas: offscreen, context };
      } catch (e) {
        // drawn on the canvas itself
      }
    }
    return { canvas: display, context: display.getContext('2d', { alpha: false }) };
  }
  const surface = glr ? null : surface2d();
  const displayContext = surface ? surface.context : null;
  let pictureData = null;
  display.addEventListener('webglcontextlost', (e) => e.preventDefault());
  display.addEventListener('webglcontextrestored', () => {
    glr = makeGL();
    picture.converted = false;
    pictureSized(picture.width, picture.height);
    redraw();
  });

  function pictureSized(width, height) {
    picture.width = width;
    picture.height = height;
    picture.indices = new Uint8Array(width * height);
    picture.converted = false;
    if (glr) {
      const gl = glr.gl;
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, glr.indices);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, null);
      gl.activeTexture(gl.TEXTURE2);
      gl.bindTexture(gl.TEXTURE_2D, glr.picture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      gl.bindFramebuffer(gl.FRAMEBUFFER, glr.framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, glr.picture, 0);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    } else {
      surface.canvas.width = width;
      surface.canvas.height = height;
      pictureData = displayContext.createImageData(width, height);
    }
  }

  // The picture given last into colours at the mode's size, once.
  function convert() {
    if (picture.converted || !picture.indices) return;
    picture.converted = true;
    const { width: w, height: h } = picture;
    if (glr) {
      const gl = glr.gl;
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, glr.indices);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, w, h, gl.LUMINANCE, gl.UNSIGNED_BYTE, picture.indices);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, glr.palette);
      if (picture.fresh) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, picture.palette);
      gl.bindFramebuffer(gl.FRAMEBUFFER, glr.framebuffer);
      gl.viewport(0, 0, w, h);
      gl.useProgram(glr.lookup);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    } else {
      const out = new Uint32Array(pictureData.data.buffer);
      const colours = new Uint32Array(picture.palette.buffer);
      const indices = picture.indices;
      for (let i = 0; i < indices.length; ++i) out[i] = colours[indices[i]];
      displayContext.putImageData(pictureData, 0, 0);
    }
    picture.fresh = false;
  }

  // The picture as it is shown, RGBA at the mode's size (captures, screenshots).
  function pictureRGBA() {
    convert();
    const { width: w, height: h } = picture;
    if (glr) {
      const gl = glr.gl;
      const rgba = new Uint8Array(w * h * 4);
      gl.bindFramebuffer(gl.FRAMEBUFFER, glr.framebuffer);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      return rgba;
    }
    return new Uint8Array(displayContext.getImageData(0, 0, w, h).data.buffer);
  }

  function fitScreen() {
    const full = document.fullscreenElement === screen;
    const availW = full ? screen.clientWidth : stage.clientWidth;
    let availH = full ? screen.clientHeight : stage.clientHeight;
    // Upright, the touch controls take the space below the screen; lying, they sit over its
    // sides and the screen keeps the whole height.
    const upright = stage.clientHeight > stage.clientWidth;
    const touchRoom = status.touch && upright && !full ? Math.min(Math.round(availH * 0.4), Math.max(180, availH - Math.floor((availW * 3) / 4))) : 0;
    availH -= touchRoom;
    touchArea.style.height = (status.touch && upright ? Math.max(touchRoom, 180) : Math.round(stage.clientHeight * 0.4)) + 'px';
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
      screen.style.top = (touchRoom ? 0 : Math.floor((availH - h) / 2)) + 'px';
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
    if (glr) {
      const ratio = window.devicePixelRatio || 1;
      display.width = Math.max(1, Math.round(w * ratio));
      display.height = Math.max(1, Math.round(h * ratio));
    }
    fitText();
    drawDisplay();
  }

  function drawDisplay() {
    if (!status.width || !picture.indices) return;
    const fresh = !picture.converted;
    convert();
    const w = display.width;
    const h = display.height;
    if (glr) {
      ++status.drawn;
      const gl = glr.gl;
      gl.viewport(0, 0, w, h);
      gl.useProgram(glr.sharp);
      gl.uniform2f(gl.getUniformLocation(glr.sharp, 'size'), picture.width, picture.height);
      gl.uniform2f(gl.getUniformLocation(glr.sharp, 'scale'), w / picture.width, h / picture.height);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    } else if (fresh) {
      ++status.drawn; // the browser scales the canvas as it composes the page
    }
  }

  // The display is drawn at the browser's next frame after a new picture, and only then: a
  // still screen costs nothing, and of pictures coming faster than the display's rate only the
  // last before each of its frames is turned into colours. Through an OffscreenCanvas a picture
  // is drawn as it comes instead (picture, below): it goes to the compositor, which shows the
  // last one at its next frame, and the page itself has no frame to make (a frame of the page
  // would cost it more than turning every picture into colours).
  const offscreen = () => surface !== null && surface.canvas !== display;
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

  // A line longer than the screen is wide goes on in the next rows, as on the text screen.
  function showText() {
    const rows = [];
    for (const line of lines.slice(-Rows)) {
      const error = typeof line === 'object';
      const words = error ? line.error : line;
      for (let at = 0; at === 0 || at < words.length; at += Columns) rows.push({ error, row: words.slice(at, at + Columns) });
    }
    text.textContent = '';
    for (const { error, row } of rows.slice(-Rows)) {
      if (error) {
        const span = document.createElement('span');
        span.className = 'error';
        span.textContent = row;
        text.appendChild(span);
        text.appendChild(document.createTextNode('\n'));
      } else {
        text.appendChild(document.createTextNode(row + '\n'));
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
  // While the program sleeps waiting for input (a key at its prompt), the frontend leaves here
  // the call that ends the sleep (zentarPage.wake): every event queued for it makes that call.
  let wakeProgram = null;
  function queue(e) {
    events.push(e);
    if (wakeProgram) wakeProgram();
  }

  // Keys left to the browser: its own reload, fullscreen and tools keys, and anything with
  // Ctrl or the system key held (the browser would not give most of those to a page anyway).
  function browserKeeps(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5' || e.code === 'F11' || e.code === 'F12';
  }

  // Inside another site's frame that did not allow it (allow="fullscreen"), or in a browser
  // without it for pages, fullscreen cannot happen: the page says so.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!document.fullscreenEnabled || !screen.requestFullscreen) {
      noFullscreen();
      return;
    }
    screen.requestFullscreen().catch(noFullscreen);
  }

  function noFullscreen() {
    const framed = window.self !== window.top;
    setMessage(
      framed
        ? 'Fullscreen is not allowed in this frame: the site showing it must allow it (allow="fullscreen"), or open the game in a tab of its own.'
        : 'This browser does not let the page go fullscreen.',
    );
    $('fullscreen').title = 'Fullscreen is not available here';
  }

  // A phone's own keyboard may send keys without a code (only the key's name): the few that
  // matter outside typed text are taken by name; typed characters come as input (touch below).
  const CodeOfKey = { Enter: 'Enter', Backspace: 'Backspace', Escape: 'Escape', Tab: 'Tab' };
  // Keys held when the program started (the key that started it): their releases are not its.
  const heldBeforeStart = new Set();

  window.addEventListener(
    'keydown',
    (e) => {
      if (!running) {
        if (status.state === 'ready' || status.state === 'loading') {
          if (browserKeeps(e) || e.altKey) return;
          heldBeforeStart.add(e.code);
          e.preventDefault();
          wantStart();
        }
        return;
      }
      resumeAudio();
      const code = e.code || CodeOfKey[e.key];
      if (!code) return; // typed text: it comes as input
      heldBeforeStart.delete(code);
      const hotkey = e.altKey && !e.ctrlKey && (code === 'Enter' || code === 'NumpadEnter');
      if (hotkey && !e.repeat) toggleFullscreen();
      queue({ kind: (e.repeat ? Repeat : Down) | (hotkey ? Hotkey : 0), code });
      // Arrows, space, Tab, Backspace and the rest belong to the game while it runs: no
      // scrolling, no moving the focus, no going back a page.
      if (hotkey || !browserKeeps(e)) e.preventDefault();
    },
    true,
  );
  window.addEventListener(
    'keyup',
    (e) => {
      const code = e.code || CodeOfKey[e.key];
      if (!running || !code) return;
      if (heldBeforeStart.delete(code)) return;
      queue({ kind: Up, code });
      if (!browserKeeps(e)) e.preventDefault();
    },
    true,
  );
  // The releases of keys held while the page loses the focus go elsewhere: let them all go.
  window.addEventListener('blur', () => running && queue({ kind: ReleaseAll, code: '' }));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && running) queue({ kind: ReleaseAll, code: '' });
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

  // ---- the mouse ------------------------------------------------------------------------------
  // Once the program has reset its mouse driver (the frontend says so with mouseWanted), a click
  // on the screen locks the pointer to it: the click itself is not passed on, and from then on
  // the motion (in mickeys, a CSS pixel each) and the buttons go to the program until the lock
  // ends (Esc, as the browser says, or the page losing the focus). A touch is a one-button
  // mouse: the pointer goes where the finger is, the left button held while it touches.
  const MouseMove = 1; // a, b: motion
  const MousePoint = 2; // a, b: a point of the picture, 0..65535 across and down
  const MouseButton = 3; // a: 0 left, 1 right, 2 middle; b: 1 pressed, 0 released
  const MouseReleaseAll = 4;
  const mouse = { wanted: false, events: [], touch: null };
  status.mouseLocked = false;
  const pointerLocked = () => document.pointerLockElement === display;
  const mouseButton = (b) => [0, 2, 1][b] ?? -1; // DOM buttons: 0 left, 1 middle, 2 right
  function queueMouse(e) {
    mouse.events.push(e);
    if (wakeProgram) wakeProgram();
  }
  function mousePush(kind, a, b) {
    if (running && mouse.wanted) queueMouse({ kind, a, b });
  }
  function pointOnPicture(e) {
    const r = display.getBoundingClientRect();
    const at = (v, from, size) => Math.min(65535, Math.max(0, Math.floor(((v - from) / size) * 65536)));
    return [at(e.clientX, r.left, r.width), at(e.clientY, r.top, r.height)];
  }
  function releaseMouse() {
    if (pointerLocked()) document.exitPointerLock();
    mouse.touch = null;
    queueMouse({ kind: MouseReleaseAll, a: 0, b: 0 });
  }
  display.addEventListener('mousedown', (e) => {
    if (!running || !mouse.wanted) return;
    e.preventDefault();
    if (!pointerLocked()) {
      const asked = display.requestPointerLock();
      if (asked && asked.catch) asked.catch(() => {});
      return;
    }
    if (mouseButton(e.button) >= 0) mousePush(MouseButton, mouseButton(e.button), 1);
  });
  document.addEventListener('mouseup', (e) => {
    if (pointerLocked() && mouseButton(e.button) >= 0) mousePush(MouseButton, mouseButton(e.button), 0);
  });
  document.addEventListener('mousemove', (e) => {
    if (pointerLocked() && (e.movementX || e.movementY)) mousePush(MouseMove, e.movementX, e.movementY);
  });
  display.addEventListener('contextmenu', (e) => mouse.wanted && e.preventDefault());
  document.addEventListener('pointerlockchange', () => {
    status.mouseLocked = pointerLocked();
    if (!status.mouseLocked) queueMouse({ kind: MouseReleaseAll, a: 0, b: 0 });
  });
  // Touch: the first finger down is the mouse; no mouse events are made from it.
  display.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch' || !running || !mouse.wanted || mouse.touch !== null) return;
    e.preventDefault();
    mouse.touch = e.pointerId;
    mousePush(MousePoint, ...pointOnPicture(e));
    mousePush(MouseButton, 0, 1);
  });
  display.addEventListener('pointermove', (e) => {
    if (e.pointerId === mouse.touch) mousePush(MousePoint, ...pointOnPicture(e));
  });
  for (const type of ['pointerup', 'pointercancel']) {
    display.addEventListener(type, (e) => {
      if (e.pointerId !== mouse.touch) return;
      mouse.touch = null;
      mousePush(MousePoint, ...pointOnPicture(e));
      mousePush(MouseButton, 0, 0);
    });
  }
  window.addEventListener('blur', () => (mouse.touch !== null || pointerLocked()) && releaseMouse());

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
    const shot = document.createElement('canvas');
    shot.width = picture.width;
    shot.height = picture.height;
    const c = shot.getContext('2d');
    const image = c.createImageData(shot.width, shot.height);
    image.data.set(pictureRGBA());
    c.putImageData(image, 0, 0);
    shot.toBlob((blob) => {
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
  // The stage also changes when the bar above it takes a second line for a message.
  if (window.ResizeObserver) new ResizeObserver(() => fitScreen()).observe(stage);

  function setMessage(message) {
    $('message').textContent = message;
  }

  // ---- touch --------------------------------------------------------------------------------
  // On a touch screen only (or with ?touch=on): a direction pad and buttons that press the keys
  // the page names (config.pad, config.buttons), each finger on its own, so a direction and a
  // button can be held at once; and a Type button that opens the phone's own keyboard for a
  // program that waits for a digit or a letter. Touches on the screen itself are left alone:
  // they belong to the mouse (the int 33h driver), not to these controls.
  const Directions = ['up', 'down', 'left', 'right'];
  const typing = document.createElement('input');
  let typeButton = null;
  const padKeysOn = new Set();

  function press(code) {
    if (running) queue({ kind: Down, code });
  }
  function release(code) {
    if (running) queue({ kind: Up, code });
  }

  // A pointer held on an element: down, its moves and its end, followed even off the element.
  function hold(element, onDown, onMove, onUp) {
    let pointer = null;
    element.addEventListener('pointerdown', (e) => {
      if (pointer !== null) return;
      pointer = e.pointerId;
      try {
        element.setPointerCapture(e.pointerId);
      } catch (error) {
        // a synthetic pointer cannot be captured; its events come here anyway
      }
      e.preventDefault();
      resumeAudio();
      onDown(e);
    });
    element.addEventListener('pointermove', (e) => {
      if (e.pointerId === pointer && onMove) onMove(e);
    });
    const end = (e) => {
      if (e.pointerId !== pointer) return;
      pointer = null;
      onUp(e);
    };
    element.addEventListener('pointerup', end);
    element.addEventListener('pointercancel', end);
    element.addEventListener('lostpointercapture', end);
    element.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  function buildTouch() {
    if (config.pad) {
      const pad = document.createElement('div');
      pad.className = 'pad';
      pad.setAttribute('aria-label', 'direction pad');
      const marks = {};
      for (const d of Directions) {
        marks[d] = document.createElement('span');
        marks[d].className = d;
        pad.appendChild(marks[d]);
      }
      // Eight directions from where the finger is, with a dead middle.
      const aim = (e) => {
        const r = pad.getBoundingClientRect();
        const dx = (e.clientX - (r.left + r.width / 2)) / (r.width / 2);
        const dy = (e.clientY - (r.top + r.height / 2)) / (r.height / 2);
        const want = new Set();
        if (Math.hypot(dx, dy) > 0.25) {
          const angle = Math.atan2(dy, dx); // 0 right, pi/2 down
          const sector = Math.round(angle / (Math.PI / 4)); // -4..4
          if ([-1, 0, 1].includes(sector)) want.add('right');
          if ([3, 4, -4, -3].includes(sector)) want.add('left');
          if ([1, 2, 3].includes(sector)) want.add('down');
          if ([-1, -2, -3].includes(sector)) want.add('up');
        }
        steer(want);
      };
      const steer = (want) => {
        Directions.forEach((d, i) => {
          const code = config.pad[i];
          if (want.has(d) && !padKeysOn.has(d)) {
            padKeysOn.add(d);
            press(code);
          } else if (!want.has(d) && padKeysOn.has(d)) {
            padKeysOn.delete(d);
            release(code);
          }
          marks[d].classList.toggle('on', want.has(d));
        });
      };
      hold(pad, aim, aim, () => steer(new Set()));
      touchArea.appendChild(pad);
    }
    const buttons = document.createElement('div');
    buttons.className = 'buttons';
    for (const { label, code } of config.buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.code = code;
      hold(
        button,
        () => {
          button.classList.add('on');
          press(code);
        },
        null,
        () => {
          button.classList.remove('on');
          release(code);
        },
      );
      buttons.appendChild(button);
    }
    touchArea.appendChild(buttons);
    // The phone's keyboard types into a field out of sight; each character is a key tapped.
    typeButton = document.createElement('button');
    typeButton.type = 'button';
    typeButton.className = 'type';
    typeButton.textContent = 'Type';
    typeButton.title = "Type a digit or a letter with the phone's keyboard";
    typeButton.addEventListener('click', () => {
      typing.value = '';
      typing.focus();
    });
    touchArea.appendChild(typeButton);
    typing.id = 'typing';
    typing.setAttribute('autocomplete', 'off');
    typing.setAttribute('autocapitalize', 'off');
    typing.setAttribute('autocorrect', 'off');
    typing.setAttribute('spellcheck', 'false');
    typing.setAttribute('aria-label', 'typed keys');
    typing.addEventListener('input', () => {
      for (const c of typing.value) typeCharacter(c);
      typing.value = '';
    });
    document.body.appendChild(typing);
  }

  // A character typed on the phone's keyboard: the key that types it on a PC, pressed and let go
  // a moment later (a program reading the keyboard's state sees it held for a few frames).
  function typeCharacter(c) {
    let code = null;
    let shift = false;
    if (/^[0-9]$/.test(c)) code = 'Digit' + c;
    else if (/^[a-z]$/.test(c)) code = 'Key' + c.toUpperCase();
    else if (/^[A-Z]$/.test(c)) [code, shift] = ['Key' + c, true];
    else if (c === ' ') code = 'Space';
    else if (c === '\n') code = 'Enter';
    if (!code) return;
    if (shift) press('ShiftLeft');
    press(code);
    setTimeout(() => {
      release(code);
      if (shift) release('ShiftLeft');
    }, 60);
  }

  function touchModeChanged(textMode) {
    if (typeButton) typeButton.classList.toggle('wanted', textMode);
  }

  function showTouch(on) {
    if (on === status.touch) return;
    if (on && !touchArea.firstChild) buildTouch();
    status.touch = on;
    touchArea.hidden = !on;
    document.body.classList.toggle('touch', on);
    fitScreen();
  }

  function touchWanted() {
    if (pageSettings.touch !== 'auto') return pageSettings.touch === 'on';
    return navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia('(any-pointer: coarse)').matches);
  }
  // A touch screen that did not say so shows itself at its first touch.
  window.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch' && pageSettings.touch === 'auto') showTouch(true);
  }, true);

  // ---- sound ----------------------------------------------------------------------------------
  // Browsers start sound only after a click or a key: the gesture that starts the program makes
  // the page's one audio context, window.zentarAudioContext, and later gestures wake it again
  // when the browser suspended it.
  function resumeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (!window.zentarAudioContext) {
      try {
        window.zentarAudioContext = new Context();
      } catch (e) {
        return;
      }
    }
    if (window.zentarAudioContext.state === 'suspended') window.zentarAudioContext.resume().catch(() => {});
  }

  // ---- saves ----------------------------------------------------------------------------------
  // Every file the program writes (closes after writing) is kept in the browser's IndexedDB for
  // this page (its folder on its site), and put back where it was before the program starts
  // again: a high-score table, a saved game. Not kept: /tmp, /dev, /proc, the input script.
  // Deleting or renaming a file does the same to the kept copy. Clear saves forgets them all.
  const saves = {
    db: null,
    files: new Map(), // path -> Uint8Array, as kept
    page: location.pathname.replace(/[^/]*$/, ''),
  };
  const NotKept = /^\/(tmp|dev|proc|zentar-input)(\/|$)/;

  function savesRequest(mode, work) {
    return new Promise((resolve, reject) => {
      if (!saves.db) {
        resolve(null);
        return;
      }
      const transaction = saves.db.transaction('files', mode);
      const result = work(transaction.objectStore('files'));
      transaction.oncomplete = () => resolve(result && 'result' in result ? result.result : null);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });
  }
  const saveKey = (path) => [saves.page, path];
  const pageRange = () => IDBKeyRange.bound([saves.page, ''], [saves.page, '\uffff']);

  async function openSaves() {
    try {
      saves.db = await new Promise((resolve, reject) => {
        const request = indexedDB.open('zentar-saves', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('blocked'));
      });
      const [keys, values] = await Promise.all([
        savesRequest('readonly', (store) => store.getAllKeys(pageRange())),
        savesRequest('readonly', (store) => store.getAll(pageRange())),
      ]);
      keys.forEach((key, i) => saves.files.set(key[1], new Uint8Array(values[i])));
    } catch (e) {
      saves.db = null; // no storage for this page (a private window, a sandboxed frame)
      console.log(`${config.program}: saved files are not kept: ${e && e.message ? e.message : e}`);
    }
    savesChanged();
  }

  function savesChanged() {
    status.saves = Array.from(saves.files.keys()).sort();
    $('clear-saves').hidden = saves.files.size === 0;
  }

  function keep(path, bytes) {
    saves.files.set(path, bytes);
    savesChanged();
    savesRequest('readwrite', (store) => store.put(bytes, saveKey(path))).catch((e) => setMessage(`${path} could not be saved: ${e.message}`));
  }

  function forget(path) {
    if (!saves.files.delete(path)) return;
    savesChanged();
    savesRequest('readwrite', (store) => store.delete(saveKey(path))).catch(() => {});
  }

  async function clearSaves() {
    const count = saves.files.size;
    saves.files.clear();
    savesChanged();
    try {
      await savesRequest('readwrite', (store) => store.delete(pageRange()));
      setMessage(`${count} saved file${count === 1 ? '' : 's'} forgotten: the next run starts without them.`);
    } catch (e) {
      setMessage(`The saved files could not be cleared: ${e.message}`);
    }
  }
  $('clear-saves').addEventListener('click', clearSaves);

  // The kept files into the program's file system, and its writes watched from then on.
  function restoreAndWatch(m) {
    const FS = m.FS;
    for (const [path, bytes] of saves.files) {
      try {
        const folder = path.replace(/\/[^/]*$/, '');
        if (folder) FS.mkdirTree(folder);
        FS.writeFile(path, bytes);
      } catch (e) {
        console.log(`${config.program}: ${path}: not put back: ${e}`);
      }
    }
    const close = FS.close;
    const unlink = FS.unlink;
    const rename = FS.rename;
    const fullPath = (path) => {
      try {
        return FS.lookupPath(path, { follow: false }).path;
      } catch (e) {
        return path.startsWith('/') ? path : null;
      }
    };
    FS.close = function (stream) {
      const written = (stream.flags & 3) !== 0 && stream.path && FS.isFile(stream.node.mode);
      const path = written ? stream.path : null;
      const result = close.apply(this, arguments);
      if (path && !NotKept.test(path)) keep(path, FS.readFile(path));
      return result;
    };
    FS.unlink = function (path) {
      const full = fullPath(path);
      const result = unlink.apply(this, arguments);
      if (full) forget(full);
      return result;
    };
    FS.rename = function (from, to) {
      const full = fullPath(from);
      const result = rename.apply(this, arguments);
      if (full && saves.files.has(full)) {
        forget(full);
        const target = fullPath(to);
        if (target && !NotKept.test(target)) keep(target, FS.readFile(target));
      }
      return result;
    };
  }

  // ---- what the frontend calls ----------------------------------------------------------------
  const page = {
    // The displayed mode changed: width 0 is the text screen.
    mode(width, height) {
      status.width = width;
      status.height = height;
      screen.classList.toggle('graphics', width > 0);
      $('screenshot').disabled = width === 0;
      touchModeChanged(width === 0);
      if (width > 0) {
        pictureSized(width, height);
      } else {
        showText();
      }
    },
    // At every retrace; frames count from 1.
    retrace(frame, seen) {
      const now = performance.now();
      if (status.lastRetraceMs !== null) {
        ++status.intervals;
        if (now - status.lastRetraceMs > 20) ++status.lateIntervals;
      }
      status.frame = frame;
      status.retracesSeen = seen;
      status.lastRetraceMs = now;
      if (status.firstFrameMs === null) status.firstFrameMs = status.lastRetraceMs;
    },
    // A new picture: width x height palette indices, and the 256 colours as RGBA when they
    // changed (null: the ones given last).
    picture(indices, width, height, palette) {
      if (!picture.indices || width !== picture.width || height !== picture.height) page.mode(width, height);
      picture.indices.set(indices);
      if (palette) {
        picture.palette.set(palette);
        picture.fresh = true;
      }
      picture.converted = false;
      ++status.pictures;
      if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
      if (offscreen()) {
        drawDisplay();
      } else {
        redraw();
      }
    },
    // The picture given last is to be kept as frame `frame` (capture settings).
    capture(frame) {
      const w = picture.width;
      const h = picture.height;
      const rgba = pictureRGBA();
      const rgb = new Uint8Array(w * h * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
      }
      status.captures.set(frame, { width: w, height: h, rgb });
    },
    // The sleep of a program waiting for input ends when this is called (null: none).
    get wake() {
      return wakeProgram;
    },
    set wake(f) {
      wakeProgram = f;
    },
    // The next queued input event, { kind, code }, or undefined.
    nextEvent() {
      return events.shift();
    },
    gamepads: readGamepads,
    // Whether the program has reset its mouse driver, at every pump; then the next mouse event,
    // { kind, a, b }, or undefined.
    // (Asked at every retrace: the style is written only when it changes, since each write
    // has the browser work out the page's style again.)
    mouseWanted(wanted) {
      if (wanted === mouse.wanted) return;
      mouse.wanted = wanted;
      display.style.touchAction = wanted ? 'none' : '';
    },
    nextMouse() {
      return mouse.events.shift();
    },
  };

  // ---- failures -------------------------------------------------------------------------------
  // Shown over the stage, in words, with what to do; the page goes on answering.
  function fail(title, what, todo) {
    running = false;
    events = [];
    status.state = 'failed';
    status.failure = { title, what, todo };
    $('start').hidden = true;
    $('failure-title').textContent = title;
    $('failure-what').textContent = what;
    $('failure-todo').textContent = todo || '';
    $('failure').hidden = false;
    setMessage(title);
    console.log(`${config.program}: ${title}: ${what} ${todo || ''}`);
  }

  const FilesToUpload = () =>
    ['index.html', `${config.program}.js`, `${config.program}.wasm`]
      .concat(config.files.data ? [`${config.program}.data`] : [])
      .concat(['page.js', 'page.css'])
      .join(', ');

  class LoadFailure extends Error {
    constructor(title, what, todo) {
      super(what);
      this.title = title;
      this.todo = todo;
    }
  }

  // ---- loading --------------------------------------------------------------------------------
  // The program's files are fetched with a progress bar while the start screen waits for the
  // player; the script is run from what was fetched, the machine code compiled once, and the
  // data package handed to the runtime (so a run again loads nothing).
  const loaded = { script: false, wasmModule: null, data: null };
  const progress = new Map(); // file -> [loaded, size]

  function showProgress() {
    let done = 0;
    let size = 0;
    for (const [got, total] of progress.values()) {
      done += got;
      size += Math.max(total, got);
    }
    status.loaded = done;
    status.size = size;
    const bar = $('progress');
    bar.value = size ? done / size : 0;
    if (status.state === 'loading') {
      $('start-status').textContent = `loading... ${size ? Math.floor((100 * done) / size) : 0} %`;
    }
  }

  async function fetchFile(file, expected) {
    progress.set(file, [0, expected || 0]);
    showProgress();
    let response;
    try {
      response = await fetch(file);
    } catch (e) {
      throw new LoadFailure(
        `${file} could not be loaded`,
        `The browser could not fetch ${file} (${e.message}).`,
        'Check the connection and reload the page.',
      );
    }
    if (!response.ok) {
      throw new LoadFailure(
        `${file} is missing`,
        `The server has no ${file} beside this page (it answered ${response.status}${response.statusText ? ' ' + response.statusText : ''} for ${new URL(file, location.href).href}).`,
        `Upload every file web/page.sh made, into the same folder: ${FilesToUpload()}.`,
      );
    }
    const size = expected || Number(response.headers.get('Content-Length')) || 0;
    progress.set(file, [0, size]);
    if (!response.body || !response.body.getReader) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      progress.set(file, [bytes.length, size]);
      showProgress();
      return bytes;
    }
    const reader = response.body.getReader();
    const chunks = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
      progress.set(file, [got, size]);
      showProgress();
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  function runScript(file, bytes) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      const url = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
      script.src = url;
      script.onload = () => {
        URL.revokeObjectURL(url);
        resolve();
      };
      script.onerror = () => reject(new LoadFailure(`${file} could not be run`, `${file} is not the page's program script.`, `Upload ${file} again, as web/page.sh made it.`));
      document.head.appendChild(script);
    });
  }

  async function load() {
    if (location.protocol === 'file:') {
      throw new LoadFailure(
        'This page was opened from a file',
        'Browsers do not let a page opened from a file (file://) load its program.',
        'Serve the folder over http instead: for example run "python3 -m http.server" in the folder and open http://127.0.0.1:8000/ (or put the folder on any web host).',
      );
    }
    if (typeof WebAssembly !== 'object') {
      throw new LoadFailure('This browser cannot run the program', 'It has no WebAssembly.', 'Open the page in a current browser.');
    }
    const name = config.program;
    const files = config.files;
    const wanted = [fetchFile(`${name}.js`, files.js), fetchFile(`${name}.wasm`, files.wasm)];
    if (files.data) wanted.push(fetchFile(`${name}.data`, files.data));
    const [script, wasm, data] = await Promise.all(wanted);
    try {
      loaded.wasmModule = await WebAssembly.compile(wasm);
    } catch (e) {
      throw new LoadFailure(`${name}.wasm is damaged`, `The browser could not compile ${name}.wasm: ${e.message}`, `Upload ${name}.wasm again, as web/page.sh made it (as a binary file).`);
    }
    loaded.data = data || null;
    await runScript(`${name}.js`, script);
    if (typeof window[config.factory] !== 'function') {
      throw new LoadFailure(`${name}.js could not be run`, `${name}.js does not start a program.`, `Upload ${name}.js again, as web/page.sh made it.`);
    }
  }

  // ---- running the program --------------------------------------------------------------------
  function ended(message) {
    running = false;
    events = [];
    releaseMouse();
    mouse.events = [];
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

  // The machine's refusal of a setting ("zentar: ZENTAR_CLOCK: ...", exit status 2) in words.
  let refusedSetting = null;
  function printedError(line) {
    const m = /^zentar: ZENTAR_([A-Z_]+): (.*)$/.exec(String(line));
    if (m && refusedSetting === null) refusedSetting = { name: m[1].toLowerCase(), why: m[2] };
    printError(line);
  }

  async function start() {
    status.state = 'starting';
    status.exitStatus = null;
    status.frame = 0;
    status.retracesSeen = 0;
    status.pictures = 0;
    status.firstFrameMs = null;
    status.firstPictureMs = null;
    status.lastRetraceMs = null;
    status.intervals = 0;
    status.lateIntervals = 0;
    status.captures = new Map();
    ++status.runs;
    refusedSetting = null;
    lines = [];
    showText();
    events = [];
    $('ended').hidden = true;
    $('start').hidden = true;
    page.mode(0, 0);
    const input = await fetchInput();
    const inputName = inputUrl === null ? null : inputUrl.split('/').pop().split('?')[0] || 'input';
    const settings = Object.assign({}, env);
    // A script that could not be fetched is named anyway: the machine reports it missing.
    if (inputName !== null) settings.ZENTAR_INPUT = '/zentar-input/' + inputName;
    const factory = window[config.factory];
    const options = {
      zentarPage: page,
      print,
      printErr: printedError,
      stdin: () => null, // the keyboard is the page's; standard input is at its end
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(loaded.wasmModule, imports).then(
          (instance) => receive(instance, loaded.wasmModule),
          (e) => fail(`${config.program}.wasm could not be started`, String(e.message || e), 'Reload the page; if it stays, build the page again with web/page.sh.'),
        );
        return {};
      },
      // A copy each run: the program may change its files in memory.
      getPreloadedPackage: () => (loaded.data ? loaded.data.slice().buffer : null),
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
        const m = this;
        restoreAndWatch(m);
        status.state = 'running';
        running = true;
        setMessage('');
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
        if (status.state !== 'ended' && status.state !== 'failed') {
          status.state = 'ended';
          status.exitStatus = code;
          if (code === 2 && refusedSetting && status.frame === 0) {
            const given = status.settings[refusedSetting.name];
            fail(
              'A setting in the address was refused',
              `${refusedSetting.name}=${given === undefined ? '' : given}: ${refusedSetting.why}.`,
              `Correct or remove ${refusedSetting.name} in the page's address (docs/settings.md lists the values).`,
            );
            status.exitStatus = code;
          } else {
            ended(`${config.program} ended with exit status ${code}`);
          }
        }
        throw toThrow;
      },
      onAbort(what) {
        if (status.state === 'failed') return;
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

  // The start screen: the gesture may come before the files are in; the program starts as
  // soon as both are there.
  let startWanted = false;
  let startable = false;
  function wantStart() {
    resumeAudio();
    startWanted = true;
    if (startable) {
      startable = false;
      start();
    } else if (status.state === 'loading') {
      $('start-status').textContent = 'starting when loaded...';
    }
  }
  $('start').addEventListener('pointerdown', (e) => {
    if (status.state !== 'ready' && status.state !== 'loading') return;
    e.preventDefault();
    wantStart();
  });

  $('again').addEventListener('click', () => {
    resumeAudio();
    start();
  });
  window.zentar.clearSaves = clearSaves;
  window.zentar.savedText = (path) => (saves.files.has(path) ? new TextDecoder().decode(saves.files.get(path)) : null);
  showTouch(touchWanted());
  fitScreen();
  if (settingsRefused) {
    fail('A setting in the address was refused', settingsRefused.what, settingsRefused.todo);
  } else {
    Promise.all([load(), openSaves()]).then(
      () => {
        if (status.state !== 'loading') return;
        status.state = 'ready';
        $('start').classList.add('ready');
        $('start-status').textContent = 'click or press a key to start';
        startable = true;
        if (startWanted) wantStart();
      },
      (e) => {
        if (e instanceof LoadFailure) fail(e.title, e.message, e.todo);
        else fail('The page could not load its program', String(e && e.message ? e.message : e), 'Reload the page.');
      },
    );
  }
})();
