#!/usr/bin/env node
// Browser tests of the kit's pages: headless Chromium driven over its DevTools protocol, the
// pages of `make web` on a static server on 127.0.0.1, the native programs beside them as the
// reference.
//
//   node tests/web/run.js [--site DIR] [--native BUILD] [--only PATTERN] [--browser chromium|firefox]
//
// Firefox is driven through its own remote protocol (tests/web/bidi.js); what only Chromium's
// protocol gives (a slowed line for the progress bar, downloads for the screenshot) is left out
// there and said so; a test that cannot run at all (WebGL where the browser has none) is
// reported as skipped.
// DIR is the folder `make web` built (build-web/site), BUILD the native build (build) with the
// same programs and data. Prints one line per test and, at the end,
// "N passed, N failed"; exits non-zero when a test failed.
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const cdp = require('./cdp');
const bidi = require('./bidi');
const { decodePng, readPng } = require('./png');
const { serve } = require('../../web/serve');

const root = path.resolve(__dirname, '..', '..');
const options = { site: path.join(root, 'build-web', 'site'), native: path.join(root, 'build'), browser: 'chromium' };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!['site', 'native', 'only', 'browser'].includes(name) || process.argv[i + 1] === undefined
      || (name === 'browser' && !['chromium', 'firefox'].includes(process.argv[i + 1]))) {
    console.error('usage: node tests/web/run.js [--site DIR] [--native BUILD] [--only PATTERN] [--browser chromium|firefox]');
    process.exit(2);
  }
  options[name] = process.argv[i + 1];
}
// Firefox's protocol runs over a WebSocket: node 20 has the client behind a flag.
if (options.browser === 'firefox' && typeof WebSocket !== 'function') {
  const again = spawnSync(process.execPath, ['--experimental-websocket', ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(again.status === null ? 1 : again.status);
}
options.site = path.resolve(options.site);
options.native = path.resolve(options.native);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Thrown by a test that cannot run in this browser: reported as skipped, with the reason.
class Skip extends Error {}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
}

// ---- the world the tests run in ---------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zentar-web-test-'));
const scripts = path.join(work, 'scripts');
fs.mkdirSync(scripts);
let browser = null;
let base = null;

function writeScript(name, text) {
  fs.writeFileSync(path.join(scripts, name), text);
  return `/scripts/${name}`;
}

let opened = [];

// Opens a page and, unless start is false, starts its program as a player does: a click on the
// start screen once it says so.
async function openPage(pagePath, { width = 1024, height = 768, beforeLoad = null, start = true, mobile = false } = {}) {
  const page = await browser.newPage();
  opened.push(page);
  await page.send('Emulation.setDeviceMetricsOverride', {
    width,
    height,
    deviceScaleFactor: mobile ? 2 : 1,
    mobile,
  });
  if (mobile) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  if (beforeLoad) {
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: beforeLoad });
  }
  await page.navigate(base + pagePath);
  await page.send('Page.bringToFront');
  if (start) await startPage(page, mobile);
  return page;
}

async function centreOf(page, selector) {
  return page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
}

async function click(page, selector) {
  const { x, y } = await centreOf(page, selector);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
}

// A click on the start screen, or on a phone a tap.
async function startPage(page, byTouch = false) {
  const state = await page.until("zentar.state === 'ready' || zentar.state === 'failed' ? zentar.state : ''", 30000);
  if (state === 'failed') throw new Error(`the page failed: ${JSON.stringify(await page.evaluate('zentar.failure'))}`);
  if (byTouch) {
    const { x, y } = await centreOf(page, '#start');
    await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 9 }] });
    await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    await click(page, '#start');
  }
  await page.until("zentar.state !== 'ready'");
}

async function waitEnded(page, timeoutMs = 60000) {
  await page.until("zentar.state === 'ended' || zentar.state === 'failed'", timeoutMs);
  return page.evaluate('({ state: zentar.state, exitStatus: zentar.exitStatus, text: zentar.text() })');
}

// The template game ends on Esc, then asks for the pilot's name, which Esc leaves out: Esc is
// given again until the program has ended, however long the host takes to reach the prompt.
async function escUntilEnded(page, press) {
  for (let i = 0; i < 60; ++i) {
    await press();
    await sleep(250);
    if (await page.evaluate("zentar.state === 'ended' || zentar.state === 'failed'")) break;
  }
  return waitEnded(page);
}

async function pageCaptures(page) {
  const frames = await page.evaluate('Array.from(zentar.captures.keys())');
  const captures = new Map();
  for (const frame of frames) {
    const c = await page.evaluate(`zentar.captureBase64(${frame})`);
    captures.set(frame, { width: c.width, height: c.height, rgb: Buffer.from(c.rgb, 'base64') });
  }
  return captures;
}

async function snapshot(page) {
  const c = await page.evaluate('zentar.snapshot()');
  assert(c, 'no picture to take');
  return Buffer.from(c.rgb, 'base64');
}

// Runs a native program headless from its bin directory, with standard input at its end, and
// returns its status, output and captured frames.
function runNative(program, env) {
  const dir = fs.mkdtempSync(path.join(work, `native-${program}-`));
  // The template game is built with its art in its own directory.
  const cwd = path.join(options.native, program === 'game' ? 'examples/template' : 'bin');
  const result = spawnSync(path.join(cwd, program), [], {
    cwd,
    env: Object.assign({}, process.env, { ZENTAR_DISPLAY: 'headless', ZENTAR_CAPTURE: dir }, env),
    stdio: ['ignore', 'pipe', 'pipe'],
    timeout: 120000,
  });
  if (result.error) throw new Error(`${program}: ${result.error.message}`);
  const captures = new Map();
  for (const name of fs.readdirSync(dir)) {
    const m = /^frame-(\d+)\.png$/.exec(name);
    if (m) captures.set(Number(m[1]), readPng(path.join(dir, name)));
  }
  return {
    status: result.status,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString(),
    captures,
  };
}

// The page's text screen holds what the program printed (and its messages), line by line.
function assertPrinted(pageText, nativeOutput, what) {
  const want = nativeOutput.split('\n').filter((l) => l.trim() !== '');
  const have = pageText.split('\n');
  let at = 0;
  for (const line of want) {
    const found = have.indexOf(line, at);
    assert(found >= 0, `${what}: the page does not show ${JSON.stringify(line)}; it shows:\n${pageText}`);
    at = found + 1;
  }
}

