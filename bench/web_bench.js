// Measures the game's page in headless Chromium beside a floor page that only puts a 640x400
// image on its canvas each refresh: CPU of all the browser's processes over a stretch of play,
// frame pacing, the first frame after navigation (first and repeat visits, on loopback and on a
// slow mobile network, and a repeat visit from a server that far away, desktop and phone), and
// every file a first visit loads, gzipped.
// node web_bench.js --site DIR --single FILE [--chromium PATH] [--seconds 20] [--cpu-runs 5]
//     [--loads 7] [--slow-loads 3] [--only play|load|sound|weight]
// Prints one table; the last line is "bench: N passed, M failed". --only runs one part: the
// stretches of play, the first frames, the first sound, or the first visit's files.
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
const cpuRuns = Number(args['cpu-runs'] || 5);
const loads = Number(args.loads || 7);
const slowLoads = Number(args['slow-loads'] || 3);
const runs = (part) => !args.only || args.only === part;
const tick = 100;  // clock ticks a second in /proc/PID/stat on Linux
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page of one canvas, scaled as the game's picture: on the phone, where the touch page lays
// the picture out on an 844x390 phone held level.
const canvasPage = (left, width, height, script, head = '') => `<!doctype html><html><head>
<meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
${head}<style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { position: absolute; left: ${left}px; top: 0; width: ${width}px; height: ${height}px;
         image-rendering: pixelated; }
</style></head><body><canvas id="canvas" width="640" height="400"></canvas><script>
${script}
</script></body></html>`;

// The floor: the same canvas, the same scale, one putImageData of a changing picture a refresh.
const floorPage = (left, width, height) => canvasPage(left, width, height, `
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
requestAnimationFrame(refresh);`);

// What no page of this game can go below: the game's program and data package asked for as the
// page asks for them, the program compiled and made ready to run (every import a stub, nothing
// of it run), then one picture at the next refresh. Its canvas is made ready at once, as the
// floor's is.
const programPreloads = `<link rel="preload" href="brakka-vornathrix.wasm" as="fetch" crossorigin>
<link rel="preload" href="brakka-vornathrix.data" as="fetch" crossorigin>`;
const programPage = (left, width, height) => canvasPage(left, width, height, `
const context = document.getElementById('canvas').getContext('2d', {alpha: false});
const made = {function: () => () => 0, memory: () => new WebAssembly.Memory({initial: 256}),
              table: () => new WebAssembly.Table({initial: 4096, element: 'anyfunc'}),
              global: () => 0};
Promise.all([WebAssembly.compileStreaming(fetch('brakka-vornathrix.wasm')),
             fetch('brakka-vornathrix.data').then((answer) => answer.arrayBuffer())])
    .then(([program]) => {
      const imports = {};
      for (const wanted of WebAssembly.Module.imports(program)) {
        (imports[wanted.module] = imports[wanted.module] || {})[wanted.name] = made[wanted.kind]();
      }
      return WebAssembly.instantiate(program, imports);
    })
    .then(() => requestAnimationFrame(() => {
      context.putImageData(context.createImageData(640, 400), 0, 0);
    }));`, programPreloads);

// The site and the floor pages, gzipped as a web server sends them; every file of the site asked
// for goes into asked.
function serveSite(asked) {
  return serve({sites: {'/': site}, pages: {'/floor.html': floorPage(0, 1280, 800),
                                           '/floor-phone.html': floorPage(110, 624, 390),
                                           '/program.html': programPage(0, 1280, 800),
                                           '/program-phone.html': programPage(110, 624, 390)},
                gzip: true,
                fault: (url) => {
                  const name = url === '/' ? 'index.html' : url.slice(1);
                  if (fs.existsSync(path.join(site, name))) asked.add(name);
                  return null;
                }});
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

// The first picture on the canvas, timed the same way on the floor and on the game's page: as
// the putImageData call that puts it there returns (the game notes its frame as the frame
// begins, before it draws).
function watchFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    put.apply(this, args);
    const hooks = window.brakkaTestHooks;
    if (hooks.firstPicture === undefined && this.canvas.id === 'canvas') {
      hooks.firstPicture = performance.now();
    }
  };
}

function launch() {
  return puppeteer.launch({executablePath: args.chromium || '/usr/bin/chromium', headless: true,
                           args: sandboxFlags});
}

// A page of the browser context with its frames watched, on the emulated phone held level
// (phone) or as a 1280x800 desktop page.
async function openPage(context, phone) {
  const page = await context.newPage();
  if (phone) {
    await page.emulate(phoneDevice);
  } else {
    await page.setViewport({width: 1280, height: 800});
  }
  await page.evaluateOnNewDocument(watchFrames);
  return page;
}

