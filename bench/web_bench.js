// Measures the game's page in headless Chromium beside a floor page that only puts a 640x400
// image on its canvas each refresh: CPU of all the browser's processes over a stretch of play,
// frame pacing, the first frame after navigation, and the size of the files the page loads.
// node web_bench.js --site DIR --single FILE [--chromium PATH] [--seconds 20] [--loads 7]
// Prints one table; the last line is "bench: N passed, M failed".
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const {sandboxFlags} = require('../tests/web/game_page.js');
const {serve} = require('../tests/web/serve.js');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const site = path.resolve(args.site);
const seconds = Number(args.seconds || 20);
const loads = Number(args.loads || 7);
const tick = 100;  // clock ticks a second in /proc/PID/stat on Linux
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The floor: the same canvas, the same scale, one putImageData of a changing picture a refresh.
// On the phone, the floor's canvas has the game's picture's place (the picture as the touch
// page lays it out on an 844x390 phone held level).
const floorPage = (left, width, height) => `<!doctype html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; left: ${left}px; top: 0; width: ${width}px; height: ${height}px;
         image-rendering: pixelated; }
</style></head><body><canvas id="canvas" width="640" height="400"></canvas><script>
window.brakkaTestHooks = window.brakkaTestHooks || {};
const context = document.getElementById('canvas').getContext('2d', {alpha: false});
const image = context.createImageData(640, 400);
const pixels = new Uint32Array(640 * 400);
let frame = 0;
function refresh() {
  pixels.fill(0xff000000 | (frame & 0xff));
  image.data.set(new Uint8Array(pixels.buffer));
  context.putImageData(image, 0, 0);
  window.brakkaTestHooks.frames = ++frame;
  requestAnimationFrame(refresh);
}
requestAnimationFrame(refresh);
</script></body></html>`;

function serveSite() {
  return serve({sites: {'/': site}, pages: {'/floor.html': floorPage(0, 1280, 800),
                                           '/floor-phone.html': floorPage(110, 624, 390)}});
}

// CPU ticks (user + system) of a process and all its descendants.
function treeTicks(root) {
  const children = {};
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      (children[parent] = children[parent] || []).push(
          {pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12])});
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const own = fs.readFileSync(`/proc/${root}/stat`, 'utf8');
  const fields = own.slice(own.lastIndexOf(')') + 2).split(' ');
  total += Number(fields[11]) + Number(fields[12]);
  const walk = (pid) => {
    for (const child of children[pid] || []) {
      total += child.ticks;
      walk(child.pid);
    }
  };
  walk(root);
  return total;
}

// Every frame's time: the hooks' frame count, watched as it is set.
function watchFrames() {
  const hooks = {};
  let frames = 0;
  hooks.times = [];
  Object.defineProperty(hooks, 'frames', {
    get() { return frames; },
    set(value) {
      frames = value;
      hooks.times.push(performance.now());
    },
  });
  window.brakkaTestHooks = hooks;
}

// CPU (% of one core) of the whole browser over the stretch, and the frame periods in it.
// phone: the page on an emulated phone held level instead of a 1280x800 desktop page.
async function measure(url, play, phone = false) {
  const browser = await puppeteer.launch({executablePath: args.chromium || '/usr/bin/chromium',
                                          headless: true, args: sandboxFlags});
  const page = await browser.newPage();
  if (phone) {
    await page.emulate({viewport: {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                                   hasTouch: true},
                        userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'});
  } else {
    await page.setViewport({width: 1280, height: 800});
  }
  await page.evaluateOnNewDocument(watchFrames);
  await page.goto(url);
  await page.waitForFunction(() => window.brakkaTestHooks.frames >= 10, {timeout: 20000});
  if (play) await play(page);
  await sleep(1000);
  const pid = browser.process().pid;
  const before = treeTicks(pid);
  const startedAt = Date.now();
  const framesBefore = await page.evaluate(() => window.brakkaTestHooks.times.length);
  await sleep(seconds * 1000);
  const after = treeTicks(pid);
  const elapsed = (Date.now() - startedAt) / 1000;
  const times = await page.evaluate((from) => window.brakkaTestHooks.times.slice(from),
                                    framesBefore);
  await browser.close();
  const periods = [];
  for (let i = 1; i < times.length; ++i) periods.push(times[i] - times[i - 1]);
  periods.sort((a, b) => a - b);
  return {cpu: 100 * (after - before) / tick / elapsed,
          median: periods[Math.floor(periods.length / 2)] || 0,
          p99: periods[Math.min(periods.length - 1, Math.ceil(0.99 * periods.length) - 1)] || 0};
}

// Up and bomb held with S: each wreck's game-over screen lasts a frame and the next round
// begins, so the whole stretch is play.
async function playRounds(page) {
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('KeyZ');
  await page.keyboard.down('KeyS');
}

// The same by touch: a tap shows the controls, then three fingers hold the stick up, Bomb and
// Start, so the controls stay on the page, drawn over the picture, all the while.
async function playRoundsByTouch(page) {
  const centre = (id) => page.$eval(id, (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2, top: r.top};
  });
  const session = await page.target().createCDPSession();
  const touch = (type, touchPoints) => session.send('Input.dispatchTouchEvent',
                                                    {type, touchPoints});
  await touch('touchStart', [{x: 422, y: 195, id: 9}]);
  await touch('touchEnd', []);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('touch-stick'))
                                       .display !== 'none', {timeout: 20000});
  const stick = await centre('#touch-stick');
  const bomb = await centre('#touch-bomb');
  const start = await centre('#touch-start');
  const fingers = [{x: stick.x, y: stick.top + 2, id: 1}];
  await touch('touchStart', fingers);
  fingers.push({x: bomb.x, y: bomb.y, id: 2});
  await touch('touchStart', fingers);
  fingers.push({x: start.x, y: start.y, id: 3});
  await touch('touchStart', fingers);
  await page.waitForFunction(() => (window.brakkaTestHooks.input || []).includes(0x118),
                             {timeout: 20000});
}