function assertSameFrames(pageCaps, native, what) {
  const pageFrames = Array.from(pageCaps.keys()).sort((a, b) => a - b);
  const nativeFrames = Array.from(native.keys()).sort((a, b) => a - b);
  assert(nativeFrames.length > 0, `${what}: the native run captured nothing`);
  assertEqual(pageFrames, nativeFrames, `${what}: frames captured`);
  for (const frame of nativeFrames) {
    const p = pageCaps.get(frame);
    const n = native.get(frame);
    assertEqual([p.width, p.height], [n.width, n.height], `${what}: size of frame ${frame}`);
    if (!p.rgb.equals(n.rgb)) {
      let differing = 0;
      for (let i = 0; i < n.rgb.length; ++i) differing += p.rgb[i] !== n.rgb[i] ? 1 : 0;
      throw new Error(`${what}: frame ${frame}: ${differing} of ${n.rgb.length} bytes differ`);
    }
  }
}

// ---- keys through the protocol ----------------------------------------------------------------
const KEYS = {
  ArrowRight: { key: 'ArrowRight', vk: 39 },
  ArrowLeft: { key: 'ArrowLeft', vk: 37 },
  ArrowDown: { key: 'ArrowDown', vk: 40 },
  ArrowUp: { key: 'ArrowUp', vk: 38 },
  Escape: { key: 'Escape', vk: 27 },
  Digit1: { key: '1', vk: 49, text: '1' },
  Digit2: { key: '2', vk: 50, text: '2' },
  Space: { key: ' ', vk: 32, text: ' ' },
  Tab: { key: 'Tab', vk: 9 },
  Backspace: { key: 'Backspace', vk: 8 },
  PageDown: { key: 'PageDown', vk: 34 },
  AltLeft: { key: 'Alt', vk: 18 },
  Enter: { key: 'Enter', vk: 13, text: '\r' },
};

async function key(page, type, code, autoRepeat = false, modifiers = 0) {
  const k = KEYS[code];
  const params = { type, code, key: k.key, windowsVirtualKeyCode: k.vk, autoRepeat, modifiers };
  if (type === 'keyDown' && k.text) params.text = k.text;
  await page.send('Input.dispatchKeyEvent', params);
}

// Waits until the program has run n more frames: what it does with input takes it frames, and a
// loaded host may take longer over them than a quiet one.
async function framesPass(page, n) {
  const frame = await page.evaluate('zentar.frame');
  await page.until(`zentar.frame >= ${frame + n}`);
}

async function tap(page, code) {
  await key(page, 'keyDown', code);
  await sleep(60);
  await key(page, 'keyUp', code);
}

// ---- the tests ----------------------------------------------------------------------------------
const tests = [];
function test(name, fn) {
  tests.push({ name, fn });
}

// One frame of each effect of the intro, as scripts/run-demo picks them: start-up waits 60
// retraces; a fade takes 4 retraces a pass (29 passes at step 8, 20 at step 12); a frame
// presented after retrace r is seen from retrace r + 1.
function introFrames() {
  const fadeIn = 61;
  const slide = fadeIn + 117;
  const fadeOut = slide + 520;
  const zoom = fadeOut + 116;
  const stretch = zoom + 131;
  const squares = stretch + 119;
  const planes = squares + 360;
  return [fadeIn + 58, slide + 160, fadeOut + 40, zoom + 47, zoom + 90, stretch + 60,
    squares + 30, planes + 300, planes + 640];
}

// Each program in the fast clock with scripted input, beside the same run of the native
// program: the same exit status, the same text, and the canvas at the captured frames equal
// to the native capture byte for byte.
const scrollMoves = '100 down right\n160 up right\n200 down left\n330 up left\n400 tap esc\n';
const joystickCalibration = [
  '70 joy 1 x 0', '70 joy 1 y 0', '70 joy 1 button 1 down', '75 joy 1 button 1 up',
  '80 joy 1 x 1000', '80 joy 1 y 1000', '80 joy 1 button 2 down', '85 joy 1 button 2 up',
  '90 joy 1 x 500', '90 joy 1 y 500', '90 joy 1 button 1 down', '95 joy 1 button 1 up',
  '120 joy 1 x 1000', '120 joy 1 y 250', '140 joy 1 button 2 down', '160 joy 2 plug',
  '200 tap esc', '',
].join('\n');
const sameAsNative = [
  // Both ways the page draws: WebGL (taken where it runs on a GPU; asked for here, where the
  // browser may have only a software one) and a 2D canvas.
  { program: 'introdemo', name: 'introdemo drawn with WebGL', draw: 'webgl', script: null, frames: introFrames().join(','), drawing: 'webgl' },
  { program: 'introdemo', name: 'introdemo drawn in 2D', draw: '2d', script: null, frames: introFrames().join(','), drawing: '2d' },
  { program: 'scrolldemo', name: 'scrolldemo VGA', script: `1 type 1\n${scrollMoves}`, frames: '90,150,180,250,390' },
  { program: 'scrolldemo', name: 'scrolldemo SVGA', script: `1 type 2\n${scrollMoves}`, frames: '90,150,180,250,390' },
  { program: 'joystick', script: joystickCalibration, frames: '110,130,150,170,190' },
  { program: 'game', script: '70 down right\n100 up right\n110 down up\n125 up up\n140 tap esc\n160 type Ace\\n\n', frames: '65,90,130' },
  { program: 'mouse', script: '70 mouse to 100 50\n80 mouse left click\n90 mouse by 40 20\n95 mouse right down\n100 mouse left click\n110 tap esc\n', frames: '75,85,105' },
];
for (const c of sameAsNative) {
  const name = c.name || c.program;
  test(`${name}: fast clock and script, the same as the native program`, async () => {
    const params = new URLSearchParams({ clock: 'fast', capture: 'frames', capture_frames: c.frames });
    if (c.draw) params.set('draw', c.draw);
    const env = { ZENTAR_CLOCK: 'fast', ZENTAR_CAPTURE_FRAMES: c.frames };
    if (c.script) {
      const file = `${name.replace(/ /g, '-')}.txt`;
      params.set('input', writeScript(file, c.script));
      env.ZENTAR_INPUT = path.join(scripts, file);
    }
    const native = runNative(c.program, env);
    const page = await openPage(`${c.program}/?${params}`);
    if (c.draw === 'webgl' && !(await page.evaluate("!!document.createElement('canvas').getContext('webgl')"))) {
      throw new Skip('this browser has no WebGL here');
    }
    const end = await waitEnded(page);
    assertEqual(end.state, 'ended', `${name}: state`);
    assertEqual(end.exitStatus, native.status, `${name}: exit status`);
    const drawn = await page.evaluate('({ pictures: zentar.pictures, first: zentar.firstPictureMs, drawing: zentar.drawing })');
    assert(drawn.pictures > 0 && drawn.first !== null, `${name}: no picture was drawn`);
    if (c.drawing) assertEqual(drawn.drawing, c.drawing, `${name}: the way the page draws`);
    assertPrinted(end.text, native.stdout, name);
    assertSameFrames(await pageCaptures(page), native.captures, name);
    await page.close();
  });
}