// CPU (% of one core) of the whole browser over the stretch, and the frame periods in it.
// phone: the page on an emulated phone instead of the desktop page.
async function measure(url, play, phone = false) {
  const browser = await launch();
  const page = await openPage(browser.defaultBrowserContext(), phone);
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

// The page's and the floor's CPU, each the median of cpuRuns runs taken in turn, so that a
// burst of other work on the machine moves one run rather than the figure.
async function measureBeside(url, play, floorUrl, phone = false) {
  const games = [];
  const floors = [];
  for (let i = 0; i < cpuRuns; ++i) {
    floors.push(await measure(floorUrl, null, phone));
    games.push(await measure(url, play, phone));
  }
  const median = (runs) => runs.slice().sort((a, b) => a.cpu - b.cpu)[Math.floor(runs.length / 2)];
  // Every run's figures, so that the spread shows beside the medians.
  const each = (runs) => runs.map((r) => r.cpu.toFixed(1)).join(' ');
  console.log(`CPU runs (% core): the page ${each(games)}; the floor ${each(floors)}`);
  return {game: median(games), floor: median(floors)};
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

// The phone the touch rows emulate, held level.
const phoneDevice = {viewport: {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                                hasTouch: true},
                     userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile'};
// A slow mobile connection: 1.6 Mbit/s down, 750 kbit/s up, 150 ms latency.
const slowNetwork = {download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150};

// Milliseconds from navigation to the first picture put on the canvas, median of several loads
// in one browser.
// A first visit is a browser context of its own for every load: an empty cache, no offline
// worker. With fromCache, a first visit lets the site's worker keep the site and every load
// measured is a repeat visit served from it. phone: the emulated phone; slow: slowNetwork.
async function firstFrame(url, {fromCache = false, phone = false, slow = false, count = loads}) {
  const browser = await launch();
  const open = async (context) => {
    const page = await openPage(context, phone);
    await page.evaluateOnNewDocument(watchFirstPicture);
    return page;
  };
  const firstFrameOf = async (page) => {
    await page.bringToFront();
    if (slow) await page.emulateNetworkConditions(slowNetwork);
    await page.goto(url);
    await page.waitForFunction(() => window.brakkaTestHooks.firstPicture !== undefined,
                               {timeout: 60000});
    const at = await page.evaluate(() => window.brakkaTestHooks.firstPicture);
    if (slow) await page.emulateNetworkConditions(null);
    return at;
  };
  const all = [];
  if (fromCache) {
    const page = await open(browser.defaultBrowserContext());
    await page.goto(url);
    await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000});
    for (let i = 0; i < count; ++i) all.push(await firstFrameOf(page));
  } else {
    for (let i = 0; i < count; ++i) {
      const context = await browser.createBrowserContext();
      all.push(await firstFrameOf(await open(context)));
      await context.close();
    }
  }
  await browser.close();
  all.sort((a, b) => a - b);
  return all[Math.floor(all.length / 2)];
}

// The first sound: the level tap on, a key pressed the moment the title shows (before the
// sounds can have arrived on a slow link), and the time from that key to the first frame whose
// mix is heard, each level stamped as the page notes it: the wait for the theme's file to come
// and decode is in it. Median of several first visits.
function tapLevels() {
  window.brakkaTestHooks.soundTaps = true;
  let levels;
  Object.defineProperty(window.brakkaTestHooks, 'levels', {
    get() { return levels; },
    set(value) {
      levels = value;
      const push = levels.push;
      levels.push = function(...entries) {
        for (const entry of entries) entry.at = performance.now();
        return push.apply(this, entries);
      };
    },
  });
  window.addEventListener('keydown', () => {
    const hooks = window.brakkaTestHooks;
    if (hooks.keyAt === undefined) hooks.keyAt = performance.now();
  }, true);
}

async function firstSound(url, {slow = false, count = slowLoads}) {
  const browser = await launch();
  const all = [];
  for (let i = 0; i < count; ++i) {
    const context = await browser.createBrowserContext();
    const page = await openPage(context, false);
    await page.evaluateOnNewDocument(watchFirstPicture);
    await page.evaluateOnNewDocument(tapLevels);
    if (slow) await page.emulateNetworkConditions(slowNetwork);
    await page.goto(url);
    await page.waitForFunction(() => window.brakkaTestHooks.firstPicture !== undefined,
                               {timeout: 60000});
    // Held through a frame, as a player's key is.
    await page.keyboard.down('KeyX');
    await page.waitForFunction(() => window.brakkaTestHooks.keyAt !== undefined, {timeout: 20000});
    await sleep(50);
    await page.keyboard.up('KeyX');
    await page.waitForFunction(() => (window.brakkaTestHooks.levels || []).some(
        (l) => l.state === 'running' && l.master > 0.001), {timeout: 60000});
    all.push(await page.evaluate(() => {
      const hooks = window.brakkaTestHooks;
      return hooks.levels.find((l) => l.state === 'running' && l.master > 0.001).at - hooks.keyAt;
    }));
    if (slow) await page.emulateNetworkConditions(null);
    await context.close();
  }
  await browser.close();
  all.sort((a, b) => a - b);
  return all[Math.floor(all.length / 2)];
}

// Every file a first visit asks the server for, the page's and its offline worker's, by name:
// one browser context with an empty cache, until the worker keeps the site.
async function firstVisitFiles(url, asked) {
  const browser = await launch();
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchFrames);
  asked.clear();
  await page.goto(url);
  await page.waitForFunction(() => window.brakkaTestHooks.frames >= 1, {timeout: 20000});
  // The worker controls the page only once its install has fetched every file it keeps.
  await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 20000});
  await browser.close();
  return [...asked].sort();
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
  rows.push(`${figure.padEnd(58)} ${String(game).padStart(9)} ${String(floor).padStart(9)} ` +
            `${String(ratio).padStart(7)}  ${target.padEnd(15)} ${verdict}`);
}
const fixed = (n, d = 1) => Number(n).toFixed(d);
// The headline figures again, beside what the same rows measured on the build before the page
// was made lighter (this machine, the same bench); their verdicts are the rows'.
// And beside what they measured on the lighter page whose sounds still came with its data.
const earlier = {commit: '9ec6091', title: 1766, 'title-phone': 1774, firstSound: 24, weight: 283.3};
const withSounds = {commit: '70221bd', title: 1535, 'title-phone': 1537, firstSound: 19,
                    weight: 237};
