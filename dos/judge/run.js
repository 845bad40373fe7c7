// The second judge: runs a folder's RUN.BAT in DOSBox-X, as compiled to WebAssembly in the
// `emulators` package, under node. The folder's files are C:; when the batch has ended, every
// file of C: that is new or changed is written back into the folder, as a run of DOSBox 0.74
// over a mounted folder leaves them.
//
//   node dos/judge/run.js DIR SECONDS [MACHINE] [CYCLES]
//
// MACHINE is a DOSBox-X machine type (svga_s3 unless given), CYCLES its cycles setting (fixed
// 100000 unless given). Exit status 0 when the batch ended in time, 1 when it did not.
"use strict";
const fs = require("fs");
const path = require("path");

// The package's screenshot path names ImageData, which node does not have.
if (typeof globalThis.ImageData === "undefined") {
  globalThis.ImageData = class ImageData {
    constructor(data, width, height) {
      this.data = data;
      this.width = width;
      this.height = height;
    }
  };
}

const [dir, secondsText, machine = "svga_s3", cycles = "fixed 100000"] = process.argv.slice(2);
if (!dir || !secondsText) {
  console.error("usage: node run.js DIR SECONDS [MACHINE] [CYCLES]");
  process.exit(2);
}
const seconds = Number(secondsText);
const marker = "JUDGE.END";

const conf = `[sdl]
autolock=false
[dosbox]
machine=${machine}
memsize=63
[cpu]
core=normal
cputype=386
cycles=${cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[joystick]
joysticktype=none
[dos]
xms=true
ems=false
umb=true
[autoexec]
mount c .
c:
CALL RUN.BAT
ECHO end> ${marker}
`;

async function main() {
  require("emulators");
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.join(path.dirname(require.resolve("emulators")), "/");
  const before = new Map();
  const init = [conf];
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (!fs.statSync(file).isFile()) continue;
    const contents = new Uint8Array(fs.readFileSync(file));
    before.set(name.toUpperCase(), contents);
    init.push({ path: name, contents });
  }
  const ci = await emulators.dosboxXNode(init);
  const deadline = Date.now() + seconds * 1000;
  let ended = false;
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    // The tree, not the file: a read of a file that is not there yet spoils later reads of it.
    const now = await ci.fsTree();
    if ((now.nodes || []).some((node) => node.name === marker)) {
      ended = true;
      break;
    }
  }
  const tree = await ci.fsTree();
  for (const node of tree.nodes || []) {
    if (node.nodes !== null && node.nodes !== undefined) continue;  // a folder
    const name = node.name;
    if (name === marker || name.startsWith(".")) continue;
    let contents;
    try {
      contents = await ci.fsReadFile(name);
    } catch (e) {
      continue;
    }
    const old = before.get(name.toUpperCase());
    if (old && Buffer.compare(Buffer.from(old), Buffer.from(contents)) === 0) continue;
    fs.writeFileSync(path.join(dir, name), contents);
  }
  await ci.exit().catch(() => {});
  if (!ended) console.error(`judge: the batch did not end within ${seconds} s`);
  process.exit(ended ? 0 : 1);
}

main().catch((e) => {
  console.error("judge:", e && e.stack ? e.stack : e);
  process.exit(1);
});