// The sound example's frames as the page got them, against the native run's sound.wav: the
// same samples, frame for frame, from the page's first block on.
test('sound: the page gets the same samples as the native run', async () => {
  const script = '80 tap space\n120 tap enter\n200 tap esc\n';
  const params = new URLSearchParams({ clock: 'fast', capture: 'frames', input: writeScript('sound.txt', script) });
  const dir = fs.mkdtempSync(path.join(work, 'native-sound-'));
  const cwd = path.join(options.native, 'bin');
  const result = spawnSync(path.join(cwd, 'sound'), [], {
    cwd,
    env: Object.assign({}, process.env, {
      ZENTAR_DISPLAY: 'headless', ZENTAR_CLOCK: 'fast', ZENTAR_CAPTURE: dir,
      ZENTAR_INPUT: path.join(scripts, 'sound.txt'),
    }),
    stdio: 'ignore',
    timeout: 120000,
  });
  assertEqual(result.status, 0, 'sound: native exit status');
  const wav = fs.readFileSync(path.join(dir, 'sound.wav'));
  const native = new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + wav.length));
  const page = await openPage(`sound/?${params}`);
  const end = await waitEnded(page);
  assertEqual(end.exitStatus, 0, 'sound: exit status');
  const got = await page.evaluate(`(() => {
    const z = window.zentarAudio;
    if (!z || !z.kept) return null;
    const all = [];
    for (const block of z.kept) for (const v of block) all.push(v);
    return { first: z.first, samples: all };
  })()`);
  assert(got, 'sound: the page kept no sound');
  const from = 2 * got.first;
  const n = Math.min(got.samples.length, native.length - from);
  assert(n > 0.9 * (native.length - from),
    `sound: the page has ${got.samples.length / 2} frames from frame ${got.first}, the native run ${native.length / 2}`);
  let differing = 0, firstDiff = -1;
  for (let i = 0; i < n; i++) {
    if (got.samples[i] !== native[from + i]) {
      if (firstDiff < 0) firstDiff = i;
      differing++;
    }
  }
  assertEqual(differing, 0, `sound: samples differing of ${n} (the first at frame ${got.first + Math.floor(firstDiff / 2)})`);
  assert(native.slice(from, from + n).some((v) => v !== 0), 'sound: the compared part is silent');
  await page.close();
});

test('every page: loads, shows its first picture, offers to run again, and runs again the same', async () => {
  const frames = introFrames().slice(0, 2).join(',');
  const page = await openPage(`introdemo/?clock=fast&frame_limit=400&capture=x&capture_frames=${frames}`);
  const first = await waitEnded(page);
  assertEqual(first.exitStatus, 3, 'introdemo stopped by the frame limit');
  assert(/frame limit reached: 400 frames/.test(first.text), `the limit's message is not shown:\n${first.text}`);
  const message = await page.evaluate("document.getElementById('ended').hidden ? '' : document.getElementById('ended-message').textContent");
  assert(/exit status 3/.test(message), `the page does not say how it ended: "${message}"`);
  const before = await pageCaptures(page);
  await page.evaluate("document.getElementById('again').click()");
  await page.until('zentar.runs === 2');
  const second = await waitEnded(page);
  assertEqual(second.exitStatus, 3, 'the second run');
  const after = await pageCaptures(page);
  assertEqual(Array.from(after.keys()), Array.from(before.keys()), 'frames of the second run');
  for (const [frame, c] of before) assert(c.rgb.equals(after.get(frame).rgb), `frame ${frame} differs on the second run`);
  await page.close();
  // The others start and show their first screen (text or picture) in the realtime clock.
  for (const program of ['scrolldemo', 'joystick', 'game']) {
    const p = await openPage(`${program}/`);
    await p.until("zentar.state === 'running' && zentar.frame > 5");
    const shown = await p.evaluate('({ w: zentar.width, text: zentar.text(), pictures: zentar.pictures })');
    assert(shown.pictures > 0 || shown.text.trim() !== '', `${program} shows nothing`);
    await p.close();
  }
});

// The clock follows performance.now(): retraces come at the VGA's rate whatever the browser's
// own frame rate, through a stall of the page too; and the program is offered every retrace
// (the scroll demo waits for each one), counted by the clock as they are reported through port
// 3DAh. What is judged is the clock's own schedule, not how punctually a busy host runs the
// page: a retrace is reported when the page next runs, never before its time, so of several
// readings at each end of the measured time the one least behind its retrace's time is used.
// How many pictures the host manages to draw is a figure of tests/web/measure.js.
async function retraceReadings(page, count = 10) {
  const readings = [];
  for (let i = 0; i < count; ++i) {
    readings.push(await page.evaluate('({ frame: zentar.frame, ms: zentar.lastRetraceMs, seen: zentar.retracesSeen })'));
    await sleep(40);
  }
  return readings;
}

