// The game's site: installable, playable offline after one visit, a new
// deployment served whole at the next visit (or, once the player has begun, at the one after),
// a file that fails to load or stalls told on the page with a button to try again, a slow
// download left to finish, a replay link opened offline, an offline worker that cannot install told on the console, pages
// that forbid eval, storage the browser refuses, Play again after Escape, and the page embedded
// in another site's page.
//
// node site_test.js --engine ENGINE --site DIR --rebuilt-site DIR [--keep DIR] [--only TEXT]
//                   [--junit FILE]
// --rebuilt-site is the same site deployed again with another vorn.dat in its data package.
// Offline, a replay link offline and a new deployment run in every engine; the rest in Chromium, whose driver gives
// them its browser contexts and DevTools, and are told as not run elsewhere.
// Prints a line per check and last "site-ENGINE tests: N passed, M failed[, K not run]"; exits
// 1 on a failure.
// --junit also writes the checks as a JUnit file, one test case each, for the test command.
// --keep writes screenshots of the load failure message and the end page there.
'use strict';
const fs = require('fs');
const path = require('path');
const {onExit, runProgram, sleep, timeScale, waitFor} = require('./browser.js');
const {readArgs, runChecks} = require('./checks.js');
const {openEngine} = require('./engines.js');
const {canvasNow, holdUntil, playRound, whilePlaying} = require('./game_page.js');
const {serve} = require('./serve.js');

const args = readArgs('site_test.js', ['site', 'rebuilt-site']);
const keep = args.keep || '';

// The build a site's offline worker names.
function siteVersion(dir) {
  const match = /const version = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8'));
  return match ? match[1] : null;
}

// A page with the test hooks on (in every frame), its uncaught errors collected.
async function newPage(context, before = null) {
  const page = await context.newPage();
  page.setDefaultNavigationTimeout(30000 * timeScale);
  await page.setViewport({width: 640, height: 400});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(() => { window.brakkaTestHooks = {}; });
  if (before) await page.evaluateOnNewDocument(before);
  return {page, errors};
}

const started = (target) => waitFor(target, () => window.brakkaTestHooks.frames >= 3,
                                    'the game did not start');

// The network off where the driver can, and the server refusing everything in case anything
// still reaches it. Returns the list of what was asked of it since.
async function goOffline(page) {
  if (engine.can.devtools) await page.raw.setOfflineMode(true);
  const asked = [];
  fault = (url) => {
    asked.push(url);
    return 'refuse';
  };
  return asked;
}

// The worker's cache filled and the page in its hands.
const offlineReady = (page) => waitFor(
    page, () => navigator.serviceWorker && navigator.serviceWorker.controller,
    'no offline worker took the page');

// Waits until the sound has been started (or stopped) count times in all.
const soundSeen = (target, kind, sound, count, what, timeoutMs = 20000) => waitFor(
    target, ([k, s, n]) => (window.brakkaTestHooks.sounds || []).filter(
        (c) => c.kind === k && c.sound === s).length >= n,
    what, timeoutMs, [kind, sound, count]);

const canvasText = async (target) => (await canvasNow(target)).picture.rgba.toString('base64');

function savePicture(page, name) {
  return keep ? page.screenshot({path: path.join(keep, name)}) : null;
}

// ---- Checks ----

// The table of checks, each run as it is named below: run(name, body, everywhere) in Chromium,
// or in every engine; together(...) runs its checks side by side as one entry.
const chromiumOnly = {firefox: 'written for Chromium\'s driver (contexts, DevTools) alone',
                      webkit: 'written for Chromium\'s driver (contexts, DevTools) alone'};
const checks = [];
let check = null;
function run(name, body, everywhere = false) {
  checks.push({name, notIn: everywhere ? {} : chromiumOnly, body: (ctx) => {
    check = ctx.check;
    return body();
  }});
}
function together(entries) {
  checks.push({name: entries.map(([name]) => name).join('; '), notIn: chromiumOnly,
               body: (ctx) => {
                 check = ctx.check;
                 return Promise.all(entries.map(([, body]) => body().catch(
                     (e) => check(entries.find(([, b]) => b === body)[0], false, e.message))));
               }});
}

