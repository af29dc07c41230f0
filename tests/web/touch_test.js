// The game's page on emulated phones and tablets in headless Chromium: the picture's size and
// place by the touch rule, the controls (shown after a touch, away from the score panel, named,
// big enough), a round played by fingers alone frame for frame the headless one, the stick's
// dead zone and its diagonals, several fingers, cancelled touches, sound woken by a tap and the
// sound switch, Watch and Share (the share sheet given the link that plays the kept round), and
// no scroll or zoom.
//
// node touch_test.js --engine ENGINE --site DIR --replay BRAKKA_REPLAY_JS --data DIR
//                    [--replays DIR] [--shots DIR] [--only TEXT] [--junit FILE]
// Touch emulation is Chromium's alone: in the other engines every check is told as not run.
// Prints a line per check and last "touch-ENGINE tests: N passed, M failed[, K not run]"; exits
// 1 on a failure.
// --shots keeps the screenshots of each device's title and round there.
// --junit also writes the checks as a JUnit file, one test case each, for the test command.
'use strict';
const fs = require('fs');
const path = require('path');
const {onExit, runProgram, scratchFolder, timeScale, waitFor} = require('./browser.js');
const {openEngine} = require('./engines.js');
const {decodePng, differingPixels, placeScaled} = require('./png.js');
const {readArgs, runChecks} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, framesPass, headlessGame, roundStartFrame, whilePlaying} =
    require('./game_page.js');

const args = readArgs('touch_test.js', ['site', 'replay', 'data']);
const shots = args.shots || '';
const replays = args.replays || path.join(__dirname, '..', 'replays');
const work = scratchFolder('touch');

const phoneAgent = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like ' +
                   'Gecko) Chrome/124.0 Mobile Safari/537.36';
const tabletAgent = 'Mozilla/5.0 (Linux; Android 14; Tablet) AppleWebKit/537.36 (KHTML, like ' +
                    'Gecko) Chrome/124.0 Safari/537.36';
// Each device with where the rule puts the picture (CSS pixels) and whether it is at a whole
// number of device pixels a game pixel.
const devices = [
  {name: 'phone-portrait', width: 390, height: 844, ratio: 3, agent: phoneAgent,
   picture: {left: 0, top: 0, width: 390, height: 243.7}, whole: false},
  {name: 'phone-landscape', width: 844, height: 390, ratio: 3, agent: phoneAgent,
   picture: {left: 110, top: 0, width: 624, height: 390}, whole: false},
  {name: 'tablet-portrait', width: 820, height: 1180, ratio: 2, agent: tabletAgent,
   picture: {left: 0, top: 0, width: 820, height: 512.5}, whole: false},
  {name: 'tablet-landscape', width: 1180, height: 820, ratio: 2, agent: tabletAgent,
   picture: {left: 0, top: 41.5, width: 1180, height: 737.5}, whole: false},
  {name: 'small-tablet-landscape', width: 1024, height: 768, ratio: 2, agent: tabletAgent,
   picture: {left: 32, top: 84, width: 960, height: 600}, whole: 3},
];
const device = (name) => devices.find((d) => d.name === name);
const scorePanelRows = 40;
// The names a screen reader gives the controls once they show.
const wantNames = ['Bomb', 'Fly', 'Full screen', 'Share', 'Sound', 'Start', 'Watch'];


const replay = headlessGame({replayProgram: args.replay, data: args.data, work});

// ---- The page ----

