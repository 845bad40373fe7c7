// Firefox for the browser tests, through its own remote protocol (WebDriver BiDi over a
// WebSocket on 127.0.0.1; Debian has no geckodriver). It offers what tests/web/run.js uses of
// cdp.js: pages with evaluate/until/navigate/close and send() for the few DevTools protocol
// commands the tests give, each done the BiDi way: the viewport, keys, the mouse, touches
// (touch pointers), typed text, a script before the page's own, reload and front.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const FIREFOX = process.env.FIREFOX || (fs.existsSync('/usr/bin/firefox-esr') ? '/usr/bin/firefox-esr' : '/usr/bin/firefox');

// WebDriver's key values for the keys the tests press (by KeyboardEvent.code).
const KEY_VALUES = {
  ArrowRight: '\uE014', ArrowLeft: '\uE012', ArrowDown: '\uE015', ArrowUp: '\uE013', Escape: '\uE00C',
  Digit1: '1', Digit2: '2', Space: ' ', Tab: '\uE004', Backspace: '\uE003', PageDown: '\uE00F',
  AltLeft: '\uE00A', Enter: '\uE007',
};

class Browser {
  constructor(child, socket, profile) {
    this.kind = 'firefox';
    this.child = child;
    this.socket = socket;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { resolve, reject, method } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.type === 'error') reject(new Error(`${method}: ${message.error}: ${message.message}`));
        else resolve(message.result);
      } else if (message.type === 'event') {
        for (const listener of this.listeners.slice()) listener(message);
      }
    });
  }

  command(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  on(listener) {
    this.listeners.push(listener);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== listener);
    };
  }

  async newPage() {
    const { context } = await this.command('browsingContext.create', { type: 'tab' });
    return new Page(this, context);
  }

  // The DevTools protocol's browser-wide commands the tests send have no BiDi counterpart.
  async send(method) {
    throw new Error(`${method}: not available in Firefox`);
  }

  async close() {
    try {
      await Promise.race([this.command('browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (e) {
      // already gone
    }
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await new Promise((resolve) => (this.child.exitCode !== null ? resolve() : this.child.on('exit', resolve)));
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, context) {
    this.browser = browser;
    this.context = context;
    this.sessionId = context;
    this.console = [];
    this.preloads = [];
    this.touching = new Map(); // touch id -> { x, y }
    browser.on((m) => {
      if (m.method === 'log.entryAdded' && m.params.source && m.params.source.context === context) {
        this.console.push(m.params.text);
      }
    });
  }

  // The value of a JavaScript expression or statements (their last value) in the page, as JSON.
  async evaluate(expression) {
    const code = `(async () => { const v = await (0, eval)(${JSON.stringify(expression)}); return v === undefined ? 'null' : JSON.stringify(v); })()`;
    const result = await this.browser.command('script.evaluate', {
      expression: code,
      target: { context: this.context },
      awaitPromise: true,
      resultOwnership: 'none',
    });
    if (result.type === 'exception') throw new Error(`in page: ${result.exceptionDetails.text}`);
    return JSON.parse(result.result.value);
  }

  async until(expression, timeoutMs = 30000, intervalMs = 50) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      let value = null;
      try {
        value = await this.evaluate(expression);
      } catch (e) {
        if (!/is not defined/.test(e.message)) throw e; // the page's script not there yet
      }
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  async navigate(url) {
    await this.browser.command('browsingContext.navigate', { context: this.context, url, wait: 'complete' });
  }

  async close() {
    await this.browser.command('browsingContext.close', { context: this.context }).catch(() => {});
  }

  actions(sources) {
    return this.browser.command('input.performActions', { context: this.context, actions: sources });
  }

  // The DevTools protocol commands run.js sends to a page, done with BiDi.
  async send(method, params = {}) {
    switch (method) {
      case 'Emulation.setDeviceMetricsOverride':
        return this.browser.command('browsingContext.setViewport', {
          context: this.context,
          viewport: { width: params.width, height: params.height },
          devicePixelRatio: params.deviceScaleFactor || 1,
        });
      case 'Emulation.setTouchEmulationEnabled':
        // A touch screen as the page sees one (Firefox on a desktop has no touch emulation).
        return this.send('Page.addScriptToEvaluateOnNewDocument', {
          source: `Object.defineProperty(navigator, 'maxTouchPoints', { get: () => ${params.enabled ? params.maxTouchPoints || 1 : 0} });`,
        });
      case 'Page.addScriptToEvaluateOnNewDocument':
        return this.browser.command('script.addPreloadScript', {
          functionDeclaration: `() => { ${params.source} }`,
          contexts: [this.context],
        });
      case 'Page.reload':
        return this.browser.command('browsingContext.reload', { context: this.context, ignoreCache: true, wait: 'none' });
      case 'Page.bringToFront':
        return this.browser.command('browsingContext.activate', { context: this.context });
      case 'Page.enable':
      case 'Runtime.enable':
      case 'Performance.enable':
        return {};
      case 'Input.dispatchKeyEvent': {
        const value = KEY_VALUES[params.code];
        if (!value) throw new Error(`no WebDriver key for ${params.code}`);
        if (params.autoRepeat) return {}; // WebDriver has no key repeat
        return this.actions([{ type: 'key', id: 'keys', actions: [{ type: params.type === 'keyUp' ? 'keyUp' : 'keyDown', value }] }]);
      }
      case 'Input.insertText':
        return this.actions([{ type: 'key', id: 'keys', actions: [...params.text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]) }]);
      case 'Input.dispatchMouseEvent': {
        const x = Math.round(params.x);
        const y = Math.round(params.y);
        const button = { left: 0, middle: 1, right: 2 }[params.button] ?? 0;
        const act = params.type === 'mousePressed' ? [{ type: 'pointerMove', x, y }, { type: 'pointerDown', button }]
          : params.type === 'mouseReleased' ? [{ type: 'pointerUp', button }]
          : [{ type: 'pointerMove', x, y }];
        return this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: act }]);
      }
      case 'Input.dispatchTouchEvent': {
        // Each touch point is a touch pointer of its own, held between the commands.
        const now = new Map(params.touchPoints.map((p) => [p.id, { x: Math.round(p.x), y: Math.round(p.y) }]));
        const sources = [];
        for (const [id, at] of now) {
          const was = this.touching.get(id);
          const act = was ? [{ type: 'pointerMove', x: at.x, y: at.y }] : [{ type: 'pointerMove', x: at.x, y: at.y }, { type: 'pointerDown', button: 0 }];
          sources.push({ type: 'pointer', id: `touch${id}`, parameters: { pointerType: 'touch' }, actions: act });
        }
        for (const id of this.touching.keys()) {
          if (!now.has(id)) sources.push({ type: 'pointer', id: `touch${id}`, parameters: { pointerType: 'touch' }, actions: [{ type: 'pointerUp', button: 0 }] });
        }
        this.touching = now;
        return sources.length ? this.actions(sources) : {};
      }
      default:
        throw new Error(`${method}: not available in Firefox`);
    }
  }
}

