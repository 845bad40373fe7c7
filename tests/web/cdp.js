// A small DevTools protocol client for the system's Chromium: the browser is started headless
// with --remote-debugging-pipe, so messages travel as NUL-terminated JSON on file descriptors 3
// (to the browser) and 4 (from it), and no WebSocket or network port is needed.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

class Browser {
  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.closed = false;
    this.stderr = '';
    child.stdio[4].on('data', (chunk) => this.receive(chunk));
    child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk.toString()).slice(-8000);
    });
    child.on('exit', () => {
      this.closed = true;
      for (const { reject } of this.pending.values()) {
        reject(new Error('the browser exited\n' + this.stderr));
      }
      this.pending.clear();
    });
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined) {
        const waiter = this.pending.get(message.id);
        if (!waiter) continue;
        this.pending.delete(message.id);
        if (message.error) {
          waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
        } else {
          waiter.resolve(message.result);
        }
      } else {
        for (const listener of this.listeners.slice()) listener(message);
      }
    }
  }

  // One protocol command; sessionId addresses a page attached with flatten: true.
  send(method, params = {}, sessionId = undefined) {
    if (this.closed) return Promise.reject(new Error('the browser is closed'));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
    return () => {
      this.listeners = this.listeners.filter((l) => l !== listener);
    };
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return new Page(this, targetId, sessionId);
  }

  async close() {
    if (!this.closed) {
      try {
        await Promise.race([
          this.send('Browser.close'),
          new Promise((resolve) => setTimeout(resolve, 3000)),
        ]);
      } catch (e) {
        // already gone
      }
      if (!this.closed) this.child.kill('SIGKILL');
    }
    await new Promise((resolve) => (this.closed ? resolve() : this.child.on('exit', resolve)));
    // Helpers the browser started (its renderers, crash handler) may outlive it for a moment
    // and still write into the profile: end that process group, then remove the profile.
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch (e) {
      // none left
    }
    for (let attempt = 0; ; ++attempt) {
      try {
        fs.rmSync(this.profile, { recursive: true, force: true });
        break;
      } catch (e) {
        if (attempt >= 20) {
          console.error(`cdp: could not remove ${this.profile}: ${e.message}`);
          break;
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }
}

class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        const text = message.params.args.map((a) => a.value ?? a.description ?? '').join(' ');
        this.console.push(text);
      } else if (message.method === 'Runtime.exceptionThrown') {
        const d = message.params.exceptionDetails;
        this.console.push('exception: ' + (d.exception?.description || d.text));
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  // Waits for the first event of this page with that method (and passing the filter).
  waitFor(method, filter = () => true, timeoutMs = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        stop();
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      const stop = this.browser.on((message) => {
        if (message.sessionId !== this.sessionId || message.method !== method) return;
        if (!filter(message.params)) return;
        clearTimeout(timer);
        stop();
        resolve(message.params);
      });
    });
  }

  // The value of a JavaScript expression in the page (promises are awaited).
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (result.exceptionDetails) {
      const d = result.exceptionDetails;
      throw new Error(`in page: ${d.exception?.description || d.text}`);
    }
    return result.result.value;
  }

  // Polls an expression until it is truthy; returns its value. The default deadline is for a
  // loaded machine: on a quiet one the wait ends as soon as the expression holds.
  async until(expression, timeoutMs = 60000, intervalMs = 50) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  async navigate(url) {
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    const loaded = this.waitFor('Page.loadEventFired');
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`${url}: ${result.errorText}`);
    await loaded;
  }

  async close() {
    await this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {});
  }
}

// Starts the system Chromium headless with a fresh profile. The sandbox is left on except when
// running as root, where Chromium refuses to start with it.
async function launch(extraFlags = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zentar-chromium-'));
  const flags = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--remote-debugging-pipe',
    `--user-data-dir=${profile}`,
    ...extraFlags,
  ];
  if (typeof process.getuid === 'function' && process.getuid() === 0) flags.push('--no-sandbox');
  // A process group of its own, so that close() can end whatever it left behind.
  const child = spawn(CHROMIUM, flags, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    detached: true,
  });
  const browser = new Browser(child, profile);
  await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('spawn', resolve);
  });
  await browser.send('Browser.getVersion');
  return browser;
}

module.exports = { launch };