// The game on an emulated device (or a desktop page when d is null), its first frames run.
// The page hears of them through the console, not by being asked: everything puppeteer runs in
// the page counts as the player's own doing, which would let its sound start unasked.
// With held the page seems to have no focus until window.testFocus is set, so the game runs no
// frame: then only the page's layout for touch is waited for.
// before ({fn, arg}) runs in the page before its own scripts as well.
async function openGame(engine, url, d, {pad = false, held = false, before = null} = {}) {
  const page = (await engine.newPage()).raw;
  page.setDefaultNavigationTimeout(30000 * timeScale);
  if (d) {
    await page.emulate({viewport: {width: d.width, height: d.height, deviceScaleFactor: d.ratio,
                                   isMobile: true, hasTouch: true},
                        userAgent: d.agent});
  } else {
    await page.setViewport({width: 1280, height: 800});
  }
  await page.evaluateOnNewDocument((withPad, withHeld) => {
    const hooks = {soundTaps: true};
    let frames = 0;
    Object.defineProperty(hooks, 'frames', {
      enumerable: true,
      get() { return frames; },
      set(value) {
        frames = value;
        if (value === 3) console.log('brakka: three frames');
      },
    });
    window.brakkaTestHooks = hooks;
    if (withPad) {
      window.testPad = null;
      Navigator.prototype.getGamepads = function() { return [window.testPad]; };
    }
    if (withHeld) {
      window.testFocus = false;
      const hasFocus = Document.prototype.hasFocus;
      Document.prototype.hasFocus = function() { return window.testFocus && hasFocus.call(this); };
    }
  }, pad, held);
  if (before) await page.evaluateOnNewDocument(before.fn, before.arg);
  if (held) {
    await page.goto(url);
    await waitFor(page, () => document.documentElement.classList.contains('touch-page'),
                  'the page was not laid out for touch');
    return page;
  }
  let started;
  const threeFrames = new Promise((resolve) => {
    started = resolve;
    page.on('console', (message) => {
      if (message.text() === 'brakka: three frames') resolve(true);
    });
  });
  const timer = setTimeout(() => started(false), 20000 * timeScale);
  await page.goto(url);
  const ok = await threeFrames;
  clearTimeout(timer);
  if (!ok) throw new Error(`the game did not start within ${20000 * timeScale} ms`);
  return page;
}

// Fingers on the screen through the DevTools protocol: every event lists every finger down.
class Fingers {
  constructor(page) {
    this.page = page;
    this.down = new Map();
  }
  async send(type) {
    if (!this.session) this.session = await this.page.target().createCDPSession();
    const touchPoints = [...this.down].map(([id, p]) => ({id, x: p.x, y: p.y, radiusX: 4,
                                                          radiusY: 4, force: 1}));
    await this.session.send('Input.dispatchTouchEvent', {type, touchPoints});
  }
  async press(id, x, y) {
    this.down.set(id, {x, y});
    await this.send('touchStart');
  }
  async move(id, x, y) {
    this.down.set(id, {x, y});
    await this.send('touchMove');
  }
  // The protocol lifts a finger of several by a move that no longer lists it; the last lifts
  // with an end that lists none.
  async lift(id) {
    this.down.delete(id);
    await this.send(this.down.size > 0 ? 'touchMove' : 'touchEnd');
  }
  async cancel() {
    this.down.clear();
    await this.send('touchCancel');
  }
}

// The rectangles (CSS pixels) of the picture and of every control shown.
const layout = (page) => page.evaluate(() => {
  const box = (element) => {
    if (!element || getComputedStyle(element).display === 'none' ||
        getComputedStyle(element).visibility === 'hidden') {
      return null;
    }
    const r = element.getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height,
            centreX: r.left + r.width / 2, centreY: r.top + r.height / 2};
  };
  const controls = {};
  for (const id of ['touch-stick', 'touch-bomb', 'touch-start', 'sound', 'full-screen',
                    'touch-watch', 'touch-share']) {
    controls[id] = box(document.getElementById(id));
  }
  return {picture: box(document.getElementById('canvas')), controls};
});

// The names a screen reader gives the controls shown.
async function accessibleNames(page) {
  const tree = await page.accessibility.snapshot({interestingOnly: true});
  const names = [];
  const walk = (node) => {
    if (node.name && node.role === 'button') names.push(node.name);
    (node.children || []).forEach(walk);
  };
  if (tree) walk(tree);
  return names.sort();
}