test('realtime clock: 70.086 Hz in 320x200 and 59.94 Hz in 640x480 over 5 s; the program sees every retrace', async () => {
  const cases = [
    { page: 'introdemo/', hz: 70.086, answer: null, stall: true },
    { page: 'scrolldemo/', hz: 70.086, answer: 'Digit1', width: 320 },
    { page: 'scrolldemo/', hz: 59.94, answer: 'Digit2', width: 640 },
  ];
  for (const c of cases) {
    const what = `${c.page}${c.answer ? ' ' + c.answer : ''}`;
    const page = await openPage(c.page);
    await page.until("zentar.state === 'running' && zentar.frame > 0", 60000);
    if (c.answer) {
      await page.until("zentar.text().includes('Press 1 for VGA, 2 for SVGA')", 60000);
      await tap(page, c.answer);
      await page.until(`zentar.width === ${c.width}`, 60000);
    }
    await sleep(300);
    const period = 1000 / c.hz;
    const soonest = (readings) =>
      readings.reduce((best, r) => (r.ms - r.frame * period < best.ms - best.frame * period ? r : best));
    const first = await retraceReadings(page);
    if (c.stall) {
      await sleep(2000);
      // The page's thread busy for 200 ms: the program cannot run meanwhile.
      await page.evaluate('(() => { const end = performance.now() + 200; while (performance.now() < end); })()');
      await sleep(3000);
    } else {
      await sleep(5000);
    }
    const last = await retraceReadings(page);
    const [a, b] = [soonest(first), soonest(last)];
    const hz = ((b.frame - a.frame) * 1000) / (b.ms - a.ms);
    assert(Math.abs(hz - c.hz) / c.hz < 0.005, `${what}: ${hz.toFixed(3)} Hz over ${(b.ms - a.ms).toFixed(0)} ms, want ${c.hz} Hz`);
    if (c.answer) {
      // At each retrace the page learns how many the program had seen by then: one fewer when
      // it keeps up, a few fewer for a moment after the host held it back (it then sees those
      // at once). Whether any retrace went unseen in between is in the smallest difference.
      const behind = (readings) => Math.min(...readings.map((r) => r.frame - r.seen));
      const frames = last[last.length - 1].frame - first[0].frame;
      assertEqual(behind(last) - behind(first), 0, `${what}: retraces of the ${frames} begun that the program did not see`);
    }
    await page.close();
  }
});

test('text screen and DOS key read: the prompt shows, keys typed in the page answer it', async () => {
  for (const [answer, width, height] of [['Digit1', 320, 200], ['Digit2', 640, 480]]) {
    const page = await openPage('scrolldemo/');
    await page.until("zentar.text().includes('Press 1 for VGA, 2 for SVGA')");
    const panel = await page.evaluate(`(() => {
      const t = document.getElementById('text').getBoundingClientRect();
      const s = document.getElementById('screen').getBoundingClientRect();
      return { text: getComputedStyle(document.getElementById('text')).display, w: t.width, h: t.height, sw: s.width, sh: s.height };
    })()`);
    assert(panel.text !== 'none', 'the text screen is hidden in text mode');
    assert(Math.abs(panel.w / panel.h - 4 / 3) < 0.01, `the text screen is ${panel.w}x${panel.h}, not 4:3`);
    if (answer === 'Digit1') {
      // Alt+Enter is the page's fullscreen key: an Enter reaching DOS would choose SVGA.
      await key(page, 'keyDown', 'AltLeft', false, 1);
      await key(page, 'keyDown', 'Enter', false, 1);
      await key(page, 'keyUp', 'Enter', false, 1);
      await key(page, 'keyUp', 'AltLeft');
      await sleep(200);
    }
    await tap(page, answer);
    await page.until(`zentar.width === ${width} && zentar.pictures > 0`);
    assertEqual(await page.evaluate('[zentar.width, zentar.height]'), [width, height], `${answer}: mode`);
    await tap(page, 'Escape');
    const end = await waitEnded(page);
    assertEqual(end.exitStatus, 0, `${answer}: exit status after Esc`);
    await page.close();
  }
});

test('keys reach KeyDown, releases stop them, focus loss releases held keys, the page does not scroll', async () => {
  // The template game moves its ship 2 pixels a frame while an arrow is held and prints where
  // it ended; it starts at 148,88.
  const page = await openPage('game/', { height: 500 });
  await page.until('zentar.pictures > 0');
  await page.evaluate(`window.prevented = [];
    window.addEventListener('keydown', (e) => prevented.push(e.code + ':' + e.defaultPrevented));`);
  await framesPass(page, 10);
  const still = await snapshot(page);
  await key(page, 'keyDown', 'ArrowRight');
  for (let i = 0; i < 5; ++i) {
    await sleep(60);
    await key(page, 'keyDown', 'ArrowRight', true); // the browser's auto-repeat
  }
  await sleep(200);
  await key(page, 'keyUp', 'ArrowRight');
  await framesPass(page, 5);
  const moved = await snapshot(page);
  assert(!moved.equals(still), 'the ship did not move while the right arrow was held');
  await framesPass(page, 20);
  assert((await snapshot(page)).equals(moved), 'the ship moved on after the right arrow was released');
  // Held, then the page loses the focus: the key is let go without a keyup. (A hidden page's
  // timers are slowed down, so the program may only see it once the page is back in front.)
  await key(page, 'keyDown', 'ArrowDown');
  await framesPass(page, 5);
  const other = await browser.newPage();
  await other.send('Page.bringToFront');
  if (await page.evaluate('document.hasFocus()')) {
    await page.evaluate("window.dispatchEvent(new Event('blur'))"); // the browser kept the focus
  }
  await sleep(300);
  await other.close();
  await page.send('Page.bringToFront');
  await framesPass(page, 10);
  const afterBlur = await snapshot(page);
  await framesPass(page, 20);
  assert((await snapshot(page)).equals(afterBlur), 'the ship kept moving down after the focus was lost');
  for (const code of ['Space', 'Tab', 'Backspace', 'PageDown', 'ArrowDown']) await tap(page, code);
  const scroll = await page.evaluate('[document.scrollingElement.scrollTop, document.activeElement === document.body, prevented]');
  assertEqual(scroll[0], 0, 'page scrolled by the keys');
  assert(scroll[1], 'Tab moved the focus');
  for (const entry of scroll[2]) assert(entry.endsWith(':true'), `a key was left to the browser: ${entry}`);
  const end = await escUntilEnded(page, () => tap(page, 'Escape'));
  assertEqual(end.exitStatus, 0, 'exit status after Esc');
  const m = /Ship at (\d+),(\d+)/.exec(end.text);
  assert(m, `the game's last line is missing:\n${end.text}`);
  const [x, y] = [Number(m[1]), Number(m[2])];
  assert(x > 148 && y > 88 && y < 176, `ship at ${x},${y}: the keys did not all arrive`);
  await page.close();
});

