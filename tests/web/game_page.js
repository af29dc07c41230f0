// What the page tests share: the headless game to hold the page against, and waiting for and
// reading the game's page.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const {sandboxFlags, waitFor} = require('./browser.js');
const {decodePng} = require('./png.js');

const dataFiles = ['vorn01.png', 'vorn02.png', 'vorn11.wav', 'vorn12.wav', 'vorn13.wav',
                   'vorn14.wav', 'vorn.dat'];

// The headless game: replayProgram the Node build of brakka-replay, data the data files, each
// run in a folder of its own under work. Returns replay(script, shots, highScoreFile).
function headlessGame({replayProgram, data, work}) {
  let replayRuns = 0;
  // Plays SCRIPT on the headless kit with vorn.dat holding highScoreFile (the shipped one when
  // null): the trace by frame, screenshots of the frames asked for, the sound record, and
  // vorn.dat after the run.
  return function replay(script, shots = [], highScoreFile = null) {
    const dir = path.join(work, `replay-${++replayRuns}`);
    fs.mkdirSync(dir);
    for (const f of dataFiles) fs.copyFileSync(path.join(data, f), path.join(dir, f));
    if (highScoreFile) fs.writeFileSync(path.join(dir, 'vorn.dat'), highScoreFile);
    fs.writeFileSync(path.join(dir, 'script.txt'), script);
    const shotArgs = [];
    for (const frame of shots) shotArgs.push('--shot', `${frame}=shot-${frame}.png`);
    const out = childProcess.execFileSync(
        process.execPath, [replayProgram, 'script.txt', '--sounds', 'sounds.txt', ...shotArgs],
        {cwd: dir, maxBuffer: 64 << 20});
    const trace = {};
    for (const line of out.toString().trim().split('\n')) {
      const f = line.split(' ');
      trace[f[0]] = {state: +f[1], high: +f[2], score: +f[3], craftX: +f[4], craftY: +f[5],
                     bomb: +f[7]};
    }
    const pictures = {};
    for (const frame of shots) {
      pictures[frame] = decodePng(fs.readFileSync(path.join(dir, `shot-${frame}.png`)));
    }
    const sounds = fs.readFileSync(path.join(dir, 'sounds.txt'), 'utf8').trim().split('\n')
        .map((line) => {
          const f = line.split(' ');
          return f[1] === 'start' ? {frame: +f[0], kind: 'start', sound: +f[2], voice: +f[3],
                                     loop: f[4] === '1'}
                                  : {frame: +f[0], kind: 'stop', sound: +f[2]};
        });
    return {trace, pictures, sounds, highScoreFile: fs.readFileSync(path.join(dir, 'vorn.dat'))};
  };
}

// The canvas and the frame it shows, read in one go: the frame that ran last.
async function canvasNow(page) {
  const [data, frame] = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return [btoa(text), window.brakkaTestHooks.frames - 1];
  });
  return {frame, picture: {width: 640, height: 400, rgba: Buffer.from(data, 'base64')}};
}

// The frame in which the round's loop started, once it has.
async function roundStartFrame(page) {
  await waitFor(page, () => (window.brakkaTestHooks.sounds || []).some(
      (s) => s.kind === 'start' && s.sound === 1), 'no round began');
  return page.evaluate(() => window.brakkaTestHooks.sounds.find(
      (s) => s.kind === 'start' && s.sound === 1).frame);
}

// The page's test hooks, set before its scripts: the frames, input and sounds noted, the sound
// levels tapped, and with pad a first pad the test sets through window.testPad (null while
// unplugged).
function testHooks(withPad) {
  window.brakkaTestHooks = {soundTaps: true};
  if (withPad) {
    window.testPad = null;
    Navigator.prototype.getGamepads = function() { return [window.testPad]; };
  }
}