const headlines = [];
function headline(figure, now, key, target, ok) {
  const verdict = ok === true ? 'PASS' : ok === false ? 'FAIL' : '-';
  headlines.push(`${figure.padEnd(58)} ${String(now).padStart(9)} ` +
                 `${String(earlier[key]).padStart(9)} ${String(withSounds[key]).padStart(9)}  ` +
                 `${target.padEnd(15)} ${verdict}`);
}

async function main() {
  const asked = new Set();
  const server = await serveSite(asked);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const farServer = await serve({sites: {'/': site}, gzip: true, latency: slowNetwork.latency});
  const farBase = `http://127.0.0.1:${farServer.address().port}/`;
  if (runs('play')) {
    console.log(`== ${seconds} s of play, the page and the floor page, one browser each, ` +
                `median of ${cpuRuns} runs`);
    const {game, floor} = await measureBeside(base, playRounds, `${base}floor.html`);
    const ratio = game.cpu / floor.cpu;
    row(`CPU over ${seconds} s, all browser processes (% core)`, fixed(game.cpu), fixed(floor.cpu),
        `${fixed(ratio, 2)}x`, '<= 1.25x floor', ratio <= 1.25);
    row('pacing: median frame period (ms)', fixed(game.median, 2), fixed(floor.median, 2), '-',
        '16-17.5', game.median >= 16 && game.median <= 17.5);
    row('pacing: 99th percentile frame period (ms)', fixed(game.p99, 2), fixed(floor.p99, 2), '-',
        '-', null);
    console.log(`== ${seconds} s of touch play on an emulated phone (844x390 at 3x), controls ` +
                `shown, median of ${cpuRuns} runs`);
    const {game: phone, floor: phoneFloor} =
        await measureBeside(base, playRoundsByTouch, `${base}floor-phone.html`, true);
    const phoneRatio = phone.cpu / phoneFloor.cpu;
    row(`phone: CPU over ${seconds} s, all browser processes (% core)`, fixed(phone.cpu),
        fixed(phoneFloor.cpu), `${fixed(phoneRatio, 2)}x`, '<= 1.25x floor', phoneRatio <= 1.25);
    row('phone: median frame period (ms)', fixed(phone.median, 2), fixed(phoneFloor.median, 2),
        '-', '16-17.5', phone.median >= 16 && phone.median <= 17.5);
  }

  if (runs('load')) {
    for (const [phone, name, suffix] of [[false, '', ''], [true, 'phone: ', '-phone']]) {
      const floorName = `floor${suffix}.html`;
      console.log(`== ${phone ? 'the emulated phone: ' : ''}first frame after navigation, ` +
                  `median of ${loads} loads (${slowLoads} on the slow network)`);
      for (const slow of [false, true]) {
        const how = slow ? ', 1.6 Mbit/s 150 ms' : '';
        const count = slow ? slowLoads : loads;
        const floorFirst = await firstFrame(`${base}${floorName}`, {phone, slow, count});
        const first = await firstFrame(base, {phone, slow, count});
        const repeat = await firstFrame(base, {fromCache: true, phone, slow, count});
        row(`${name}first frame, first visit${how} (ms)`, fixed(first, 0), fixed(floorFirst, 0),
            `${fixed(first / floorFirst, 2)}x`, slow ? '<= 1000 ms' : '<= 1.5x floor',
            slow ? first <= 1000 : first <= 1.5 * floorFirst);
        if (slow) headline(`${name}title, first visit, 1.6 Mbit/s 150 ms, gzipped (ms)`,
                           fixed(first, 0), `title${suffix}`, '<= 1000 ms', first <= 1000);
        row(`${name}first frame, repeat visit from cache${how}`, fixed(repeat, 0),
            fixed(floorFirst, 0), `${fixed(repeat / floorFirst, 2)}x`,
            slow ? '-' : '<= 1.5x floor', slow ? null : repeat <= 1.5 * floorFirst);
        if (!slow) {
          const bound = await firstFrame(`${base}program${suffix}.html`, {phone, count});
          row(`${name}first frame, first visit: program and data alone`, fixed(bound, 0),
              fixed(floorFirst, 0), `${fixed(bound / floorFirst, 2)}x`, '-', null);
        } else {
          // The browser's emulated network slows the page's own requests only, not its offline
          // worker's: here the server itself is that far away, for every request.
          const far = await firstFrame(farBase, {fromCache: true, phone, count});
          row(`${name}first frame, repeat visit, server ${slowNetwork.latency} ms away`,
              fixed(far, 0), fixed(floorFirst, 0), `${fixed(far / floorFirst, 2)}x`, '-', null);
        }
      }
    }
  }

  if (runs('sound')) {
    console.log(`== the first sound: a key the moment the title shows, ${slowLoads} first visits`);
    const heard = await firstSound(base, {slow: true});
    row('first sound after the first key, 1.6 Mbit/s 150 ms (ms)', fixed(heard, 0), '-', '-',
        '-', null);
    headline('first sound after a key at the title, same link (ms)', fixed(heard, 0),
             'firstSound', '-', null);
  }

  if (runs('weight')) {
    // What a first visit costs a player's connection, each file gzipped as a server sends it.
    const files = await firstVisitFiles(base, asked);
    const gzipped = files.map((f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)),
                                                   {level: 9}).length);
    const totalGzip = gzipped.reduce((a, b) => a + b, 0);
    files.forEach((f, i) => {
      row(`first visit loads ${f} (KiB)`,
          fixed(fs.statSync(path.join(site, f)).size / 1024), fixed(gzipped[i] / 1024),
          `${fixed(100 * gzipped[i] / totalGzip, 0)}%`, '-', null);
    });
    const total = files.reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
    row('first visit loads, all of it (KiB, gzipped)', fixed(total / 1024),
        fixed(totalGzip / 1024), '-', '<= 250 KiB gz', totalGzip <= 250 * 1024);
    headline('first visit, every file gzipped (KiB)', fixed(totalGzip / 1024), 'weight',
             '<= 250 KiB', totalGzip <= 250 * 1024);
    if (args.single) {
      const single = fs.readFileSync(args.single);
      row('size: the single-file page (KiB, gzipped)', fixed(single.length / 1024),
          fixed(zlib.gzipSync(single, {level: 9}).length / 1024), '-', '-', null);
    }
  }
  server.close();
  farServer.close();

  console.log(`${'figure'.padEnd(58)} ${'game'.padStart(9)} ${'floor'.padStart(9)} ` +
              `${'ratio'.padStart(7)}  ${'target'.padEnd(15)} verdict`);
  console.log('(sizes: the game column is the file, the floor column gzipped, the ratio its share)');
  for (const line of rows) console.log(line);
  if (headlines.length > 0) {
    console.log(`\nThe first visit on the slow link, served gzipped, beside the build of ` +
                `${earlier.commit}, before the page was made lighter, and of ` +
                `${withSounds.commit}, lighter, its sounds in its data:`);
    console.log(`${'figure'.padEnd(58)} ${'now'.padStart(9)} ${earlier.commit.padStart(9)} ` +
                `${withSounds.commit.padStart(9)}  ${'target'.padEnd(15)} verdict`);
    for (const line of headlines) console.log(line);
  }
  console.log(`bench: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
