// The game's pace in the browser, measured one way everywhere: on a virtual display (one clock
// behind requestAnimationFrame, performance.now() and document.timeline.currentTime, stepped
// refresh by refresh as fast as the page keeps up, so the frames the game runs on each refresh
// are counted the same on any machine) or on the browser's own display; the figures and the
// verdict of the game's pace rule from the refreshes seen. Shared by the page test and the
// browser bench.
'use strict';

// Given to the page before its scripts: from the page's first script on, refresh after refresh
// on the schedule [{hz, seconds, jitter}] (each part `seconds` long from the game's first frame,
// the last one until `refreshes` have run; jitter in ms puts each reading of the clock up to
// that far off the refresh, as a busy machine reads it), each refresh's callbacks called with
// its time, and after each the refresh's true time and the game's frame count
// (brakkaTestHooks.frames) noted in window.testDisplay. step (ms) rounds the clocks down to
// its multiples, as browsers give them: 1, or 16.667 where they resist fingerprinting.
function virtualDisplay({schedule, refreshes, step}) {
  window.brakkaTestHooks = window.brakkaTestHooks || {soundTaps: true};
  let now = 1000;
  let reading = now;
  // A steady stream of jitter: the same on every run.
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const read = () => (step ? Math.floor(reading / step) * step : reading);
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
  const display = {times: [], framesAfter: [], done: false};
  window.testDisplay = display;
  let firstFrameAt = null;
  let end = Infinity;
  const part = () => {
    let at = firstFrameAt === null ? 0 : now - firstFrameAt;
    for (const p of schedule) {
      if (p.seconds === undefined || at < p.seconds * 1000) return p;
      at -= p.seconds * 1000;
    }
    return schedule[schedule.length - 1];
  };
  // Once the game runs, a message, not a timer: timers are held to 4 ms apart once nested.
  // Before, while the page loads its files, a timer, so that the page is not kept busy.
  const channel = new MessageChannel();
  const refresh = () => {
    const {hz, jitter = 0} = part();
    now += 1000 / hz;
    reading = now + (random() * 2 - 1) * jitter;
    const due = queued;
    queued = [];
    for (const q of due) q.callback(read());
    reading = now;
    const frames = window.brakkaTestHooks.frames || 0;
    display.times.push(now);
    display.framesAfter.push(frames);
    if (frames > 0 && end === Infinity) {
      end = display.framesAfter.length + refreshes;
      firstFrameAt = now;
    }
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

// Given to the page before its scripts: the browser's own refreshes, each noted with its time
// and the game's frame count after the game's own callback, until `refreshes` have run since
// the game's first frame.
function realDisplay(refreshes) {
  window.brakkaTestHooks = window.brakkaTestHooks || {soundTaps: true};
  const display = {times: [], framesAfter: [], done: false};
  window.testDisplay = display;
  const request = window.requestAnimationFrame.bind(window);
  let end = Infinity;
  const note = (time) => {
    if (display.done) return;
    // The game's callback of this refresh was asked for before this one, so it has run.
    const frames = window.brakkaTestHooks.frames || 0;
    display.times.push(time);
    display.framesAfter.push(frames);
    if (frames > 0 && end === Infinity) end = display.framesAfter.length + refreshes;
    if (display.framesAfter.length >= end) display.done = true;
  };
  window.requestAnimationFrame = (callback) => request((time) => {
    callback(time);
    note(time);
  });
}

// The figures over the refreshes from `from` to `to` ms after the game's first frame: frames a
// second, the shortest and longest gap between frames in refreshes and in ms, and the most
// frames on one refresh.
function paceFigures({times, framesAfter}, from, to) {
  const first = framesAfter.findIndex((f) => f > 0);
  if (first < 0) return null;
  const start = times[first];
  const inside = [];
  for (let i = Math.max(first, 1); i < times.length; ++i) {
    if (times[i] - start >= from && times[i] - start < to) inside.push(i);
  }
  if (inside.length < 2 || times[times.length - 1] - start < to - 50) return null;
  let shortest = Infinity;
  let longest = 0;
  let longestMs = 0;
  let most = 0;
  let last = -1;
  for (const i of inside) {
    const ran = framesAfter[i] - framesAfter[i - 1];
    most = Math.max(most, ran);
    if (ran === 0) continue;
    if (last >= 0) {
      shortest = Math.min(shortest, i - last);
      longest = Math.max(longest, i - last);
      longestMs = Math.max(longestMs, times[i] - times[last]);
    }
    last = i;
  }
  const a = inside[0];
  const b = inside[inside.length - 1];
  const seconds = (times[b] - times[a - 1]) / 1000;
  return {perSecond: (framesAfter[b] - framesAfter[a - 1]) / seconds, shortest, longest,
          longestMs, most, refreshesPerSecond: inside.length / seconds};
}

const describe = (f) => `${f.perSecond.toFixed(2)} frames a second, gaps of ` +
                        `${f.shortest}-${f.longest} refreshes, at most ${f.most} frame a refresh`;

// The pace rule over figures at hz: one frame a refresh below 60 Hz; from 60 Hz up 60 frames a
// second within 1%, every gap the same where the rate is a whole multiple of 60 Hz (unless the
// refreshes are read jittered) and within one refresh of each other elsewhere; never two frames
// on one refresh.
// On the browser's own display (real), whose refreshes a busy machine may miss, only the rate:
// min(60, Hz) frames a second within 1% and never two on one refresh.
function paceVerdict(f, hz, {jittered = false, real = false} = {}) {
  if (real) {
    const want = Math.min(60, hz);
    return {ok: Math.abs(f.perSecond - want) <= 0.01 * want && f.most === 1,
            detail: `${describe(f)} on a ${hz.toFixed(1)} Hz display`};
  }
  const whole = !jittered && Math.abs(hz - 60 * Math.round(hz / 60)) < 0.01 ? Math.round(hz / 60)
                                                                             : 0;
  const paced = hz < 59.5 ? f.shortest === 1 && f.longest === 1 &&
                                Math.abs(f.perSecond - hz) <= 0.01 * hz
                          : Math.abs(f.perSecond - 60) <= 0.6 &&
                                (whole ? f.shortest === whole && f.longest === whole
                                       : f.longest - f.shortest <= 1);
  return {ok: paced && f.most === 1, detail: describe(f)};
}

// The rule at a jump from one rate to another: no gap across the change longer than the old
// rate's frame gap and one new refresh; 2 s after it, the pace rule at the new rate.
function jumpVerdict({across, after}, fromHz, toHz) {
  const oldGap = 1000 / Math.min(60, fromHz) + 1000 / toHz;
  const steady = paceVerdict(after, toHz);
  return {ok: across.longestMs <= oldGap + 0.01 && across.most === 1 && steady.ok,
          detail: `longest gap across the jump ${across.longestMs.toFixed(1)} ms (at most ` +
                  `${oldGap.toFixed(1)}), then ${steady.detail}`};
}

// The page at url on a virtual display following `schedule` ([{hz, seconds, jitter}]), its
// clocks in steps of `step` ms when given: the figures over the 10 s that begin `settle` s after
// the first frame, or 2 s after the last change, and with a change, `across` over the 2 s
// around it.
async function paceOnDisplay(newPage, url, schedule, {seconds = 10, step = 0, settle = 0.5} = {}) {
  const changeAt = schedule.slice(0, -1).reduce((t, p) => t + p.seconds, 0);
  const from = schedule.length > 1 ? changeAt + 2 : settle;
  const last = schedule[schedule.length - 1];
  const refreshes = Math.round(schedule.slice(0, -1).reduce((n, p) => n + p.seconds * p.hz, 0) +
                               (from - changeAt + seconds + 1) * last.hz);
  const page = await newPage();
  await page.goto(url, {before: virtualDisplay, arg: {schedule, refreshes, step}});
  const display = await waitForDisplay(page, 120000);
  await page.close();
  const f = paceFigures(display, from * 1000, (from + seconds) * 1000);
  if (!f) throw new Error(`no ${seconds} s of frames on the display ${JSON.stringify(schedule)}`);
  if (schedule.length === 1) return f;
  return {across: paceFigures(display, (changeAt - 1) * 1000, (changeAt + 1) * 1000), after: f};
}

// The page at url on the browser's own display: the figures over 10 s after a half second, and
// the display's rate (hz) from the refreshes' times.
async function paceOnRealDisplay(newPage, url, {seconds = 10} = {}) {
  const page = await newPage();
  // Up to 60 refreshes a second and a second to spare.
  await page.goto(url, {before: realDisplay, arg: Math.round((seconds + 1.5) * 60)});
  const display = await waitForDisplay(page, 60000);
  await page.close();
  const f = paceFigures(display, 500, (seconds + 0.5) * 1000);
  if (!f) throw new Error(`no ${seconds} s of frames on the browser's display`);
  return {...f, hz: f.refreshesPerSecond};
}

async function waitForDisplay(page, timeoutMs) {
  await page.waitFor(() => window.testDisplay && window.testDisplay.done,
                     'the display did not run its refreshes', timeoutMs);
  return page.evaluate(() => ({times: window.testDisplay.times,
                               framesAfter: window.testDisplay.framesAfter}));
}

module.exports = {jumpVerdict, paceFigures, paceOnDisplay, paceOnRealDisplay, paceVerdict};