// A page of engines.js on the site, the test hooks on, its errors kept; in context (a
// Chromium browser context) when given.
async function sitePage(engine, context, url) {
  const page = await engine.newPage({context});
  await page.goto(url, {before: () => { window.brakkaTestHooks = {}; }});
  return page;
}

const sites = {'/': args.site};
let fault = () => null;
let site = null;
let engine = null;
let browser = null;
const open = async () => {
  const server = await serve({sites, fault: (url) => fault(url),
                              preface: args.engine === 'webkit'});
  onExit(() => server.close());
  site = `http://127.0.0.1:${server.address().port}/`;
  if (keep) fs.mkdirSync(keep, {recursive: true});
  // Keys scroll a page in one step, not in an animation that a later scroll could race.
  engine = await openEngine(args.engine, {args: ['--disable-smooth-scrolling']});
  browser = engine.browser;
  return {};
};
const version = siteVersion(args.site);
const rebuiltVersion = siteVersion(args['rebuilt-site']);
// Each check in a context of its own, where the engine's driver has them: a worker, a cache
// and storage of its own. Elsewhere the checks share the one profile.
const fresh = async (body) => {
  const context = engine.can.devtools ? await browser.createBrowserContext() : null;
  try {
    await body(context);
  } finally {
    sites['/'] = args.site;
    fault = () => null;
    if (context) await context.close();
  }
};

// The browser's own profile: Chromium installs nothing from a private (incognito) context.
run('installable', async () => {
  const {page} = await newPage(browser.defaultBrowserContext());
  await page.goto(site);
  await started(page);
  await offlineReady(page);
  const session = await page.createCDPSession();
  const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
  const {errors, data} = await session.send('Page.getAppManifest');
  const manifest = JSON.parse(data || '{}');
  const icons = await page.evaluate(async (list) => Promise.all(list.map(async (icon) => {
    const bytes = new DataView(await (await fetch(icon.src)).arrayBuffer());
    return `${icon.sizes} is ${bytes.getUint32(16)}x${bytes.getUint32(20)}`;
  })), manifest.icons || []);
  const want = ['192x192 is 192x192', '512x512 is 512x512'];
  check('installable: no installability error; the manifest names the game, full screen, ' +
            'black, icons at 192 and 512 pixels',
        installabilityErrors.length === 0 && errors.length === 0 &&
            manifest.name === 'Brakka Vornathrix' && manifest.display === 'fullscreen' &&
            manifest.background_color === '#000000' &&
            JSON.stringify(icons) === JSON.stringify(want),
        `installability errors ${JSON.stringify(installabilityErrors)}, manifest errors ` +
            `${JSON.stringify(errors)}, name "${manifest.name}", display ${manifest.display}, ` +
            `icons ${JSON.stringify(icons)}`);
  await page.close();
});

// The site's page, started, with its offline worker in charge.
async function workerPage(context) {
  const page = await sitePage(engine, context, site);
  await started(page);
  await offlineReady(page);
  return page;
}

run('offline', () => fresh(async (context) => {
  const page = await workerPage(context);
  const online = await canvasText(page);
  const asked = await goOffline(page);
  await page.reload();
  await started(page);
  const title = await canvasText(page);
  await playRound(page);
  const build = await page.evaluate(() => document.documentElement.dataset.build);
  const errors = await page.errors();
  check('offline after one visit: the title as online, a round played, from this build',
        title === online && build === version && errors.length === 0,
        `title ${title === online ? 'same' : 'differs'}, build ${build} (site ${version}), ` +
            `asked the server for ${JSON.stringify(asked)}, errors ${JSON.stringify(errors)}`);
  await page.close();
}), true);