test('the mouse: a click locks the pointer, its motion and buttons reach the program; a touch is a one-button mouse', async () => {
  const page = await openPage('mouse/', { width: 800, height: 700 });
  await page.until('zentar.pictures > 0');
  await sleep(300);
  const box = await page.evaluate('(() => { const r = display.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
  const at = (fx, fy) => ({ x: box[0] + box[2] * fx, y: box[1] + box[3] * fy });
  const mouse = (type, p, extra = {}) => page.send('Input.dispatchMouseEvent', { type, x: p.x, y: p.y, ...extra });
  // A touch at a quarter across and half down, dragged to three quarters across: the pointer
  // follows the finger with the left button held, and lifting it lets the button go.
  const touch = (type, p) => page.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y }] : [] });
  await touch('touchStart', at(0.25, 0.5));
  await sleep(150);
  await touch('touchMove', at(0.75, 0.25));
  await sleep(150);
  await touch('touchEnd', null);
  await sleep(300);
  // A click on the screen asks for the pointer; locked, motion and the right button go on.
  await mouse('mouseMoved', at(0.5, 0.5));
  await mouse('mousePressed', at(0.5, 0.5), { button: 'left', clickCount: 1 });
  await mouse('mouseReleased', at(0.5, 0.5), { button: 'left', clickCount: 1 });
  await sleep(300);
  assert(await page.evaluate('zentar.mouseLocked'), 'the click did not lock the pointer');
  // Locked, the pointer's motion counts from where the browser holds it: Chromium keeps it where
  // it was clicked, Firefox puts it at the middle of the viewport.
  const view = await page.evaluate('[innerWidth, innerHeight]');
  const held = browser.kind === 'firefox' ? { x: view[0] / 2, y: view[1] / 2 } : at(0.5, 0.5);
  const moved = { x: held.x - 30, y: held.y + 20 };
  await mouse('mouseMoved', moved);
  await sleep(150);
  // Pressed where the pointer is, so that the press itself is no motion (a driver of the page
  // that moves there first, as WebDriver does, would otherwise add one).
  await mouse('mousePressed', moved, { button: 'right', clickCount: 1 });
  await sleep(300);
  await tap(page, 'Escape');
  const end = await waitEnded(page);
  assertEqual(end.exitStatus, 0, 'exit status after Esc');
  const m = /Mouse at (\d+),(\d+), buttons (\d+), (\d+) clicks/.exec(end.text);
  assert(m, `the mouse example's last line is missing:\n${end.text}`);
  const [x, y, buttons, clicks] = m.slice(1).map(Number);
  assertEqual(clicks, 1, 'clicks: the touch, not the click that locked the pointer');
  // The touch left the pointer at 240,50; 30 CSS pixels left are 30 mickeys, 15 pixels of
  // mode 13h; 20 down are 10 lines.
  assertEqual([x, y, buttons], [240 - 15, 50 + 10, 2], 'position and buttons after the locked motion');
  await page.close();
});

test('gamepads: a simulated pad calibrates and drives joystick 1, d-pad, buttons, unplug', async () => {
  // navigator.getGamepads answers with pads the test sets in window.testPads.
  const fake = `window.testPads = [];
    Object.defineProperty(navigator, 'getGamepads', { value: () => window.testPads.slice() });
    window.pad = (index, x, y, pressed, dpad) => {
      const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 }));
      for (const i of dpad || []) buttons[i] = { pressed: true, value: 1 };
      window.testPads[index] = { index, id: 'test pad ' + index, connected: true, mapping: 'standard', axes: [x, y, 0, 0], buttons };
    };`;
  const page = await openPage('joystick/', { beforeLoad: fake });
  await page.until("zentar.text().includes('upper left')");
  await page.evaluate('pad(0, -1, -1, [0])'); // A: button 1
  await page.until("zentar.text().includes('lower right')");
  await page.evaluate('pad(0, 1, 1, [])');
  await framesPass(page, 3);
  await page.evaluate('pad(0, 1, 1, [1])'); // B: button 2
  await page.until("zentar.text().includes('Center joystick')");
  await page.evaluate('pad(0, 0, 0, [])');
  await framesPass(page, 3);
  await page.evaluate('pad(0, 0, 0, [0])');
  await page.until('zentar.width === 320 && zentar.pictures > 0');
  await page.evaluate('pad(0, 0, 0, [])');
  const settle = async () => {
    await framesPass(page, 10);
    return snapshot(page);
  };
  const centre = await settle();
  await page.evaluate('pad(0, 1, 0, [])');
  const right = await settle();
  assert(!right.equals(centre), 'the stick moved right and the picture did not change');
  await page.evaluate('pad(0, 0, 0, [], [15])'); // d-pad right: the axis at its end
  assert((await settle()).equals(right), 'd-pad right does not show as the stick pushed right');
  await page.evaluate('pad(0, 0, 0, [0, 1])');
  const buttons = await settle();
  assert(!buttons.equals(centre), 'buttons A and B do not light the lamps');
  await page.evaluate('window.testPads = []'); // unplugged
  const unplugged = await settle();
  assert(!unplugged.equals(centre) && !unplugged.equals(buttons), 'unplugging the pad shows nothing');
  await page.evaluate('pad(0, 0, 0, [])'); // plugged in again
  assert((await settle()).equals(centre), 'the pad plugged in again is not joystick 1 at the centre');
  await tap(page, 'Escape');
  assertEqual((await waitEnded(page)).exitStatus, 0, 'exit status');
  await page.close();
});

