// A virtual display for the game's page: one clock behind requestAnimationFrame,
// performance.now() and document.timeline.currentTime, stepped by 1000/Hz ms a refresh as fast as
// the page keeps up, so the frames the game runs on each refresh are counted the same on any
// machine. Shared by the page test and the browser bench.
'use strict';
const {timeScale} = require('./browser.js');

// Given to Page.evaluateOnNewDocument: from the page's first script on, refresh after refresh,
// each refresh's callbacks called with its time, and the game's frame count
// (brakkaTestHooks.frames) noted after each, until `refreshes` have run since its first frame.
// coarse rounds the clocks down to the millisecond, as some browsers give them.
function virtualDisplay(hz, refreshes, coarse) {
  window.brakkaTestHooks = window.brakkaTestHooks || {};
  let now = 1000;
  const read = () => (coarse ? Math.floor(now) : now);
  performance.now = read;
  Object.defineProperty(AnimationTimeline.prototype, 'currentTime',
                        {get: read, configurable: true});
  let queued = [];
  let next = 1;
  window.requestAnimationFrame = (callback) => {
    queued.push({id: next, callback});
    return next++;
  };
  window.cancelAnimationFrame = (id) => { queued = queued.filter((q) => q.id !== id); };
  const display = {hz, framesAfter: [], done: false};
  window.testDisplay = display;
  let end = Infinity;
  // Once the game runs, a message, not a timer: timers are held to 4 ms apart once nested.
  // Before, while the page loads its files, a timer, so that the page is not kept busy.
  const channel = new MessageChannel();
  const refresh = () => {
    now += 1000 / hz;
    const due = queued;
    queued = [];
    for (const q of due) q.callback(read());
    const frames = window.brakkaTestHooks.frames || 0;
    display.framesAfter.push(frames);
    if (frames > 0 && end === Infinity) end = display.framesAfter.length + refreshes;
    if (display.framesAfter.length >= end) {
      display.done = true;
    } else if (frames > 0) {
      channel.port2.postMessage(0);
    } else {
      setTimeout(refresh, 1);
    }
  };
  channel.port1.onmessage = refresh;
  setTimeout(refresh, 1);
}

// The three figures from the frame count after each refresh, over `seconds` virtual seconds
// that begin `settle` seconds after the game's first frame: frames a second, the shortest and
// longest gap between frames in refreshes, and the most frames on one refresh.
function paceFigures(framesAfter, hz, seconds, settle) {
  const first = framesAfter.findIndex((f) => f > 0);
  const from = first + Math.round(settle * hz);
  const to = from + Math.round(seconds * hz);
  if (first < 0 || to > framesAfter.length) return null;
  let shortest = Infinity;
  let longest = 0;
  let most = 0;
  let last = -1;
  for (let i = from; i < to; ++i) {
    const ran = framesAfter[i] - framesAfter[i - 1];
    most = Math.max(most, ran);
    if (ran === 0) continue;
    if (last >= 0) {
      shortest = Math.min(shortest, i - last);
      longest = Math.max(longest, i - last);
    }
    last = i;
  }
  return {perSecond: (framesAfter[to - 1] - framesAfter[from - 1]) / seconds, shortest, longest,
          most};
}

// The page at url on a virtual display of hz: the three figures over `seconds` after a half
// second of settling. newPage opens a page in the browser (and sets the test hooks it wants).
async function paceOnDisplay(newPage, url, hz, {seconds = 10, coarse = false} = {}) {
  const settle = 0.5;
  const page = await newPage();
  const refreshes = Math.round((seconds + settle + 1) * hz);
  await page.evaluateOnNewDocument(virtualDisplay, hz, refreshes, coarse);
  await page.goto(url);
  await page.waitForFunction(() => window.testDisplay && window.testDisplay.done,
                             {timeout: 120000 * timeScale, polling: 50});
  const framesAfter = await page.evaluate(() => window.testDisplay.framesAfter);
  await page.close();
  const figures = paceFigures(framesAfter, hz, seconds, settle);
  if (!figures) throw new Error(`no ${seconds} s of frames on a ${hz} Hz display`);
  return figures;
}

module.exports = {paceOnDisplay};