// The bits the game read in each frame from `from` on.
const inputFrom = (page, from) => page.evaluate((f) => window.brakkaTestHooks.input.slice(f),
                                               from);
const frames = (page) => page.evaluate(() => window.brakkaTestHooks.frames);

// Waits for a frame after this moment whose input bits are `bits`.
async function waitForBits(page, bits, what) {
  const from = await frames(page);
  try {
    await page.waitForFunction((f, b) => window.brakkaTestHooks.input.slice(f).includes(b),
                               {timeout: 10000 * timeScale, polling: 10}, from, bits);
  } catch (e) {
    const seen = (await inputFrom(page, from)).slice(-3).map((b) => `0x${b.toString(16)}`);
    throw new Error(`${what}: no frame read 0x${bits.toString(16)} (last: ${seen.join(' ')})`);
  }
}

// Shows the controls with a tap on the picture's middle, where no control is.
async function showControls(page, fingers) {
  const {picture} = await layout(page);
  await fingers.press(9, picture.centreX, picture.centreY);
  await fingers.lift(9);
  await waitFor(page, () => getComputedStyle(document.getElementById('touch-stick')).display !==
                              'none', 'the controls did not show after a tap');
  return layout(page);
}

async function tapControl(page, fingers, control, id = 7) {
  await fingers.press(id, control.centreX, control.centreY);
  await fingers.lift(id);
}

function saveShot(page, name) {
  return shots ? page.screenshot({path: path.join(shots, name)}) : null;
}

// ---- Checks ----

// The table of checks, each run as it is named below (run(name, body)), in Chromium alone.
const noTouch = {firefox: 'its driver emulates no touch screen',
                 webkit: 'its driver emulates no touch screen'};
const checks = [];
let check = null;
function run(name, body) {
  checks.push({name, notIn: noTouch, body: (ctx) => {
    check = ctx.check;
    return body();
  }});
}

const near = (a, b) => Math.abs(a - b) <= 1;
const overlap = (a, b) => a.left < b.left + b.width && b.left < a.left + a.width &&
                          a.top < b.top + b.height && b.top < a.top + a.height;

// Problems with the controls' places: too small, off the screen, over the score panel or over
// each other.
function layoutFaults(shown, d) {
  const faults = [];
  const {picture, controls} = shown;
  const panel = {left: picture.left, top: picture.top, width: picture.width,
                 height: picture.height * scorePanelRows / 400};
  const boxes = Object.entries(controls).filter(([, box]) => box);
  for (const [id, box] of boxes) {
    if (box.width < 48 || box.height < 48) faults.push(`${id} ${box.width}x${box.height}`);
    if (box.left < 0 || box.top < 0 || box.left + box.width > d.width ||
        box.top + box.height > d.height) {
      faults.push(`${id} off the screen`);
    }
    if (overlap(box, panel)) faults.push(`${id} over the score panel`);
  }
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length; ++j) {
      if (overlap(boxes[i][1], boxes[j][1])) faults.push(`${boxes[i][0]} over ${boxes[j][0]}`);
    }
  }
  return faults;
}

// What the checks share, made when the first of them runs.
let site = null;
let browser = null;
let titleFrame = null;
const titleColours = new Set();
const open = async () => {
  const server = await serve({sites: {'/': args.site}});
  onExit(() => server.close());
  site = `http://127.0.0.1:${server.address().port}/`;
  if (shots) fs.mkdirSync(shots, {recursive: true});
  // Chromium's own autoplay policy: no flag, so sound waits for the player.
  browser = await openEngine('chromium');
  titleFrame = replay('1 0\n', [0]).pictures[0];
  for (let i = 0; i < titleFrame.rgba.length; i += 4) {
    titleColours.add(titleFrame.rgba.readUInt32BE(i));
  }
  return {};
};