// A replay link, as a friend's message opens it: its round and sounds offline as online.
const round = fs.readFileSync(path.join(__dirname, '..', 'replays', 'kill_then_crash.rep'));
const fragment = 'replay=' + round.toString('base64').replace(/\+/g, '-').replace(/\//g, '_')
    .replace(/=+$/, '');
// The page opened again at the link: the sounds of its watch and the picture while the round's
// end stands still (its frames 482 to 600), then the title once the watch is over.
async function watchLink(page) {
  await page.evaluate((f) => { window.location.hash = f; }, fragment);
  await page.reload();
  await page.waitFor(() => /watching a replay/.test(
      document.getElementById('replay-status').textContent), 'the link began no watch');
  await whilePlaying(page, () => window.brakkaTestHooks.frames > 491, 'the watched round\'s end',
                     Infinity);
  const end = {picture: await canvasText(page),
               frame: await page.evaluate(() => window.brakkaTestHooks.frames - 1)};
  await whilePlaying(page, () => window.brakkaTestHooks.frames > 620 &&
      document.getElementById('replay-status').textContent === '', 'the title after the watch',
                     400);
  const sounds = await page.evaluate(() => (window.brakkaTestHooks.sounds || [])
      .filter((s) => s.frame < 600).map((s) => `${s.frame} ${s.kind} ${s.sound}`).join(', '));
  return {...end, sounds};
}

run('a replay link offline', () => fresh(async (context) => {
  const page = await workerPage(context);
  const online = await watchLink(page);
  const asked = await goOffline(page);
  const offline = await watchLink(page);
  const errors = await page.errors();
  const atEnd = (w) => w.frame >= 482 && w.frame <= 600;
  check('a replay link opened offline plays its round as online: its sounds, its end, then ' +
            'the title',
        offline.sounds !== '' && offline.sounds === online.sounds && atEnd(online) &&
            atEnd(offline) && offline.picture === online.picture && errors.length === 0,
        `sounds offline ${offline.sounds}; online ${online.sounds}; end pictures in frames ` +
            `${online.frame} and ${offline.frame} ` +
            `${offline.picture === online.picture ? 'same' : 'differ'}; asked the server for ` +
            `${JSON.stringify(asked)}, errors ${JSON.stringify(errors)}`);
  await page.close();
}), true);

run('a new deployment', () => fresh(async (context) => {
  const page = await sitePage(engine, context, site);
  await started(page);
  // Where the checks share a profile, the high score an earlier round kept would hide the new
  // build's.
  await page.evaluate(() => localStorage.clear());
  await offlineReady(page);
  sites['/'] = args['rebuilt-site'];
  await page.reload();
  await waitFor(page, (v) => document.documentElement.dataset.build === v &&
                    window.brakkaTestHooks.frames >= 3,
                'the page did not come from the new build', 20000, rebuiltVersion);
  const seen = await page.evaluate(async () => ({
    high: Array.from(Module.FS.readFile('/vorn.dat'))
              .map((b) => (b | 0x100).toString(16).slice(1)).join(''),
    caches: await caches.keys(),
  }));
  const want = {high: 'd204000000000000', caches: [`brakka-vornathrix-${rebuiltVersion}`]};
  const errors = await page.errors();
  await page.close();
  check('a new deployment: the first visit after it plays the new build, its data, only its ' +
            'cache kept',
        JSON.stringify(seen) === JSON.stringify(want) && version !== rebuiltVersion &&
            errors.length === 0,
        `builds ${version} then ${rebuiltVersion}; vorn.dat ${seen.high}, caches ` +
            `${JSON.stringify(seen.caches)}, errors ${JSON.stringify(errors)}`);
}), true);

// The player has begun when the new build takes over (one of its files comes slowly, so that
// its copy is made only after the key): the game goes on with the build it came from, without
// a restart, and the next visit is the new build.
run('a new deployment once the player has begun', () => fresh(async (context) => {
  const {page, errors} = await newPage(context, () => {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      window.tookOver = window.brakkaTestHooks.frames || 0;
    });
  });
  await page.goto(site);
  await started(page);
  await offlineReady(page);
  sites['/'] = args['rebuilt-site'];
  fault = (url) => (url === '/icons/brakka-512.png' ? 'slow' : null);
  await page.reload();
  let restarts = 0;
  page.on('framenavigated', (frame) => { restarts += frame === page.mainFrame() ? 1 : 0; });
  await started(page);
  await page.keyboard.press('KeyS');
  // Half a second of frames after the takeover: a restart would have come by then.
  await waitFor(page, () => window.tookOver !== undefined &&
                    navigator.serviceWorker.controller.state === 'activated' &&
                    window.brakkaTestHooks.frames >= window.tookOver + 30,
                'the new build did not take over, or the page started again', 40000);
  const during = await page.evaluate(async () => ({
    build: document.documentElement.dataset.build, caches: await caches.keys()}));
  const restartsDuring = restarts;
  await page.reload();
  await waitFor(page, (v) => document.documentElement.dataset.build === v &&
                    window.brakkaTestHooks.frames >= 3,
                'the next visit did not come from the new build', 20000, rebuiltVersion);
  check('a new deployment once the player has begun: the game goes on with its build, the ' +
            'next visit is the new one',
        restartsDuring === 0 && during.build === version &&
            JSON.stringify(during.caches) ===
                JSON.stringify([`brakka-vornathrix-${rebuiltVersion}`]) &&
            errors.length === 0,
        `restarts ${restartsDuring}, build ${during.build} (was ${version}), caches ` +
            `${JSON.stringify(during.caches)}, errors ${JSON.stringify(errors)}`);
}));

