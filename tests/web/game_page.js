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

// sandboxFlags for the bench, which starts its browsers itself.
module.exports = {canvasNow, headlessGame, roundStartFrame, sandboxFlags};