for (const d of devices) {
  const name = `${d.name} ${d.width}x${d.height} at ${d.ratio}x: the picture where the rule ` +
               'puts it, sharp; controls after a tap, named, 48 px, off the score panel';
  run(name, async () => {
    const page = await openGame(browser, site, d);
    const before = await layout(page);
    const want = d.picture;
    const placed = ['left', 'top', 'width', 'height'].every(
        (k) => near(before.picture[k], want[k]));
    const hiddenBefore = Object.values(before.controls).every((box) => box === null);
    await framesPass(page, 3);
    const shot = decodePng(await page.screenshot({type: 'png'}));
    await saveShot(page, `touch-${d.name}-title.png`);
    let sharp;
    if (d.whole) {
      const expected = placeScaled(titleFrame, d.whole, want.left * d.ratio, want.top * d.ratio,
                                   shot.width, shot.height);
      sharp = differingPixels(shot, expected);
    } else {
      // Nearest-neighbour pixels: every pixel of the screenshot is a colour of the title.
      sharp = 0;
      for (let i = 0; i < shot.rgba.length; i += 4) {
        if (!titleColours.has(shot.rgba.readUInt32BE(i))) ++sharp;
      }
    }
    const fingers = new Fingers(page);
    const shown = await showControls(page, fingers);
    const faults = layoutFaults(shown, d);
    const names = await accessibleNames(page);
    await tapControl(page, fingers, shown.controls['touch-start']);
    await roundStartFrame(page);
    await framesPass(page, 3);
    await saveShot(page, `touch-${d.name}-round.png`);
    check(name, placed && hiddenBefore && sharp === 0 && faults.length === 0 &&
                JSON.stringify(names) === JSON.stringify(wantNames),
          `picture ${JSON.stringify(before.picture)}, controls before a tap ` +
          `${hiddenBefore ? 'hidden' : 'shown'}, ${sharp} pixels not sharp, ` +
          `faults [${faults.join(', ')}], names ${names.join('/')}`);
    await page.close();
  });
}

run('a touch before the first picture', async () => {
  const d = device('phone-landscape');
  const page = await openGame(browser, site, d, {held: true});
  const fingers = new Fingers(page);
  const shown = await showControls(page, fingers);
  const framesRun = await frames(page);
  const faults = layoutFaults(shown, d);
  const names = await accessibleNames(page);
  await page.evaluate(() => { window.testFocus = true; });
  await tapControl(page, fingers, shown.controls['touch-start']);
  await roundStartFrame(page).catch((e) => faults.push(e.message));
  check('a touch before the game\'s first picture shows the controls, named and in place, ' +
            'and their Start starts a round once the game runs',
        framesRun === 0 && faults.length === 0 &&
            JSON.stringify(names) === JSON.stringify(wantNames),
        `${framesRun} frames before the tap, faults [${faults.join(', ')}], names ` +
            `${names.join('/')}`);
  await page.close();
});

run('turning the phone re-lays the page and the game goes on', async () => {
  const upright = device('phone-portrait');
  const level = device('phone-landscape');
  const page = await openGame(browser, site, upright);
  const fingers = new Fingers(page);
  await showControls(page, fingers);
  await page.setViewport({width: level.width, height: level.height,
                          deviceScaleFactor: level.ratio, isMobile: true, hasTouch: true});
  await waitFor(page, (w) => Math.abs(document.getElementById('canvas')
                                 .getBoundingClientRect().width - w) <= 1,
                'the picture was not re-laid', 20000, level.picture.width);
  const at = await frames(page);
  await waitFor(page, (f) => window.brakkaTestHooks.frames > f + 5, 'the game stopped', 20000,
                at);
  const turned = await layout(page);
  const faults = layoutFaults(turned, level);
  const reloaded = await page.evaluate(() => performance.getEntriesByType('navigation').length);
  check('turning the phone re-lays the page without a reload and the game goes on',
        faults.length === 0 && near(turned.picture.left, level.picture.left) && reloaded === 1,
        `picture ${JSON.stringify(turned.picture)}, faults [${faults.join(', ')}]`);
  await page.close();
});