// The file refused, cut off, damaged or stalled (no progress for the stall bound), or no
// WebAssembly at all: the message, the button, no error; with the fault gone, the button
// starts the game.
const failures = [
  ['brakka-vornathrix.data refused', '/brakka-vornathrix.data', 'refuse', null,
   /brakka-vornathrix\.data was refused/],
  ['brakka-vornathrix.wasm refused', '/brakka-vornathrix.wasm', 'refuse', null,
   /brakka-vornathrix\.wasm was refused/],
  ['brakka-vornathrix.data cut off', '/brakka-vornathrix.data', 'cut', null,
   /brakka-vornathrix\.data was cut off/],
  ['brakka-vornathrix.wasm cut off', '/brakka-vornathrix.wasm', 'cut', null,
   /brakka-vornathrix\.wasm was cut off/],
  ['brakka-vornathrix.wasm damaged', '/brakka-vornathrix.wasm', 'damage', null,
   /brakka-vornathrix\.wasm is damaged/],
  ['brakka-vornathrix.wasm stalled', '/brakka-vornathrix.wasm', 'stall', null,
   /brakka-vornathrix\.wasm stopped arriving/],
  ['brakka-vornathrix.data stalled', '/brakka-vornathrix.data', 'stall', null,
   /brakka-vornathrix\.data stopped arriving/],
  ['brakka-vornathrix.js stalled', '/brakka-vornathrix.js', 'stall', null,
   /brakka-vornathrix\.js stopped arriving/],
  ['a browser without WebAssembly', null, null, () => { delete window.WebAssembly; },
   /cannot run the game/],
];
// A server of the check's own, so that the checks that wait out the stall bound run side by
// side: body(url, setFault).
async function ownSite(body) {
  let ownFault = () => null;
  const own = await serve({sites: {'/': args.site}, fault: (url) => ownFault(url)});
  try {
    await body(`http://127.0.0.1:${own.address().port}/`, (f) => { ownFault = f; });
  } finally {
    own.close();
  }
}

