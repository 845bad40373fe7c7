#!/usr/bin/env node
// Figures of the pages in headless Chromium, for the record (no pass or fail): the bytes a page
// transfers, the time from navigation to its first frame and picture, the CPU the browser
// spends while the intro plays and while the scroll demo waits at its prompt, both in the
// realtime clock, and how many pictures a second this host draws of the scroll demo, which
// makes a new one every retrace, beside the retraces begun and those the program saw.
//
//   node tests/web/measure.js [--site DIR] [--seconds N]
'use strict';

const path = require('path');
const { launch } = require('./cdp');
const { serve } = require('../../web/serve');

const options = { site: path.resolve(__dirname, '..', '..', 'build-web', 'site'), seconds: '10' };
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const seconds = Number(options.seconds);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
  for (const type of Object.keys(after)) {
    result[type] = (((after[type] - (before[type] || 0)) / wall) * 100).toFixed(1) + ' %';
  }
  const task = metric(metricsAfter, 'TaskDuration') - metric(metricsBefore, 'TaskDuration');
  const script = metric(metricsAfter, 'ScriptDuration') - metric(metricsBefore, 'ScriptDuration');
  result['page main thread busy'] = ((task / wall) * 100).toFixed(1) + ' %';
  result['of it in script'] = ((script / wall) * 100).toFixed(1) + ' %';
  return result;
}

async function main() {
  const { server, url } = await serve({ '/': options.site });
  const browser = await launch();

  // Page weight and first frame: a fresh browser cache, the intro as a visitor opens it.
  const page = await browser.newPage();
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Performance.enable');
  const bytes = new Map();
  const stop = browser.on((m) => {
    if (m.sessionId !== page.sessionId) return;
    if (m.method === 'Network.responseReceived') bytes.set(m.params.requestId, { url: m.params.response.url, size: 0 });
    if (m.method === 'Network.loadingFinished' && bytes.has(m.params.requestId)) {
      bytes.get(m.params.requestId).size = m.params.encodedDataLength;
    }
  });
  await page.navigate(url + 'introdemo/');
  await page.until('zentar.firstPictureMs !== null', 30000);
  await sleep(500);
  stop();
  const first = await page.evaluate('({ frame: zentar.firstFrameMs, picture: zentar.firstPictureMs })');
  let total = 0;
  console.log('introdemo page weight (bytes on the wire, cache disabled):');
  for (const { url: u, size } of bytes.values()) {
    total += size;
    console.log(`  ${String(size).padStart(8)}  ${u.replace(url, '/')}`);
  }
  console.log(`  ${String(total).padStart(8)}  in all`);
  console.log(`time from navigation to the first frame: ${first.frame.toFixed(0)} ms; to the first picture drawn: ${first.picture.toFixed(0)} ms`);
  console.log('  (the intro waits 60 retraces in mode 13h, about 0.86 s, before it draws)');

  console.log(`CPU while the intro plays (realtime, ${seconds} s):`, await cpuWhile(browser, page, seconds * 1000));
  await page.close();

  const scroll = await browser.newPage();
  await scroll.send('Performance.enable');
  await scroll.navigate(url + 'scrolldemo/');
  await scroll.until("zentar.text().includes('Press 1')", 30000);
  await sleep(500);
  console.log(`CPU while the scroll demo waits at its prompt (${seconds} s):`, await cpuWhile(browser, scroll, seconds * 1000));
  await scroll.close();

  // The scroll demo in VGA and SVGA: each retrace is a new picture (but for one in 300, where
  // the sprite turns), so the pictures drawn a second say whether this host keeps up.
  for (const [answer, hz] of [['1', 70.086], ['2', 59.94]]) {
    const p = await browser.newPage();
    await p.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
    await p.send('Performance.enable');
    await p.navigate(url + 'scrolldemo/');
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
  const fast = await browser.newPage();
  await fast.navigate(url + 'introdemo/?clock=fast');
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