run('a notch and rounded corners', async () => {
  // Chromium's emulation has no notch: the safe-area insets of a phone held level are put on
  // the element the page reads them from.
  const d = device('phone-landscape');
  const inset = {left: 47, right: 47, top: 0, bottom: 21};
  const page = await openGame(browser, site, d);
  await page.addStyleTag({content: `#touch-safe-area { padding: ${inset.top}px ` +
                                   `${inset.right}px ${inset.bottom}px ${inset.left}px ` +
                                   '!important; }'});
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  const fingers = new Fingers(page);
  const shown = await showControls(page, fingers);
  const faults = layoutFaults(shown, d);
  for (const [id, box] of Object.entries({picture: shown.picture, ...shown.controls})) {
    if (box && (box.left < inset.left - 0.5 ||
                box.left + box.width > d.width - inset.right + 0.5 ||
                box.top + box.height > d.height - inset.bottom + 0.5)) {
      faults.push(`${id} under the insets`);
    }
  }
  // The Full screen button of a touch page works where the browser has the Fullscreen API.
  await tapControl(page, fingers, shown.controls['full-screen']);
  await waitFor(page, () => document.fullscreenElement !== null, 'no full screen after a tap')
      .catch((e) => faults.push(e.message));
  check('the safe-area insets of a notch keep the picture and the controls clear; the Full ' +
            'screen button takes the page to full screen',
        faults.length === 0, faults.join('; '));
  await page.close();
});

run('the desktop page has no touch controls', async () => {
  const page = await openGame(browser, site, null);
  await page.mouse.click(640, 400);
  await page.mouse.move(600, 300);
  const shown = await layout(page);
  const controls = Object.entries(shown.controls).filter(([id, box]) => box &&
                                                          id !== 'full-screen');
  check('the desktop page shows no touch controls and no Sound button after a click',
        controls.length === 0 && near(shown.picture.width, 1280),
        controls.map(([id]) => id).join(', '));
  await page.close();
});

// Up and bomb held from before the start: whenever start comes, the round is this one.
const heldRound = '3 0x18\n9 0x118\n1200 0x18\n';
const heldRoundStart = 3;
run('a round played by touch alone', async () => {
  const d = device('phone-landscape');
  const page = await openGame(browser, site, d);
  const fingers = new Fingers(page);
  const {controls} = await showControls(page, fingers);
  const stick = controls['touch-stick'];
  const bomb = controls['touch-bomb'];
  await fingers.press(1, stick.centreX, stick.top + 2);
  await fingers.press(2, bomb.centreX, bomb.centreY);
  await waitForBits(page, 0x18, 'stick up and bomb');
  await tapControl(page, fingers, controls['touch-start'], 3);
  const start = await roundStartFrame(page);
  const samples = [];
  for (let i = 0; i < 4; ++i) {
    const at = await frames(page);
    await waitFor(page, (f) => window.brakkaTestHooks.frames > f + 20, 'the round stalled',
                  20000, at);
    samples.push(await canvasNow(page));
  }
  const offset = heldRoundStart - start;
  const reference = replay(heldRound, samples.map((s) => s.frame + offset)).pictures;
  const differing = samples.map((s) => differingPixels(s.picture, reference[s.frame + offset]));
  const readBits = await inputFrom(page, start + 1);
  await fingers.lift(1);
  await fingers.lift(2);
  await waitForBits(page, 0, 'every finger up');
  check('fingers alone: stick up and bomb held by two fingers, start tapped by a third: the ' +
            'canvas = the headless round frame for frame; every finger up reads nothing',
        differing.every((n) => n === 0) && readBits.every((b) => (b & ~0x100) === 0x18),
        `frames ${samples.map((s) => s.frame).join(',')}: ${differing.join(',')} pixels ` +
        `differ; bits read ${[...new Set(readBits)].map((b) => b.toString(16)).join(',')} ` +
        '(start still held in the first)');
  await page.close();
});

