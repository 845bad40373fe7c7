#!/usr/bin/env node
// Figures of the pages in headless Chromium, for the record (no pass or fail): the bytes a page
// transfers, the time from navigation to its first frame and picture, the CPU the browser
// spends while the intro plays and while the scroll demo waits at its prompt, both in the
// realtime clock; how many of the intro's retraces came more than 20 ms after the one before;
// pictures the scroll demo showed and the page drew in SVGA, and how many pictures a second
// this host draws of the scroll demo, which makes a new one every retrace, beside the retraces
// begun and those the program saw. The yardstick, in the same run:
// the native intro in a window on an X server of its own (Xvfb), its program's CPU over the
// same stretch of the intro.
//
//   node tests/web/measure.js [--site DIR] [--native BUILD] [--seconds N]
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { launch } = require('./cdp');
const { serve } = require('../../web/serve');

const root = path.resolve(__dirname, '..', '..');
const options = { site: path.join(root, 'build-web', 'site'), native: path.join(root, 'build'), seconds: '10' };
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const seconds = Number(options.seconds);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percent = (x) => (x * 100).toFixed(1) + ' %';

// CPU seconds so far of the browser's processes, by type (browser, renderer, gpu, utility).
async function cpuByType(browser) {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  const total = {};
  for (const p of processInfo) total[p.type] = (total[p.type] || 0) + p.cpuTime;
  return total;
}

async function cpuWhile(browser, page, ms) {
  const before = await cpuByType(browser);
  const metricsBefore = await page.send('Performance.getMetrics');
  const t0 = Date.now();
  await sleep(ms);
  const wall = (Date.now() - t0) / 1000;
  const after = await cpuByType(browser);
  const metricsAfter = await page.send('Performance.getMetrics');
  const metric = (m, name) => m.metrics.find((x) => x.name === name)?.value || 0;
  const result = {};
  let all = 0;
  for (const type of Object.keys(after)) {
    const share = (after[type] - (before[type] || 0)) / wall;
    all += share;
    result[type] = percent(share);
  }
  result['all processes'] = percent(all);
  const task = metric(metricsAfter, 'TaskDuration') - metric(metricsBefore, 'TaskDuration');
  const script = metric(metricsAfter, 'ScriptDuration') - metric(metricsBefore, 'ScriptDuration');
  result['page main thread busy'] = percent(task / wall);
  result['of it in script'] = percent(script / wall);
  return result;
}

// The CPU of a process so far, in seconds (user and system, from /proc).
function processCpu(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in ticks of 1/100 s
}

// The native intro in a window on a private Xvfb: its CPU from 1.5 s after its start (past the
// start-up wait, as the page's figure starts after its first picture) for the same seconds.
async function nativeIntro() {
  const program = path.join(options.native, 'bin', 'introdemo');
  if (!fs.existsSync(program) || !fs.existsSync('/usr/bin/Xvfb')) return `not measured (needs ${program} and Xvfb)`;
  const xvfb = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  try {
    const display = await new Promise((resolve, reject) => {
      let text = '';
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(text.trim());
      });
      xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
      setTimeout(() => reject(new Error('Xvfb did not start in 10 s')), 10000);
    });
    const env = Object.assign({}, process.env, { DISPLAY: `:${display}`, ZENTAR_DISPLAY: 'window', ZENTAR_CLOCK: 'realtime' });
    delete env.WAYLAND_DISPLAY;
    const child = spawn(program, [], { cwd: path.dirname(program), env, stdio: 'ignore' });
    await sleep(1500);
    const c0 = processCpu(child.pid);
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const share = (processCpu(child.pid) - c0) / ((Date.now() - t0) / 1000);
    child.kill('SIGKILL');
    return share;
  } finally {
    xvfb.kill('SIGTERM');
  }
}

// Opens a page at 1024x768 and starts it as a player does: a click on its start screen.
async function openAndStart(browser, url, before = async () => {}) {
  const page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
  await page.send('Performance.enable');
  await before(page);
  await page.navigate(url);
  // (A page without a start screen, as made before there was one, starts by itself.)
  if ((await page.until("zentar.state === 'ready' || zentar.state === 'running' ? zentar.state : ''", 30000)) === 'running') return page;
  const { x, y } = await page.evaluate("(() => { const r = document.getElementById('start').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()");
  for (const type of ['mousePressed', 'mouseReleased']) await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  await page.until("zentar.state === 'running'");
  return page;
}