// How long a failed or stalled file may take to show its message: past the stall bound the
// check sets (3 s without progress).
const stallMessageBound = 40000;
let pictured = false;
const failureCheck = ([what, file, how, before, text]) => {
  const name = `${what}: a message and a button to try again, nothing uncaught`;
  return [name, () => fresh((context) => ownSite(async (url, setFault) => {
    setFault((u) => (u === file ? how : null));
    // A stall is told after a bound of the check's own rather than the players' 20 s.
    const {page, errors} = await newPage(
        context,
        how === 'stall' ? `window.brakkaTestHooks.stallMs = ${3000 * timeScale};` : before);
    // A stalled script holds the page's load event back for good.
    await page.goto(url, {waitUntil: 'domcontentloaded'});
    await waitFor(page, () => document.getElementById('load-failure'), 'no message',
                  stallMessageBound);
    const shown = await page.evaluate(() => {
      const box = document.getElementById('load-failure');
      const button = box.querySelector('button');
      const rect = button.getBoundingClientRect();
      return {text: box.textContent, button: button.textContent,
              focused: document.activeElement === button,
              width: rect.width, height: rect.height,
              frames: window.brakkaTestHooks.frames || 0};
    });
    if (!pictured) {
      pictured = true;
      await savePicture(page, 'load_failure.png');
    }
    let retried = 'not tried';
    if (file) {
      setFault(() => null);
      await Promise.all([page.waitForNavigation(), page.click('#load-failure button')]);
      await started(page);
      retried = await page.evaluate(() => (document.getElementById('load-failure') ? 'message'
                                                                                    : 'game'));
    }
    check(name,
          text.test(shown.text) && shown.button === 'Try again' && shown.focused &&
              shown.width >= 48 && shown.height >= 48 && shown.frames === 0 &&
              errors.length === 0 && (file === null || retried === 'game'),
          `"${shown.text}", button "${shown.button}" ${shown.width}x${shown.height} ` +
              `${shown.focused ? 'focused' : 'not focused'}, frames ${shown.frames}, after ` +
              `Try again: ${retried}, errors ${JSON.stringify(errors)}`);
  }))];
};

// The data package sent slowly: 21 s in all, never 20 s without progress. The game starts.
const slowCheck = () => ['a slow download', () => fresh((context) => ownSite(
    async (url, setFault) => {
      setFault((u) => (u === '/brakka-vornathrix.data' ? 'slow' : null));
      const {page, errors} = await newPage(context);
      await page.goto(url);
      await waitFor(page, () => window.brakkaTestHooks.frames >= 3 ||
                        document.getElementById('load-failure'), 'the page did not start',
                    60000);
      const message = await page.evaluate(
          () => (document.getElementById('load-failure') || {}).textContent || '');
      check('a slow download that goes on (21 s, a part every 3 s) is not cut: the game starts',
            message === '' && errors.length === 0,
            `message "${message}", errors ${JSON.stringify(errors)}`);
    }))];

// A sound refused, cut off or stalled on its way, which the site brings as the title shows: the
// game's own load error as it is found, and no frame after it; not the start's message.
const soundFailureCheck = ([what, how]) => {
  const name = `the round's sound ${what}: the game's load error, the game stopped`;
  return [name, () => fresh((context) => ownSite(async (url, setFault) => {
    setFault((u) => (u === '/sounds/vorn12.ogg' ? how : null));
    const {page, errors} = await newPage(
        context, how === 'stall' ? `window.brakkaTestHooks.stallMs = ${3000 * timeScale};` : null);
    await page.goto(url, {waitUntil: 'domcontentloaded'});
    await waitFor(page, () => document.querySelector('dialog#message[open]'), 'no dialog',
                  stallMessageBound);
    const framesAtDialog = await page.evaluate(() => window.brakkaTestHooks.frames || 0);
    // Time is what this checks: no frame in the 300 ms after the dialog opened.
    await sleep(300);
    const shown = await page.evaluate(() => ({
      text: document.querySelector('dialog#message p').textContent,
      frames: window.brakkaTestHooks.frames || 0,
      startMessage: !!document.getElementById('load-failure'),
    }));
    check(name,
          shown.text === 'LOAD FILE ERROR' && shown.frames === framesAtDialog &&
              !shown.startMessage && errors.length === 0,
          JSON.stringify({...shown, framesAtDialog, errors}));
  }))];
};

for (const row of failures.filter((r) => r[2] !== 'stall')) run(...failureCheck(row));
for (const row of [['refused', 'refuse'], ['cut off', 'cut']]) run(...soundFailureCheck(row));
// The stalls and the slow download wait for the most part: side by side.
together([...failures.filter((r) => r[2] === 'stall').map(failureCheck), slowCheck(),
          soundFailureCheck(['stalled', 'stall'])]);