run('the stick, the buttons and the fingers', async () => {
  const d = device('phone-portrait');
  const page = await openGame(browser, site, d);
  const fingers = new Fingers(page);
  const {controls} = await showControls(page, fingers);
  const stick = controls['touch-stick'];
  const bomb = controls['touch-bomb'];
  const r = stick.width / 2;
  const faults = [];
  // The stick: a pad's half-travel dead zone on each axis, diagonals, past its edge.
  const cases = [
    ['full up', 0, -1, 0x8], ['full down', 0, 1, 0x1], ['down-right diagonal', 0.6, 0.6, 0x5],
    ['up-left past the edge', -1.5, -1.5, 0xa], ['a little left: dead zone', -0.4, 0, 0],
    ['just past half right', 0.6, 0.1, 0x4], ['steep up-right: up only', 0.3, -0.9, 0x8],
  ];
  await fingers.press(1, stick.centreX, stick.centreY);
  for (const [what, x, y, bits] of cases) {
    await fingers.move(1, stick.centreX + x * r, stick.centreY + y * r);
    try {
      await waitForBits(page, bits, `stick ${what}`);
    } catch (e) {
      faults.push(e.message);
    }
  }
  // A second finger on bomb while the first steers; sliding off a little keeps it.
  await fingers.move(1, stick.centreX, stick.top);
  await fingers.press(2, bomb.centreX, bomb.centreY);
  await waitForBits(page, 0x18, 'stick up with bomb').catch((e) => faults.push(e.message));
  await fingers.move(2, bomb.left + bomb.width + 10, bomb.centreY);
  await waitForBits(page, 0x18, 'bomb slid just off').catch((e) => faults.push(e.message));
  await fingers.move(2, bomb.left - 120, bomb.top - 120);
  await waitForBits(page, 0x8, 'bomb slid far off').catch((e) => faults.push(e.message));
  await fingers.move(2, bomb.centreX, bomb.centreY);
  await waitForBits(page, 0x18, 'slid back on bomb').catch((e) => faults.push(e.message));
  // A system gesture cancels every finger.
  await fingers.cancel();
  await waitForBits(page, 0, 'cancelled touches').catch((e) => faults.push(e.message));
  // A tap shorter than a frame: down and up sent at once.
  const from = await frames(page);
  await fingers.press(3, bomb.centreX, bomb.centreY);
  await fingers.lift(3);
  await waitFor(page, (f) => window.brakkaTestHooks.frames > f + 3, 'no frames', 20000, from);
  const tapped = (await inputFrom(page, from)).filter((b) => b === 0x10).length;
  if (tapped < 1) faults.push('a short tap on bomb was seen by no frame');
  check('the stick gives the four bits with a pad\'s dead zone and diagonals; a second ' +
            'finger bombs; a finger slid off a button lets go, back on presses again; a cancel ' +
            'releases all; a short tap is seen',
        faults.length === 0, faults.join('; '));
  await page.close();
});

run('the controls hide for keys and a pad', async () => {
  const page = await openGame(browser, site, device('phone-landscape'), {pad: true});
  const fingers = new Fingers(page);
  await showControls(page, fingers);
  const shown = () => page.evaluate(() => getComputedStyle(
      document.getElementById('touch-stick')).display !== 'none');
  await page.keyboard.down('ArrowUp');
  await page.keyboard.up('ArrowUp');
  const afterKey = await shown();
  await showControls(page, fingers);
  await page.evaluate(() => {
    const buttons = [];
    for (let i = 0; i < 17; ++i) {
      buttons.push({pressed: i === 0, touched: i === 0, value: +(i === 0)});
    }
    window.testPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                      timestamp: performance.now(), axes: [0, 0, 0, 0], buttons};
  });
  await waitFor(page, () => getComputedStyle(document.getElementById('touch-stick')).display ===
                            'none', 'the controls stayed with the pad pressed');
  await page.evaluate(() => { window.testPad = null; });
  const backAgain = (await showControls(page, fingers)).controls['touch-stick'] !== null;
  check('the controls hide when a key or a pad is pressed and come back at the next touch',
        !afterKey && backAgain, `after a key ${afterKey ? 'shown' : 'hidden'}`);
  await page.close();
});