async function main() {
  const native = await nativeIntro();
  const { server, url } = await serve({ '/': options.site });
  const browser = await launch();

  // Page weight and first frame: a fresh browser cache, the intro as a visitor opens it.
  const bytes = new Map();
  let stop = () => {};
  const page = await openAndStart(browser, url + 'introdemo/' + (options.query ? '?' + options.query : ''), async (p) => {
    await p.send('Network.enable');
    await p.send('Network.setCacheDisabled', { cacheDisabled: true });
    stop = browser.on((m) => {
      if (m.sessionId !== p.sessionId) return;
      if (m.method === 'Network.responseReceived') bytes.set(m.params.requestId, { url: m.params.response.url, size: 0 });
      if (m.method === 'Network.loadingFinished' && bytes.has(m.params.requestId)) {
        bytes.get(m.params.requestId).size = m.params.encodedDataLength;
      }
    });
  });
  await page.until('zentar.firstPictureMs !== null', 30000);
  await sleep(500);
  stop();
  const first = await page.evaluate('({ frame: zentar.firstFrameMs, picture: zentar.firstPictureMs, drawing: zentar.drawing })');
  let total = 0;
  console.log('introdemo page weight (bytes on the wire, cache disabled):');
  for (const { url: u, size } of bytes.values()) {
    if (u.endsWith('/favicon.ico')) continue; // the server's, not the page's
    total += size;
    console.log(`  ${String(size).padStart(8)}  ${u.replace(url, '/')}`);
  }
  console.log(`  ${String(total).padStart(8)}  in all`);
  console.log(`time from navigation to the first frame: ${first.frame.toFixed(0)} ms; to the first picture drawn: ${first.picture.toFixed(0)} ms`);
  console.log('  (the time to the click on the start screen included; the intro waits 60 retraces in mode 13h, about 0.86 s, before it draws)');
  console.log(`the page draws with ${first.drawing}`);

  const i0 = await page.evaluate('[zentar.intervals, zentar.lateIntervals]');
  const cpu = await cpuWhile(browser, page, seconds * 1000);
  const i1 = await page.evaluate('[zentar.intervals, zentar.lateIntervals]');
  console.log(`CPU while the intro plays (realtime, ${seconds} s):`, cpu);
  const late = i1[1] - i0[1];
  const intervals = i1[0] - i0[0];
  if (i1[0] === undefined || i1[0] === null) console.log('  retrace intervals: this page does not count them');
  else console.log(`  retrace intervals over 20 ms: ${late} of ${intervals} (${percent(late / Math.max(1, intervals))})`);
  if (typeof native === 'number') {
    const renderer = parseFloat(cpu.renderer) / 100;
    console.log(`native intro in a window (Xvfb), the program's CPU: ${percent(native)}; the page's renderer is ${(renderer / native).toFixed(2)}x that`);
  } else {
    console.log(`native intro in a window: ${native}`);
  }
  await page.close();

  const scroll = await openAndStart(browser, url + 'scrolldemo/');
  await scroll.until("zentar.text().includes('Press 1')", 30000);
  await sleep(500);
  console.log(`CPU while the scroll demo waits at its prompt (${seconds} s):`, await cpuWhile(browser, scroll, seconds * 1000));
  // SVGA: each frame a new picture (the sprite moves every frame); how many the page drew.
  await scroll.send('Input.dispatchKeyEvent', { type: 'keyDown', code: 'Digit2', key: '2', text: '2', windowsVirtualKeyCode: 50 });
  await scroll.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'Digit2', key: '2', windowsVirtualKeyCode: 50 });
  await scroll.until('zentar.width === 640', 10000);
  await sleep(500);
  const s0 = await scroll.evaluate('[zentar.frame, zentar.pictures, zentar.drawn]');
  const svga = await cpuWhile(browser, scroll, seconds * 1000);
  const s1 = await scroll.evaluate('[zentar.frame, zentar.pictures, zentar.drawn]');
  console.log(`CPU while the scroll demo runs in SVGA (${seconds} s):`, svga);
  console.log(`  ${s1[0] - s0[0]} frames, ${s1[1] - s0[1]} pictures shown by the program, ${s1[2] === undefined ? 'all' : s1[2] - s0[2]} drawn by the page`);
  await scroll.close();

  // The scroll demo in VGA and SVGA: each retrace is a new picture (but for one in 300, where
  // the sprite turns), so the pictures drawn a second say whether this host keeps up.
  for (const [answer, hz] of [['1', 70.086], ['2', 59.94]]) {
    const p = await openAndStart(browser, url + 'scrolldemo/');
    await p.send('Page.bringToFront');
    await p.until("zentar.text().includes('Press 1')", 60000);
    const keyEvent = { code: `Digit${answer}`, key: answer, windowsVirtualKeyCode: 48 + Number(answer) };
    await p.send('Input.dispatchKeyEvent', { type: 'keyDown', text: answer, ...keyEvent });
    await p.send('Input.dispatchKeyEvent', { type: 'keyUp', ...keyEvent });
    await p.until('zentar.width > 0', 60000);
    await sleep(500);
    // Retraces the program never saw show as a change in how far its count is behind the
    // clock's, read where it is least behind (as run.js does).
    const behind = async () => {
      let least = Infinity;
      for (let i = 0; i < 10; ++i) {
        least = Math.min(least, await p.evaluate('zentar.frame - zentar.retracesSeen'));
        await sleep(40);
      }
      return least;
    };
    const read = '({ frame: zentar.frame, ms: zentar.lastRetraceMs, pictures: zentar.pictures, width: zentar.width, height: zentar.height })';
    const behindBefore = await behind();
    const a = await p.evaluate(read);
    const cpu = await cpuWhile(browser, p, seconds * 1000);
    const b = await p.evaluate(read);
    const unseen = (await behind()) - behindBefore;
    const ms = b.ms - a.ms;
    const frames = b.frame - a.frame;
    console.log(`scroll demo ${b.width}x${b.height} (realtime, ${seconds} s): ${((frames * 1000) / ms).toFixed(3)} retraces a second (the VGA's ${hz}), ` +
      `${(((b.pictures - a.pictures) * 1000) / ms).toFixed(2)} pictures drawn a second, ${unseen} of ${frames} retraces unseen by the program;`, cpu);
    await p.close();
  }

  // The fast clock: the whole intro as fast as the page runs it.
  const fast = await openAndStart(browser, url + 'introdemo/?clock=fast');
  await fast.until("zentar.state === 'ended'", 120000);
  const run = await fast.evaluate('({ frames: zentar.frame, ms: performance.now() - zentar.firstFrameMs })');
  console.log(`fast clock: the intro's ${run.frames} frames in ${(run.ms / 1000).toFixed(2)} s`);
  await fast.close();

  await browser.close();
  server.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