test('the screen: 4:3, centred, sharp, follows the page size; screenshot saves the picture', async () => {
  const page = await openPage('game/', { width: 1000, height: 900 });
  await page.until('zentar.pictures > 0');
  const geometry = `(() => {
    const d = document.getElementById('display').getBoundingClientRect();
    const st = document.getElementById('stage').getBoundingClientRect();
    return { w: d.width, h: d.height, left: d.left - st.left, right: st.right - d.right,
             top: d.top - st.top, bottom: st.bottom - d.bottom,
             rendering: getComputedStyle(document.getElementById('display')).imageRendering };
  })()`;
  for (const [w, h] of [[1000, 900], [1280, 600]]) {
    await page.send('Emulation.setDeviceMetricsOverride', { width: w, height: h, deviceScaleFactor: 1, mobile: false });
    await framesPass(page, 5);
    const g = await page.evaluate(geometry);
    assert(Math.abs(g.w / g.h - 4 / 3) < 0.01, `${w}x${h}: the screen is ${g.w}x${g.h}`);
    assert(Math.abs(g.left - g.right) <= 1 && Math.abs(g.top - g.bottom) <= 1, `${w}x${h}: not centred: ${JSON.stringify(g)}`);
    assert(Math.min(g.left + g.right, g.top + g.bottom) <= 1, `${w}x${h}: the screen does not fill the stage: ${JSON.stringify(g)}`);
    assertEqual(g.rendering, 'pixelated', 'image-rendering');
  }
  if (browser.kind !== 'chromium') {
    // Downloads are set up through Chromium's protocol only.
    console.log(`       (${browser.kind}: the screenshot's download is not checked)`);
    await page.close();
    return;
  }
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const shown = await snapshot(page);
  await page.evaluate("document.getElementById('screenshot').click()");
  let file = null;
  for (const until = Date.now() + 60000; Date.now() < until && !file; ) {
    await sleep(100);
    file = fs.readdirSync(downloads).find((f) => f.endsWith('.png'));
  }
  assertEqual(file, 'game-0001.png', 'the screenshot file');
  const png = decodePng(fs.readFileSync(path.join(downloads, file)));
  assertEqual([png.width, png.height], [320, 200], 'screenshot size');
  assert(png.rgb.equals(shown), 'the screenshot is not the picture the screen shows');
  await escUntilEnded(page, () => tap(page, 'Escape'));
  await page.close();
});

test('no special headers: the pages run without cross-origin isolation or SharedArrayBuffer', async () => {
  const page = await openPage('introdemo/?clock=fast&frame_limit=10');
  const isolated = await page.evaluate('window.crossOriginIsolated');
  assertEqual(isolated, false, 'crossOriginIsolated');
  assertEqual((await waitEnded(page)).exitStatus, 3, 'exit status');
  await page.close();
});

// ---- the start screen, failures, touch, saves ----------------------------------------------------
async function slowLoad(page) {
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 120000, uploadThroughput: 120000 });
  await page.send('Page.reload', { ignoreCache: true });
  const seen = new Set();
  let words = '';
  for (let i = 0; i < 200; ++i) {
    const s = await page.evaluate(`typeof zentar === 'undefined' ? { state: 'loading', value: 0 } : ({ state: zentar.state, value: document.getElementById('progress').value,
      words: document.getElementById('start-status').textContent })`);
    if (s.state !== 'loading') break;
    if (s.value > 0 && s.value < 1) seen.add(Math.round(s.value * 10));
    if (s.words) words = s.words;
    await sleep(50);
  }
  assert(seen.size >= 2, `the progress bar did not move through the load (steps seen: ${[...seen]})`);
  assert(/^loading\.\.\. \d+ %$/.test(words), `the words under the bar: "${words}"`);
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
}

test('start screen: the name, the controls and a progress bar while loading; a key starts it and makes one audio context', async () => {
  const page = await openPage('game/', { start: false, beforeLoad: null });
  // A slow line: the files take a few seconds, and the bar moves through them (Chromium's
  // protocol slows the line; in Firefox the start screen is checked without it).
  if (browser.kind === 'chromium') await slowLoad(page);
  else console.log(`       (${browser.kind}: the progress bar on a slow line is not checked)`);
  await page.until("zentar.state === 'ready'");
  const start = await page.evaluate(`(() => { const s = document.getElementById('start');
    return { shown: !s.hidden, text: s.textContent, frame: zentar.frame, loaded: zentar.loaded, size: zentar.size,
      audio: window.zentarAudioContext === undefined }; })()`);
  assert(start.shown, 'no start screen');
  for (const words of ['game', 'Steer the ship with the arrow keys', 'click or press a key to start']) {
    assert(start.text.includes(words), `the start screen does not say "${words}": ${start.text}`);
  }
  assertEqual(start.frame, 0, 'the program ran before the start');
  assert(start.size > 300000 && start.loaded === start.size, `loaded ${start.loaded} of ${start.size} bytes`);
  assert(start.audio, 'an audio context was made before a gesture');
  await key(page, 'keyDown', 'Space');
  await page.until("zentar.state === 'running' && zentar.pictures > 0", 10000);
  await key(page, 'keyUp', 'Space');
  const audio = await page.evaluate("window.zentarAudioContext instanceof AudioContext ? (window.firstContext = window.zentarAudioContext).state : 'none'");
  assert(audio === 'running' || audio === 'suspended', `window.zentarAudioContext: ${audio}`);
  assert(await page.evaluate("document.getElementById('start').hidden"), 'the start screen stays over the game');
  await escUntilEnded(page, () => tap(page, 'Escape'));
  await page.evaluate("document.getElementById('again').click()");
  await page.until('zentar.runs === 2 && zentar.pictures > 0');
  assert(await page.evaluate('window.zentarAudioContext === window.firstContext'), 'running again made a second audio context');
  await page.close();
});