// Milliseconds from navigation to the first frame drawn, median of several loads in one browser.
// Every load from the server, past the site's offline worker; with fromCache, a first visit
// lets the worker keep the site and every load measured is a repeat visit served from it.
async function firstFrame(url, {fromCache = false} = {}) {
  const browser = await puppeteer.launch({executablePath: args.chromium || '/usr/bin/chromium',
                                          headless: true, args: sandboxFlags});
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchFrames);
  if (fromCache) {
    await page.goto(url);
    await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000});
  } else {
    const session = await page.createCDPSession();
    await session.send('Network.setBypassServiceWorker', {bypass: true});
  }
  const all = [];
  for (let i = 0; i < loads; ++i) {
    await page.goto(url);
    await page.waitForFunction(() => window.brakkaTestHooks.frames >= 1, {timeout: 20000});
    all.push(await page.evaluate(() => window.brakkaTestHooks.times[0]));
  }
  await browser.close();
  all.sort((a, b) => a - b);
  return all[Math.floor(all.length / 2)];
}

let passed = 0;
let failed = 0;
const rows = [];
function row(figure, game, floor, ratio, target, ok) {
  let verdict = '-';
  if (ok === true) {
    verdict = 'PASS';
    ++passed;
  } else if (ok === false) {
    verdict = 'FAIL';
    ++failed;
  }
  rows.push(`${figure.padEnd(48)} ${String(game).padStart(9)} ${String(floor).padStart(9)} ` +
            `${String(ratio).padStart(7)}  ${target.padEnd(15)} ${verdict}`);
}
const fixed = (n, d = 1) => Number(n).toFixed(d);

async function main() {
  const server = await serveSite();
  const base = `http://127.0.0.1:${server.address().port}/`;
  console.log(`== ${seconds} s of play, the page and the floor page, one browser each`);
  const game = await measure(base, playRounds);
  const floor = await measure(`${base}floor.html`, null);
  const ratio = game.cpu / floor.cpu;
  row(`CPU over ${seconds} s, all browser processes (% core)`, fixed(game.cpu), fixed(floor.cpu),
      `${fixed(ratio, 2)}x`, '<= 1.25x floor', ratio <= 1.25);
  row('pacing: median frame period (ms)', fixed(game.median, 2), fixed(floor.median, 2), '-',
      '16-17.5', game.median >= 16 && game.median <= 17.5);
  row('pacing: 99th percentile frame period (ms)', fixed(game.p99, 2), fixed(floor.p99, 2), '-',
      '-', null);
  console.log(`== ${seconds} s of touch play on an emulated phone (844x390 at 3x), controls shown`);
  const phone = await measure(base, playRoundsByTouch, true);
  const phoneFloor = await measure(`${base}floor-phone.html`, null, true);
  const phoneRatio = phone.cpu / phoneFloor.cpu;
  row(`phone: CPU over ${seconds} s, all browser processes (% core)`, fixed(phone.cpu),
      fixed(phoneFloor.cpu), `${fixed(phoneRatio, 2)}x`, '<= 1.25x floor', phoneRatio <= 1.25);
  row('phone: median frame period (ms)', fixed(phone.median, 2), fixed(phoneFloor.median, 2),
      '-', '16-17.5', phone.median >= 16 && phone.median <= 17.5);

  console.log(`== first frame after navigation, median of ${loads} loads in a running browser`);
  const gameFirst = await firstFrame(base);
  const floorFirst = await firstFrame(`${base}floor.html`);
  row('first frame after navigation (ms, median)', fixed(gameFirst, 0), fixed(floorFirst, 0),
      '-', '-', null);
  const repeatFirst = await firstFrame(base, {fromCache: true});
  row('first frame, repeat visit from the offline cache', fixed(repeatFirst, 0),
      fixed(floorFirst, 0), `${fixed(repeatFirst / floorFirst, 2)}x`, '-', null);

  const files = fs.readdirSync(site, {recursive: true}).sort()
      .filter((f) => fs.statSync(path.join(site, f)).isFile());
  let total = 0;
  let totalGzip = 0;
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(site, f));
    const gzip = zlib.gzipSync(bytes, {level: 9}).length;
    total += bytes.length;
    totalGzip += gzip;
    row(`size: ${f} (KiB, gzipped)`, fixed(bytes.length / 1024), fixed(gzip / 1024), '-', '-',
        null);
  }
  row('size: every file the page loads (KiB, gzipped)', fixed(total / 1024),
      fixed(totalGzip / 1024), '-', '-', null);
  if (args.single) {
    const single = fs.readFileSync(args.single);
    row('size: the single-file page (KiB, gzipped)', fixed(single.length / 1024),
        fixed(zlib.gzipSync(single, {level: 9}).length / 1024), '-', '-', null);
  }
  server.close();

  console.log(`${'figure'.padEnd(48)} ${'game'.padStart(9)} ${'floor'.padStart(9)} ` +
              `${'ratio'.padStart(7)}  ${'target'.padEnd(15)} verdict`);
  console.log('(sizes: the game column is the file, the floor column its gzipped size)');
  for (const line of rows) console.log(line);
  console.log(`bench: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