run('a tap wakes the sound; M and the Sound button switch it', async () => {
  // A browser of its own, whose first page this is: nothing before the tap was the player's.
  const own = await openEngine('chromium');
  const page = await openGame(own, site, device('phone-portrait'));
  const before = await page.evaluate(() => window.brakkaTestHooks.levels[0].state);
  const fingers = new Fingers(page);
  const {controls} = await showControls(page, fingers);
  await waitFor(page, () => {
    const levels = window.brakkaTestHooks.levels;
    return levels.length && levels[levels.length - 1].state === 'running';
  }, 'the sound did not wake at a tap');
  await tapControl(page, fingers, controls['touch-start']);
  await roundStartFrame(page);
  // The theme's level at the master tap: heard, silent while muted (the theme's own tap still
  // playing beneath it), heard again.
  const heard = (loud) => waitFor(page, (l) => {
    const levels = window.brakkaTestHooks.levels.slice(-3);
    return levels.length === 3 && levels.every((e) => (e.master > 0.001) === l &&
                                                      e.sounds[1] > 0.001);
  }, loud ? 'no sound' : 'no silence', 20000, loud);
  const steps = [];
  await heard(true);
  await page.keyboard.down('KeyM');
  await page.keyboard.up('KeyM');
  await heard(false);
  steps.push('M mutes');
  await page.keyboard.down('KeyM');
  await page.keyboard.up('KeyM');
  await heard(true);
  steps.push('M unmutes');
  const {controls: again} = await showControls(page, fingers);
  await tapControl(page, fingers, again.sound);
  await heard(false);
  const pressedMuted = await page.$eval('#sound', (b) => b.getAttribute('aria-pressed'));
  steps.push('Sound mutes');
  await tapControl(page, fingers, again.sound);
  await heard(true);
  steps.push('Sound unmutes');
  check('after one tap the sound runs (default autoplay policy); M and the Sound button mute ' +
            'and unmute it while the theme plays on',
        before === 'suspended' && pressedMuted === 'false' && steps.length === 4,
        `before the tap ${before}, Sound pressed ${pressedMuted} while muted`);
  await own.close();
});

run('no scroll or zoom after touch play', async () => {
  const page = await openGame(browser, site, device('phone-portrait'));
  const fingers = new Fingers(page);
  const {picture, controls} = await showControls(page, fingers);
  await tapControl(page, fingers, controls['touch-start']);
  // A swipe down the page, a pinch on the picture, a double tap, a long press on the stick.
  await fingers.press(1, 200, 300);
  for (let y = 300; y <= 700; y += 50) await fingers.move(1, 200, y);
  await fingers.lift(1);
  await fingers.press(1, picture.centreX - 20, picture.centreY);
  await fingers.press(2, picture.centreX + 20, picture.centreY);
  for (let k = 1; k <= 6; ++k) {
    await fingers.move(1, picture.centreX - 20 - 20 * k, picture.centreY);
    await fingers.move(2, picture.centreX + 20 + 20 * k, picture.centreY);
  }
  await fingers.lift(1);
  await fingers.lift(2);
  for (let i = 0; i < 2; ++i) await tapControl(page, fingers, controls['touch-bomb']);
  const stick = controls['touch-stick'];
  await fingers.press(1, stick.centreX, stick.centreY);
  const at = await frames(page);
  await waitFor(page, (f) => window.brakkaTestHooks.frames > f + 40, 'no frames', 20000, at);
  await fingers.lift(1);
  const view = await page.evaluate(() => ({x: window.scrollX, y: window.scrollY,
                                           scale: window.visualViewport.scale,
                                           selected: String(window.getSelection())}));
  check('after touch play the page has not scrolled, zoomed or selected anything',
        view.x === 0 && view.y === 0 && view.scale === 1 && view.selected === '',
        JSON.stringify(view));
  await page.close();
});

