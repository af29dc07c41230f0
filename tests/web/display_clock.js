// The game's pace in the browser, on a made-up display of the pacer's table or on the
// browser's own, judged by the one pace judge (tests/support/pacing/pace_judge.h, built for Node as
// pace-judge.js). A made-up display is one clock behind requestAnimationFrame,
// performance.now() and document.timeline.currentTime, stepped refresh by refresh as fast as the
// page keeps up, so that the frames the game runs on each refresh are counted the same on any
// machine; its refreshes are the judge's own expansion of the row (pace-judge --refreshes), so
// the page, the window tests and the pacer's table run a row alike. Shared by the page test and
// the browser bench.
'use strict';
const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const table = path.join(root, 'tests/support/displays/table.txt');
const judgeProgram = () => process.env.BRAKKA_PACE_JUDGE ||
                           path.join(root, 'build-web/tests/support/pacing/pace-judge.js');

function paceJudge(args) {
  const run = spawnSync(process.execPath, [judgeProgram(), ...args], {encoding: 'utf8'});
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`pace-judge ${args.join(' ')}: ${run.stderr || run.error}`);
  }
  return run;
}

// Given to the page before its scripts: from the page's first script on, the refreshes
// [[at, reading, reaches], ...] of a made-up display, each one that reaches the page calling the
// queued refresh callbacks with its reading, the clocks reading it too, and after each the
// reading and the game's frame count (brakkaTestHooks.frames) noted in window.testDisplay.
// While the page loads, before the game's first frame, the display repeats its first interval;
// its refreshes then follow on from there.
function virtualDisplay(refreshes) {
  window.brakkaTestHooks = window.brakkaTestHooks || {soundTaps: true};
  const interval = refreshes.length > 1 ? refreshes[1][0] - refreshes[0][0] : 1000 / 60;
  let reading = 1000;
  let offset = null;
  let next = 0;
  const read = () => reading;
  performance.now = read;
  Object.defineProperty(AnimationTimeline.prototype, 'currentTime',
                        {get: read, configurable: true});
  let queued = [];
  let id = 1;
  window.requestAnimationFrame = (callback) => {
    queued.push({id, callback});
    return id++;
  };
  window.cancelAnimationFrame = (gone) => { queued = queued.filter((q) => q.id !== gone); };
  const display = {times: [], framesAfter: [], done: false};
  window.testDisplay = display;
  const call = () => {
    const due = queued;
    queued = [];
    for (const q of due) q.callback(reading);
  };
  // Once the game runs, a message, not a timer: timers are held to 4 ms apart once nested.
  // Before, while the page loads its files, a timer, so that the page is not kept busy.
  const channel = new MessageChannel();
  const refresh = () => {
    if (offset === null) {
      reading += interval;
      call();
      if ((window.brakkaTestHooks.frames || 0) > 0) offset = reading + interval - refreshes[0][0];
      setTimeout(refresh, 1);
      return;
    }
    const [, seen, reaches] = refreshes[next++];
    reading = offset + seen;
    if (reaches) {
      call();
      display.times.push(seen);
      display.framesAfter.push(window.brakkaTestHooks.frames || 0);
    }
    if (next >= refreshes.length) {
      display.done = true;
    } else {
      channel.port2.postMessage(0);
    }
  };
  channel.port1.onmessage = refresh;
  setTimeout(refresh, 1);
}

// Given to the page before its scripts: the browser's own refreshes, each noted with its time
// and the game's frame count after the game's own callback, for `ms` from the game's first
// frame.
function realDisplay(ms) {
  window.brakkaTestHooks = window.brakkaTestHooks || {soundTaps: true};
  const display = {times: [], framesAfter: [], done: false};
  window.testDisplay = display;
  const request = window.requestAnimationFrame.bind(window);
  let end = Infinity;
  const note = (time) => {
    if (display.done) return;
    // The game's callback of this refresh was asked for before this one, so it has run.
    const frames = window.brakkaTestHooks.frames || 0;
    if (frames === 0) return;
    display.times.push(time);
    display.framesAfter.push(frames);
    if (end === Infinity) end = time + ms;
    if (time >= end) display.done = true;
  };
  window.requestAnimationFrame = (callback) => request((time) => {
    callback(time);
    note(time);
  });
}

async function waitForDisplay(page, timeoutMs) {
  await page.waitFor(() => window.testDisplay && window.testDisplay.done,
                     'the display did not run its refreshes', timeoutMs);
  return page.evaluate(() => ({times: window.testDisplay.times,
                               framesAfter: window.testDisplay.framesAfter}));
}

// The judge's verdict on what the page showed: {ok, detail, lines}.
function judge({times, framesAfter}, display) {
  const lines = times.map((t, i) => `${t} ${i === 0 ? 0 : framesAfter[i] - framesAfter[i - 1]}`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'brakka-pace-'));
  const log = path.join(folder, 'refresh.log');
  try {
    fs.writeFileSync(log, lines.join('\n') + '\n');
    const run = paceJudge(display ? ['--display', display, log] : [log]);
    const verdicts = run.stdout.trim().split('\n');
    return {ok: run.status === 0, detail: verdicts.join('; '), lines: verdicts};
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// The page at url on the made-up display `row` of the pacer's table, judged.
async function paceOnDisplay(newPage, url, row) {
  const display = `${table}#${row}`;
  const refreshes = paceJudge(['--refreshes', display]).stdout.trim().split('\n')
                        .filter((line) => !/^[a-z]/.test(line))
                        .map((line) => line.split(' ').map(Number));
  const page = await newPage();
  await page.goto(url, {before: virtualDisplay, arg: refreshes});
  const shown = await waitForDisplay(page, 180000);
  await page.close();
  return judge(shown, display);
}

// The page at url on the browser's own display for 10 s after a half second, judged on the rate
// its refreshes give.
async function paceOnRealDisplay(newPage, url) {
  const page = await newPage();
  await page.goto(url, {before: realDisplay, arg: 11500});
  const shown = await waitForDisplay(page, 60000);
  await page.close();
  return judge(shown, null);
}

module.exports = {paceOnDisplay, paceOnRealDisplay};