// Each failure: its title and words shown over the stage, wrapped in a phone's width, and the
// page still answering (a click on the page's buttons works, script runs at once).
test('failures: missing files, file://, bad and unknown settings, the headless display: shown in words, and the tab answers', async () => {
  const broken = path.join(work, 'broken');
  for (const [folder, leaveOut, damage] of [['no-data', 'game.data'], ['no-wasm', 'game.wasm'], ['bad-wasm', null, 'game.wasm']]) {
    const dir = path.join(broken, folder);
    fs.mkdirSync(dir, { recursive: true });
    for (const file of fs.readdirSync(path.join(options.site, 'game'))) {
      if (file === leaveOut) continue;
      const bytes = fs.readFileSync(path.join(options.site, 'game', file));
      fs.writeFileSync(path.join(dir, file), file === damage ? bytes.subarray(0, 1000) : bytes);
    }
  }
  const cases = [
    { url: '/broken/no-data/', title: 'game.data is missing', words: /game\.data.*404.*Upload every file/s },
    { url: '/broken/no-wasm/', title: 'game.wasm is missing', words: /game\.wasm.*404/s },
    { url: '/broken/bad-wasm/', title: 'game.wasm is damaged', words: /could not compile game\.wasm.*Upload game\.wasm again/s },
    { url: `file://${path.join(options.site, 'game', 'index.html')}`, title: 'This page was opened from a file', words: /file:\/\/.*serve the folder over http/is },
    { url: '/game/?colour=red', title: 'A setting in the address was refused', words: /"colour" is not a setting of this page\. It knows clock, frame_limit/ },
    { url: '/game/?display=headless', title: 'A setting in the address was refused', words: /display=headless: a page shows its program in the page/ },
    { url: '/game/?ZENTAR_SCALING=integer', title: 'A setting in the address was refused', words: /4:3 and sharp/ },
    { url: '/game/?ZENTAR_FRAME_LIMIT=-5', start: true, title: 'A setting in the address was refused', words: /frame_limit=-5: "-5" is not a positive number of frames/ },
    { url: '/game/?clock=slow', start: true, title: 'A setting in the address was refused', words: /clock=slow: "slow" is not realtime or fast/ },
  ];
  for (const c of cases) {
    const page = await browser.newPage();
    opened.push(page);
    await page.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 640, deviceScaleFactor: 1, mobile: false });
    await page.navigate(c.url.startsWith('file:') ? c.url : base + c.url.slice(1));
    if (c.start) {
      await page.until("zentar.state === 'ready'", 30000);
      await click(page, '#start');
    }
    await page.until("zentar.state === 'failed'", 30000);
    const shown = await page.evaluate(`(() => { const f = document.getElementById('failure');
      return { hidden: f.hidden, title: document.getElementById('failure-title').textContent, text: f.innerText,
        fits: f.scrollWidth <= f.clientWidth + 1, failure: zentar.failure }; })()`);
    assert(!shown.hidden, `${c.url}: no failure shown`);
    assertEqual(shown.title, c.title, `${c.url}: the failure's title`);
    assert(c.words.test(shown.text), `${c.url}: the failure says:\n${shown.text}`);
    assert(shown.fits, `${c.url}: the message is wider than the page`);
    const t0 = Date.now();
    assertEqual(await page.evaluate('6 * 7'), 42, `${c.url}: the page does not answer`);
    assert(Date.now() - t0 < 1000, `${c.url}: the page took ${Date.now() - t0} ms to answer`);
    await page.close();
  }
});