// The offline worker cannot install: the console says so and the game plays online.
for (const [what, file] of [['sw.js refused', '/sw.js'],
                            ['a file of the offline copy refused', '/icons/brakka-512.png']]) {
  const name = `${what}: the console says no offline copy was made; the game plays`;
  run(name, () => fresh(async (context) => {
    fault = (url) => (url === file ? 'refuse' : null);
    const {page, errors} = await newPage(context);
    const said = new Promise((resolve) => {
      page.on('console', (m) => {
        if (/offline worker did not install/.test(m.text())) resolve(m.text());
      });
      setTimeout(resolve, 20000 * timeScale, null).unref();
    });
    await page.goto(site);
    await started(page);
    const text = await said;
    check(name, text !== null && errors.length === 0,
          `console: ${text === null ? 'nothing' : `"${text}"`}, errors ${JSON.stringify(errors)}`);
  }));
}

// Pages that forbid eval and inline scripts: the game starts and the worker takes the page,
// with nothing refused.
run('a policy that forbids eval', () => fresh(async (context) => {
  const strict = await serve({sites: {'/': args.site}, headers: {
    'Content-Security-Policy': 'script-src \'self\' \'wasm-unsafe-eval\''}});
  try {
    const {page, errors} = await newPage(context, () => {
      window.refused = [];
      document.addEventListener('securitypolicyviolation', (e) => {
        window.refused.push(`${e.violatedDirective} ${e.blockedURI}`);
      });
    });
    await page.goto(`http://127.0.0.1:${strict.address().port}/`);
    await started(page);
    await offlineReady(page);
    const refused = await page.evaluate(() => window.refused);
    check('under "script-src \'self\' \'wasm-unsafe-eval\'" the game starts and goes offline; ' +
              'nothing refused, nothing uncaught',
          refused.length === 0 && errors.length === 0,
          `refused ${JSON.stringify(refused)}, errors ${JSON.stringify(errors)}`);
  } finally {
    strict.close();
  }
}));

