#!/usr/bin/env node
// Writes a program's index.html from web/shell/page.html, for web/page.sh: the title, the
// controls the start screen shows, the touch keys and the sizes of the files the page loads
// (for its progress bar), each escaped for where it goes.
//
//   node web/page-html.js TEMPLATE OUTDIR NAME
// with the page's words in the environment: PAGE_TITLE, PAGE_CONTROLS, PAGE_BACK, PAGE_PAD,
// PAGE_BUTTONS (see web/page.sh).
'use strict';

const fs = require('fs');
const path = require('path');

const [template, out, name] = process.argv.slice(2);
const env = process.env;
const html = (s) =>
  String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function fail(message) {
  console.error(`web/page.sh: ${message}`);
  process.exit(1);
}

// A key is named by its KeyboardEvent.code: ArrowUp, Enter, Space, Escape, KeyZ, Digit1...
const codePattern = /^(Arrow(Up|Down|Left|Right)|Key[A-Z]|Digit[0-9]|F([1-9]|1[0-2])|Enter|Space|Escape|Tab|Backspace|(Shift|Control|Alt)(Left|Right)|Numpad[0-9]|Numpad(Enter|Add|Subtract|Multiply|Divide|Decimal)|Insert|Delete|Home|End|PageUp|PageDown|Minus|Equal|BracketLeft|BracketRight|Semicolon|Quote|Backquote|Backslash|Comma|Period|Slash)$/;
const shortNames = { Esc: 'Escape', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
  Ctrl: 'ControlLeft', Alt: 'AltLeft', Shift: 'ShiftLeft' };
function keyCode(word, what) {
  const code = shortNames[word] || word;
  if (!codePattern.test(code)) fail(`${what}: "${word}" is not a key name (KeyboardEvent.code, e.g. Enter, Space, KeyZ, ArrowUp)`);
  return code;
}

// -p: four keys up,down,left,right, "arrows" (the default) or "none".
const padWord = env.PAGE_PAD || 'arrows';
let pad = null;
if (padWord === 'arrows') pad = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];
else if (padWord !== 'none') {
  pad = padWord.split(',').map((w) => keyCode(w.trim(), '-p'));
  if (pad.length !== 4) fail('-p: four keys, up,down,left,right (or arrows, or none)');
}
// -k: buttons, each LABEL=KEY or KEY, separated by spaces; "none" for no buttons.
const buttonWords = (env.PAGE_BUTTONS === undefined || env.PAGE_BUTTONS === '' ? 'Enter Space Esc' : env.PAGE_BUTTONS)
  .split(/\s+/).filter(Boolean);
const buttons = buttonWords[0] === 'none' ? [] : buttonWords.map((w) => {
  const eq = w.indexOf('=');
  const label = eq >= 0 ? w.slice(0, eq) : w;
  const code = keyCode(eq >= 0 ? w.slice(eq + 1) : w, '-k');
  return { label: label.replace(/_/g, ' '), code };
});
if (buttons.length > 6) fail('-k: at most 6 buttons');

const size = (file) => {
  try {
    return fs.statSync(path.join(out, file)).size;
  } catch (e) {
    return 0;
  }
};
const config = {
  program: name,
  factory: 'ZentarProgram',
  title: env.PAGE_TITLE || name,
  controls: env.PAGE_CONTROLS || '',
  pad,
  buttons,
  files: { js: size(`${name}.js`), wasm: size(`${name}.wasm`), data: size(`${name}.data`) },
};
// JSON inside a script element: no "</script" can end it early.
const json = JSON.stringify(config).replace(/</g, '\\u003c');
const back = env.PAGE_BACK ? `<a class="back" href="${html(env.PAGE_BACK)}" title="Back to the list">&#x2190; All</a>\n  ` : '';
const page = fs.readFileSync(template, 'utf8')
  .replace(/@TITLE@/g, () => html(config.title))
  .replace(/@CONTROLS@/g, () => html(config.controls))
  .replace(/@BACK@/g, () => back)
  .replace(/@CONFIG@/g, () => json);
fs.writeFileSync(path.join(out, 'index.html'), page);