// The kept round, and the link that plays it.
const kept = fs.readFileSync(path.join(replays, 'kill_then_crash.rep'));
const keptLink = (url) => url + '#replay=' + kept.toString('base64').replace(/\+/g, '-')
    .replace(/\//g, '_').replace(/=+$/, '');
const watching = () => /watching a replay/.test(
    document.getElementById('replay-status').textContent);

// Waits for the round's end in a watch that began after page frame `from`: the first sound the
// round's end makes, found in the page's notes, places the round's frames on the page's; then
// the canvas while the end stands still, against the headless frame.
async function roundEndShown(page, from, reference) {
  const mark = reference.sounds.filter((s) => s.frame > 400 && s.frame < 482).pop();
  await whilePlaying(page, (m) => (window.brakkaTestHooks.sounds || []).some(
      (s) => s.frame > m.from && s.kind === m.kind && s.sound === m.sound),
                     'the watched round did not end', 1200, {...mark, from});
  const at = await page.evaluate((m) => window.brakkaTestHooks.sounds.find(
      (s) => s.frame > m.from && s.kind === m.kind && s.sound === m.sound).frame, {...mark, from});
  const offset = at - mark.frame;
  await whilePlaying(page, (f) => window.brakkaTestHooks.frames > f, 'frames of the end',
                     Infinity, offset + 484);
  const shown = await canvasNow(page);
  const frame = shown.frame - offset;
  return frame >= 482 && frame <= 590 ? differingPixels(shown.picture, reference.pictures[540])
                                      : `frame ${frame} of the round, not its end`;
}

run('Watch and Share on a phone: Share gives the share sheet the link, Watch watches the ' +
    'kept round, the link plays it', async () => {
  const d = device('phone-portrait');
  const reference = replay(kept, [540]);
  const page = await openGame(browser, site, d, {before: {fn: (hex) => {
    window.localStorage.setItem('brakka-vornathrix:vorn.rep', hex);
    window.shared = [];
    navigator.share = (data) => {
      window.shared.push(data);
      return Promise.resolve();
    };
  }, arg: kept.toString('hex')}});
  const fingers = new Fingers(page);
  const {controls} = await showControls(page, fingers);
  const faults = [];
  await tapControl(page, fingers, controls['touch-share']);
  await waitFor(page, () => window.shared.length > 0, 'the share sheet was not opened')
      .catch((e) => faults.push(e.message));
  const given = await page.evaluate(() => window.shared[0] || {});
  if (given.url !== keptLink(site)) faults.push(`the sheet was given ${JSON.stringify(given)}`);
  const from = await frames(page);
  await tapControl(page, fingers, controls['touch-watch']);
  await waitFor(page, watching, 'no watch after Watch').catch((e) => faults.push(e.message));
  const watched = await roundEndShown(page, from, reference).catch((e) => e.message);
  const stayed = await page.evaluate(() => getComputedStyle(
      document.getElementById('touch-stick')).display !== 'none');
  await page.close();
  const linked = await openGame(browser, keptLink(site), d);
  await waitFor(linked, watching, 'the link began no watch').catch((e) => faults.push(e.message));
  const played = await roundEndShown(linked, 0, reference).catch((e) => e.message);
  await linked.close();
  check('Share gives the phone\'s share sheet the link; Watch watches the kept round to its ' +
            'end, the controls still shown; the link opened plays that round',
        faults.length === 0 && watched === 0 && played === 0 && stayed,
        `faults [${faults.join('; ')}]; watched: ${watched} pixels differ at the end; the ` +
            `link: ${played}; controls after Watch ${stayed ? 'shown' : 'hidden'}`);
});

async function main() {
  return runChecks({suite: `touch-${args.engine}`, engine: args.engine, checks, only: args.only,
                    junit: args.junit, open});
}

runProgram(main);