// Starts Firefox headless with a fresh profile and opens a BiDi session.
async function launch() {
  if (typeof WebSocket !== 'function') throw new Error('this node has no WebSocket (node 22, or node 20 with --experimental-websocket)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zentar-firefox-'));
  fs.writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
    'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    'user_pref("app.update.disabledForTesting", true);',
    'user_pref("browser.download.panel.shown", true);',
    'user_pref("dom.gamepad.enabled", true);',
    'user_pref("media.autoplay.default", 0);',
    '',
  ].join('\n'));
  const child = spawn(FIREFOX, ['--headless', '--no-remote', '--remote-debugging-port=0', '--profile', profile], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Firefox did not open its remote port:\n${text}`)), 60000);
    const look = (chunk) => {
      text += chunk.toString();
      const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stderr.on('data', look);
    child.stdout.on('data', look);
    child.once('exit', (code) => reject(new Error(`Firefox exited (${code}):\n${text}`)));
  });
  const socket = new WebSocket(`${url.replace(/\/$/, '')}/session`);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', () => reject(new Error(`no WebSocket to ${url}`)), { once: true });
  });
  const browser = new Browser(child, socket, profile);
  await browser.command('session.new', { capabilities: {} });
  await browser.command('session.subscribe', { events: ['log.entryAdded'] });
  return browser;
}

module.exports = { launch };