// openGame(engine, url, {width, height, pad, context}): a page of engines.js with the test
// hooks on, the game's first frames run. Where the hooks could not come first (a file:// page
// in WebKit) they are set once the page has loaded, and the frames are noted from then on.
async function openGame(engine, url, {width = 640, height = 400, pad = false, context} = {}) {
  const page = await engine.newPage({width, height, context});
  await page.goto(url, {before: testHooks, arg: pad});
  await page.evaluate(() => { window.brakkaTestHooks = window.brakkaTestHooks || {}; });
  await page.waitFor(() => window.brakkaTestHooks.frames >= 3, 'the game did not start');
  return page;
}

// What the hooks noted so far.
const hooks = (page) => page.evaluate(() => ({
  frames: window.brakkaTestHooks.frames,
  sounds: window.brakkaTestHooks.sounds || [],
  levels: window.brakkaTestHooks.levels || [],
  ended: !!window.brakkaTestHooks.ended,
}));

// Waits until predicate(arg) holds in the page while its game plays: fails once `frames` more
// frames have run without it, or once no frame has run for 20 s (times the time scale). What is
// some frames of the game away is waited on as long as a slow machine takes to play them; a
// page that stands still is not.
async function whilePlaying(page, predicate, what, frames, arg = null) {
  const frameNow = () => page.evaluate(() => window.brakkaTestHooks.frames);
  let at = await frameNow();
  const limit = at + frames;
  for (;;) {
    try {
      await waitFor(page, predicate, what, 20000, arg);
      return;
    } catch (e) {
      const now = await frameNow();
      if (now === at || now >= limit) {
        throw new Error(`${e.message} (at frame ${now}: ` +
                        `${now === at ? 'no frame ran' : `${frames} frames ran`})`);
      }
      at = now;
    }
  }
}

// Waits until the game has run `n` frames past frame `from` (the frame now when not given).
async function framesPass(page, n, from = null) {
  const at = from === null ? await page.evaluate(() => window.brakkaTestHooks.frames) : from;
  await whilePlaying(page, (until) => window.brakkaTestHooks.frames >= until, `${n} more frames`,
                     Infinity, at + n);
}

// Waits for a frame that read the input bits `bits`.
function waitForInput(page, bits, what) {
  return waitFor(page, (b) => (window.brakkaTestHooks.input || []).slice(-1)[0] === b,
                 `${what}: no frame read 0x${bits.toString(16)}`, 20000, bits);
}

// A key held until predicate holds in target (the page, or the frame the game runs in): a
// press is too short for a frame to see. The page is one of engines.js or a driver's own.
async function holdUntil(page, key, predicate, what, arg = null, timeoutMs = 20000,
                         target = page) {
  const keyboard = page.keyDown ? {down: (k) => page.keyDown(k), up: (k) => page.keyUp(k)}
                                : page.keyboard;
  await keyboard.down(key);
  try {
    await waitFor(target, predicate, what, timeoutMs, arg);
  } finally {
    await keyboard.up(key);
  }
}

// S held until the next round has begun; Down held until it has ended.
async function playRound(page, target = page) {
  const count = (kind) => target.evaluate((k) => (window.brakkaTestHooks.sounds || []).filter(
      (c) => c.kind === k && c.sound === 1).length, kind);
  const more = (kind) => ([k, n]) => (window.brakkaTestHooks.sounds || []).filter(
      (c) => c.kind === k && c.sound === 1).length > n;
  await holdUntil(page, 'KeyS', more('start'), 'S began no round', ['start', await count('start')],
                  20000, target);
  await holdUntil(page, 'ArrowDown', more('stop'), 'Down did not end the round',
                  ['stop', await count('stop')], 20000, target);
}

// sandboxFlags for the bench, which starts its browsers itself.
module.exports = {canvasNow, framesPass, headlessGame, holdUntil, hooks, openGame, playRound,
                  roundStartFrame, sandboxFlags, testHooks, waitForInput, whilePlaying};