// Storage that throws: reading it (disabled, some private windows) or writing it (full). Up
// and bomb held from the start: the round's first enemy is bombed for 10 points, then Down
// ends it; the high score is the game's until the page closes, and the game goes on.
const refusals = [
  ['disabled', () => {
    window.storageRefusals = 0;
    Object.defineProperty(window, 'localStorage', {get() {
      ++window.storageRefusals;
      throw new DOMException('The operation is insecure.', 'SecurityError');
    }});
  }],
  ['full', () => {
    window.storageRefusals = 0;
    Storage.prototype.setItem = function() {
      ++window.storageRefusals;
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  }],
];
for (const [what, refuse] of refusals) {
  const name = `storage ${what}: the game plays on and keeps the high score while open`;
  run(name, () => fresh(async (context) => {
    const {page, errors} = await newPage(context, refuse);
    await page.goto(site);
    await started(page);
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('KeyZ');
    await holdUntil(page, 'KeyS', () => (window.brakkaTestHooks.sounds || []).some(
        (c) => c.kind === 'start' && c.sound === 1), 'S began no round');
    await soundSeen(page, 'start', 2, 1, 'no enemy was bombed', 60000);
    await page.keyboard.up('ArrowUp');
    await page.keyboard.up('KeyZ');
    await holdUntil(page, 'ArrowDown', () => (window.brakkaTestHooks.sounds || []).some(
        (c) => c.kind === 'stop' && c.sound === 1), 'Down did not end the round');
    await playRound(page);
    const seen = await page.evaluate(() => ({
      file: Array.from(Module.FS.readFile('/vorn.dat'))
                .map((b) => (b | 0x100).toString(16).slice(1)).join(''),
      refusals: window.storageRefusals,
    }));
    check(name,
          seen.file.startsWith('0a000000') && seen.refusals > 0 && errors.length === 0,
          `vorn.dat in the page ${seen.file}, storage refused ${seen.refusals} times, a ` +
              `second round played, errors ${JSON.stringify(errors)}`);
  }));
}

run('Play again', () => fresh(async (context) => {
  const {page, errors} = await newPage(context);
  await page.goto(site);
  await started(page);
  await holdUntil(page, 'Escape', () => window.brakkaTestHooks.ended,
                  'Escape did not end the game');
  const shown = await page.evaluate(() => {
    const button = document.getElementById('play-again');
    const rect = button.getBoundingClientRect();
    return {text: button.textContent, width: rect.width, height: rect.height,
            focused: document.activeElement === button};
  });
  await savePicture(page, 'end_page.png');
  await Promise.all([page.waitForNavigation(), page.click('#play-again')]);
  await started(page);
  check('Escape ends the game; "Play again" (at least 48x48, focused) starts it again',
        shown.text === 'Play again' && shown.width >= 48 && shown.height >= 48 &&
            shown.focused && errors.length === 0,
        `${JSON.stringify(shown)}, errors ${JSON.stringify(errors)}`);
}));

// Another site's page, on another port, tall enough to scroll, the game in a frame of it.
run('embedded', () => fresh(async (context) => {
  const host = `<!doctype html><html><head><meta charset="utf-8"></head><body style="margin: 0">
<iframe id="game" src="${site}" width="640" height="400" allow="fullscreen"
      style="border: 0"></iframe><div style="height: 3000px">A game portal</div></body></html>`;
  const portal = await serve({sites: {}, pages: {'/host.html': host}});
  try {
    const {page, errors} = await newPage(context);
    await page.setViewport({width: 800, height: 600});
    await page.goto(`http://127.0.0.1:${portal.address().port}/host.html`);
    const frame = page.frames().find((f) => f.url().startsWith(site));
    if (!frame) throw new Error('no game frame');
    await started(frame);
    // Before the click the keys are the host page's: Down scrolls it.
    await page.keyboard.press('ArrowDown');
    await waitFor(page, () => window.scrollY > 0, 'Down did not scroll the host page');
    await page.evaluate(() => window.scrollTo(0, 0));
    await waitFor(page, () => window.scrollY === 0, 'the host page did not scroll back');
    await page.click('#game');
    await playRound(page, frame);
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');
    await holdUntil(page, 'F11', () => document.fullscreenElement &&
                        document.fullscreenElement.id === 'stage', 'F11 gave no full screen',
                    null, 20000, frame);
    await holdUntil(page, 'F11', () => !document.fullscreenElement,
                    'F11 did not leave full screen', null, 20000, frame);
    // After the keys, a round and the full-screen switch, the host page has not moved.
    const scrolled = await page.evaluate(() => window.scrollY);
    check('embedded in another site\'s page: after a click the keys play a round and switch ' +
              'full screen; the host page never scrolls',
          scrolled === 0 && errors.length === 0,
          `host scrolled to ${scrolled}, errors ${JSON.stringify(errors)}`);
  } finally {
    portal.close();
  }
}));

// A sandbox without allow-same-origin: the frame's origin is "null" and the game's files are
// refused it, so the frame says what it needs.
run('sandboxed', () => fresh(async (context) => {
  const host = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<iframe id="game" src="${site}" width="640" height="400" sandbox="allow-scripts"></iframe>
</body></html>`;
  const portal = await serve({sites: {}, pages: {'/host.html': host}});
  try {
    const {page, errors} = await newPage(context);
    await page.goto(`http://127.0.0.1:${portal.address().port}/host.html`);
    const frame = page.frames().find((f) => f.url().startsWith(site));
    if (!frame) throw new Error('no game frame');
    await waitFor(frame, () => document.getElementById('load-failure'), 'no message');
    const text = await frame.evaluate(() => document.getElementById('load-failure').textContent);
    check('in a sandbox without allow-same-origin the frame says so, nothing uncaught',
          /allow-same-origin/.test(text) && errors.length === 0,
          `"${text}", errors ${JSON.stringify(errors)}`);
  } finally {
    portal.close();
  }
}));


async function main() {
  return runChecks({suite: `site-${args.engine}`, engine: args.engine, checks, only: args.only,
                    junit: args.junit, open});
}

runProgram(main);