// Inside another page's frame that does not allow fullscreen the Fullscreen button says why it
// cannot; with allow="fullscreen" fullscreen is there; the frame's game runs either way. (The
// frame is of the same site, which browsers allow fullscreen by default: it is refused here
// with allow="fullscreen 'none'", as another site's frame without allow="fullscreen" is.)
test('embedded in an iframe: the game plays, and Fullscreen says so when the frame does not allow it', async () => {
  for (const [allow, expectEnabled] of [[" allow=\"fullscreen 'none'\"", false], [' allow="fullscreen"', true]]) {
    const host = writeScript(`host${expectEnabled ? '-allowed' : ''}.html`,
      `<!doctype html><title>host</title><iframe src="/game/" width="800" height="640"${allow}></iframe>`);
    const page = await openPage(host.slice(1), { start: false });
    const frame = "document.querySelector('iframe').contentWindow";
    await page.until(`${frame}.zentar && ${frame}.zentar.state === 'ready'`);
    const box = await page.evaluate(`(() => { const f = document.querySelector('iframe').getBoundingClientRect();
      const r = ${frame}.document.getElementById('start').getBoundingClientRect();
      return { x: f.left + r.left + r.width / 2, y: f.top + r.top + r.height / 2 }; })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    }
    await page.until(`${frame}.zentar.pictures > 0`, 10000);
    assertEqual(await page.evaluate(`${frame}.document.fullscreenEnabled`), expectEnabled, `fullscreenEnabled with allow="${allow}"`);
    if (!expectEnabled) {
      await page.evaluate(`${frame}.document.getElementById('fullscreen').click()`);
      const said = await page.evaluate(`${frame}.document.getElementById('message').textContent`);
      assert(/Fullscreen is not allowed in this frame.*allow="fullscreen"/.test(said), `the page says: "${said}"`);
    }
    await page.close();
  }
});

// A phone: 390x844 CSS pixels upright, touch only.
async function touch(page, type, points) {
  await page.send('Input.dispatchTouchEvent', { type, touchPoints: points });
}

test('touch: the controls show on a touch screen only; the pad steers with a button held at once; the canvas fills the phone both ways', async () => {
  const desktop = await openPage('game/');
  assert(!(await desktop.evaluate('zentar.touch')), 'touch controls on a screen without touch');
  await desktop.close();
  const page = await openPage('game/', { mobile: true, width: 390, height: 844 });
  await page.until('zentar.pictures > 0');
  assert(await page.evaluate('zentar.touch && !document.getElementById("touch").hidden'), 'no touch controls on a touch screen');
  const geometry = `(() => { const d = document.getElementById('display').getBoundingClientRect();
    const st = document.getElementById('stage').getBoundingClientRect();
    const pad = document.querySelector('#touch .pad').getBoundingClientRect();
    return { w: d.width, h: d.height, sw: st.width, sh: st.height, top: d.top - st.top, padTop: pad.top, bottom: d.bottom }; })()`;
  const up = await page.evaluate(geometry);
  assert(Math.abs(up.w - up.sw) <= 1 && Math.abs(up.w / up.h - 4 / 3) < 0.01, `upright: the screen is ${up.w}x${up.h} in a ${up.sw} wide stage`);
  assert(up.padTop >= up.bottom - 1, `upright: the pad (top ${up.padTop}) covers the screen (bottom ${up.bottom})`);
  await page.send('Emulation.setDeviceMetricsOverride', { width: 844, height: 390, deviceScaleFactor: 2, mobile: true });
  await sleep(200);
  const lying = await page.evaluate(geometry);
  assert(Math.abs(lying.h - lying.sh) <= 1 && Math.abs(lying.w / lying.h - 4 / 3) < 0.01, `lying: the screen is ${lying.w}x${lying.h} in a ${lying.sh} high stage`);
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  await sleep(200);
  // Right and down on the pad (finger 1) for a while, then Esc (finger 2) while it is still held.
  const pad = await page.evaluate(`(() => { const r = document.querySelector('#touch .pad').getBoundingClientRect();
    return { x: r.left + r.width * 0.8, y: r.top + r.height * 0.8 }; })()`);
  const esc = await centreOf(page, '#touch .buttons button[data-code="Escape"]');
  await touch(page, 'touchStart', [{ x: pad.x, y: pad.y, id: 1 }]);
  await sleep(400);
  await touch(page, 'touchStart', [{ x: pad.x, y: pad.y, id: 1 }, { x: esc.x, y: esc.y, id: 2 }]);
  await sleep(150);
  await touch(page, 'touchEnd', []);
  // The game then asks for the pilot's name: the Esc button again leaves it out.
  const end = await escUntilEnded(page, async () => {
    await touch(page, 'touchStart', [{ x: esc.x, y: esc.y, id: 3 }]);
    await sleep(100);
    await touch(page, 'touchEnd', []);
  });
  assertEqual(end.exitStatus, 0, 'exit status after the Esc button');
  const m = /Ship at (\d+),(\d+)/.exec(end.text);
  assert(m && Number(m[1]) > 148 && Number(m[2]) > 88, `the pad did not steer right and down: ${m && m[0]}`);
  await page.close();
});

test("touch: Type opens the phone's keyboard and its digit answers the scroll demo's prompt", async () => {
  for (const [digit, width] of [['2', 640], ['1', 320]]) {
    const page = await openPage('scrolldemo/', { mobile: true, width: 390, height: 844 });
    await page.until("zentar.text().includes('Press 1 for VGA, 2 for SVGA')");
    assert(await page.evaluate("document.querySelector('#touch .type').classList.contains('wanted')"), 'Type is not offered at the prompt');
    const type = await centreOf(page, '#touch .type');
    await touch(page, 'touchStart', [{ x: type.x, y: type.y, id: 1 }]);
    await touch(page, 'touchEnd', []);
    await page.until("document.activeElement && document.activeElement.id === 'typing'", 5000);
    await page.send('Input.insertText', { text: digit });
    await page.until(`zentar.width === ${width}`, 10000);
    await page.close();
  }
});

test('saves: the best flight the game writes is there after a reload, a shorter flight keeps it, Clear saves forgets it', async () => {
  const flight = (frames) => writeScript(`fly-${frames}.txt`, `70 down right\n${70 + frames} up right\n${80 + frames} tap esc\n${100 + frames} tap esc\n`);
  const run = async (frames, reload) => {
    const page = await openPage(`game/?clock=fast&input=${flight(frames)}`);
    const end = await waitEnded(page);
    assertEqual(end.exitStatus, 0, `flight of ${frames} frames`);
    const kept = await page.evaluate("({ saves: zentar.saves, best: zentar.savedText('/best.txt') })");
    await page.close();
    return kept;
  };
  // Earlier tests played the game in this browser: start from no saves.
  const fresh = await openPage('game/', { start: false });
  await fresh.until("zentar.state === 'ready'");
  await fresh.evaluate('zentar.clearSaves()');
  await fresh.close();
  const first = await run(40);
  assertEqual(first.saves, ['/best.txt'], 'files kept after the first flight');
  assertEqual(first.best, '80\n', 'the best flight after 40 frames at 2 pixels');
  assertEqual((await run(10)).best, '80\n', 'a shorter flight after a reload (the game read its best back)');
  assertEqual((await run(50)).best, '100\n', 'a longer flight');
  const page = await openPage('game/?clock=fast&frame_limit=100', { start: false });
  await page.until("zentar.state === 'ready'");
  assert(await page.evaluate("!document.getElementById('clear-saves').hidden"), 'no Clear saves button with a file kept');
  await click(page, '#clear-saves');
  await page.until('zentar.saves.length === 0');
  // The page says so once the browser's storage has committed the deletion: only then may the
  // page close (closing it sooner can abort the deletion).
  await page.until("document.body.textContent.includes('forgotten: the next run starts without them')");
  await page.close();
  const after = await openPage('game/?clock=fast&frame_limit=100', { start: false });
  await after.until("zentar.state === 'ready'");
  assertEqual(await after.evaluate('[zentar.saves, document.getElementById("clear-saves").hidden]'), [[], true], 'after clearing and a reload');
  await after.close();
});

// ---- running them -------------------------------------------------------------------------------
async function main() {
  for (const dir of [options.site, path.join(options.native, 'bin')]) {
    if (!fs.existsSync(dir)) {
      console.error(`tests/web: ${dir} is missing (make build web first)`);
      process.exit(2);
    }
  }
  const { server, url } = await serve({ '/': options.site, '/scripts/': scripts, '/broken/': path.join(work, 'broken') });
  base = url;
  browser = options.browser === 'firefox' ? await bidi.launch() : await cdp.launch();
  browser.kind = options.browser;
  let passed = 0;
  let failed = 0;
  const chosen = tests.filter((t) => !options.only || t.name.includes(options.only));
  for (const t of chosen) {
    const started = Date.now();
    try {
      await Promise.race([
        t.fn(),
        sleep(180000).then(() => {
          throw new Error('took longer than 180 s');
        }),
      ]);
      ++passed;
      console.log(`ok     ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (e) {
      if (e instanceof Skip) {
        console.log(`skip   ${t.name} (${options.browser}: ${e.message})`);
      } else {
        ++failed;
        console.log(`FAIL   ${t.name}\n       ${String(e.message).replace(/\n/g, '\n       ')}`);
        for (const page of opened) {
          if (page.console.length) console.log('       page console: ' + page.console.slice(-5).join(' | '));
        }
      }
    }
    for (const page of opened) await page.close();
    opened = [];
  }
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${options.browser}: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
