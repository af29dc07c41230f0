// The game's page in headless Chromium, held against the headless game: the canvas equals the
// headless back screen frame for frame, held keys and a pad play a round, the sound starts and
// stops are the headless kit's, the high score survives a reload and a browser restart, a hidden
// tab stands still, a missing data file and a cut sound show the dialog, and the page scales the
// picture.
//
// node page_test.js --site DIR --missing-site DIR --damaged-site DIR --single FILE
//                   --replay BRAKKA_REPLAY_JS --data DIR [--chromium PATH] [--keep DIR]
//                   [--junit FILE]
// Prints a line per check and last "page tests: N passed, M failed"; exits 1 on a failure.
// --junit also writes the checks as a JUnit file, one test case each, for the test command.
// --keep writes screenshots of the title, a round and the dialog there, for a look; --only TEXT
// runs only the checks whose name holds TEXT.
'use strict';
const fs = require('fs');
const path = require('path');
const {launch, onExit, runProgram, scratchFolder, timeScale, waitFor} = require('./browser.js');
const {decodePng, differingPixels, placeScaled} = require('./png.js');
const {checkList, readArgs} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, headlessGame, roundStartFrame} = require('./game_page.js');
const {paceOnDisplay} = require('./display_clock.js');

const args = readArgs('page_test.js',
                     ['site', 'missing-site', 'damaged-site', 'single', 'replay', 'data']);
const chromium = args.chromium || '/usr/bin/chromium';
const keep = args.keep || '';
const work = scratchFolder('page');
// Up and bomb held from before S: whenever S comes, the round is this one, frame for frame. It
// scores 10 in frame 544 and ends in frame 708.
const heldRound = '3 0x18\n9 0x118\n1200 0x18\n';
const heldRoundStart = 3;
// S alone: a round that flies straight on.
const plainRound = '1 0\n1 0x100\n400 0\n';
const plainRoundStart = 1;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The headless game ----

const replay = headlessGame({replayProgram: args.replay, data: args.data, work});

// ---- The page ----

// The site at /, the site whose package lacks a data file at /missing/, the site whose theme
// is cut short at /damaged/; loopback only.
function serveSites() {
  return serve({sites: {'/': args.site, '/missing/': args['missing-site'],
                        '/damaged/': args['damaged-site']}});
}

// A page with the test hooks on, the game's first frames run. pad: a fake first pad that the
// test sets through window.testPad (null while unplugged).
async function openGame(context, url, {viewport = {width: 640, height: 400}, pad = false} = {}) {
  const page = await context.newPage();
  page.setDefaultNavigationTimeout(30000 * timeScale);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument((withPad) => {
    window.brakkaTestHooks = {soundTaps: true};
    if (withPad) {
      window.testPad = null;
      Navigator.prototype.getGamepads = function() { return [window.testPad]; };
    }
  }, pad);
  await page.goto(url);
  await waitFor(page, () => window.brakkaTestHooks.frames >= 3, 'the game did not start');
  return page;
}

const hooks = (page) => page.evaluate(() => ({
  frames: window.brakkaTestHooks.frames,
  sounds: window.brakkaTestHooks.sounds || [],
  levels: window.brakkaTestHooks.levels || [],
  ended: !!window.brakkaTestHooks.ended,
}));

async function hold(page, key, ms) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
}

function savePicture(page, name) {
  return keep ? page.screenshot({path: path.join(keep, name)}) : null;
}

// ---- Checks ----

const {check, run, finish} = checkList(args.only);

// Each sample of the page's canvas against the headless frame of the same place in the script.
function samplesMatch(samples, reference, offset) {
  return samples.map((s) => ({
    frame: s.frame + offset,
    differing: differingPixels(s.picture, reference.pictures[s.frame + offset]),
  }));
}

async function main() {
  const server = await serveSites();
  onExit(() => server.close());
  const site = `http://127.0.0.1:${server.address().port}/`;
  if (keep) fs.mkdirSync(keep, {recursive: true});
  const profile = path.join(work, 'profile');
  let browser = await launch(chromium, {userDataDir: profile});
  const title = replay('5 0\n', [4]).pictures[4];

  await run('the title: caption, icon, hidden pointer, canvas = headless title frame', async () => {
    const page = await openGame(browser, site);
    await sleep(100);
    const {picture} = await canvasNow(page);
    const page_ = await page.evaluate(async () => {
      const icon = document.querySelector('link[rel="icon"]');
      const bytes = new Uint8Array(await (await fetch(icon.href)).arrayBuffer());
      return {title: document.title, icon: Array.from(bytes),
              cursor: getComputedStyle(document.getElementById('canvas')).cursor};
    });
    await savePicture(page, 'title.png');
    const iconSame = Buffer.from(page_.icon).equals(
        fs.readFileSync(path.join(args.data, 'brakka.png')));
    const differing = differingPixels(picture, title);
    check('the title: caption, icon, hidden pointer, canvas = headless title frame',
          page_.title === 'Brakka Vornathrix' && iconSame && page_.cursor === 'none' &&
              differing === 0,
          `title "${page_.title}", icon ${iconSame ? 'is' : 'is not'} the game's, pointer ` +
              `${page_.cursor}, ${differing} pixels differ`);
    await page.close();
  });

  await run('held keys play a round', async () => {
    const page = await openGame(browser, site);
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('KeyZ');
    await sleep(100);
    await hold(page, 'KeyS', 60);
    const start = await roundStartFrame(page);
    const offset = heldRoundStart - start;
    const samples = [];
    await sleep(800);
    samples.push(await canvasNow(page));
    await savePicture(page, 'round.png');
    await sleep(2500);
    samples.push(await canvasNow(page));
    await waitFor(page, () => window.brakkaTestHooks.sounds.some(
        (s) => s.kind === 'stop' && s.sound === 1), 'the round did not end');
    await sleep(300);
    const end = await canvasNow(page);
    await savePicture(page, 'game_over.png');
    // Long enough for the theme to have come round again since the first key woke the sound.
    await waitFor(page, () => window.brakkaTestHooks.levels.length > 0 &&
        window.brakkaTestHooks.levels[window.brakkaTestHooks.levels.length - 1].time > 13.6,
                  'the sound did not run 13.6 s', 30000);
    await page.keyboard.up('ArrowUp');
    await page.keyboard.up('KeyZ');
    const seen = await hooks(page);
    const stored = await page.evaluate(() => localStorage.getItem('brakka-vornathrix:vorn.dat'));
    await page.close();

    const reference = replay(heldRound, [...samples, end].map((s) => s.frame + offset));
    const during = samplesMatch(samples, reference, offset);
    const at = during.map((d) => reference.trace[d.frame]);
    check('held keys start a round, fly the craft up and drop bombs: canvas = headless frames',
          during.every((d) => d.differing === 0) && at.every((t) => t.state === 3) &&
              at.some((t) => t.craftY < 200) && at.some((t) => t.bomb === 1),
          during.map((d, i) => `frame ${d.frame}: ${d.differing} differ, craft y ` +
                                   `${at[i].craftY}, bomb ${at[i].bomb}`).join('; '));
    const [over] = samplesMatch([end], reference, offset);
    check('after the round the canvas = the headless game-over frame',
          over.differing === 0 && reference.trace[over.frame].state === 5,
          `frame ${over.frame}: ${over.differing} differ`);

    // Every start and stop, in the headless record's frames, as far as the page got.
    const lastFrame = seen.frames - 1;
    const want = reference.sounds
        .map((s) => ({...s, frame: s.frame === 0 ? 0 : s.frame - offset}))
        .filter((s) => s.frame <= lastFrame);
    const got = seen.sounds.map((s) => s.kind === 'start'
        ? {frame: s.frame, kind: s.kind, sound: s.sound, voice: s.voice, loop: s.loop}
        : {frame: s.frame, kind: s.kind, sound: s.sound});
    check('every sound start and stop (sound, voice, loop, frame) = the headless record',
          JSON.stringify(got) === JSON.stringify(want),
          `${got.length} calls; page ${JSON.stringify(got)}` +
              (JSON.stringify(got) === JSON.stringify(want) ? '' : `, headless ${JSON.stringify(want)}`));

    const kill = want.find((s) => s.kind === 'start' && s.sound === 2).frame;
    const level = (f, sound) => f.sounds[sound] || 0;
    const hitBefore = seen.levels.filter((l) => l.frame < kill).some((l) => level(l, 2) > 0);
    const hitAtKill = seen.levels.filter((l) => l.frame >= kill && l.frame < kill + 15)
                          .some((l) => level(l, 2) > 0.01);
    const themeAgain = seen.levels.filter((l) => l.time > 12.9 && l.time < 13.6)
                           .some((l) => level(l, 0) > 0.01);
    const running = seen.levels.some((l) => l.state === 'running');
    check('level tap: the first key wakes the sound, the theme loops, the hit sounds at the kill',
          running && themeAgain && hitAtKill && !hitBefore,
          `running ${running}, theme heard past its 12.8 s ${themeAgain}, hit in frames ` +
              `${kill}..${kill + 14} ${hitAtKill}, hit before ${hitBefore}`);

    const wantStored = reference.highScoreFile.toString('hex');
    check('the round end keeps vorn.dat in the page storage', stored === wantStored,
          `stored ${stored}, headless vorn.dat ${wantStored}`);
  });

  // A round begun with a press shorter than a frame, against the headless round from the same
  // high-score file: the panel's HI shows what the page kept.
  const highScoreKept = async (page, file) => {
    await page.keyboard.press('KeyS');
    const start = await roundStartFrame(page);
    await sleep(300);
    const sample = await canvasNow(page);
    const offset = plainRoundStart - start;
    const reference = replay(plainRound, [sample.frame + offset], file);
    return {differing: samplesMatch([sample], reference, offset)[0].differing,
            high: reference.trace[sample.frame + offset].high};
  };
  const kept = Buffer.from('0a0000000a000000', 'hex');
  // The page storage as the held-keys round leaves it, so that each check also runs alone.
  const keepHighScore = (page) => page.evaluate(
      (hex) => localStorage.setItem('brakka-vornathrix:vorn.dat', hex), kept.toString('hex'));

  await run('the high score survives a reload', async () => {
    const page = await openGame(browser, site);
    await keepHighScore(page);
    await page.reload();
    await waitFor(page, () => window.brakkaTestHooks.frames >= 3, 'the game did not start');
    const r = await highScoreKept(page, kept);
    check('the high score survives a reload (a press shorter than a frame starts the round)',
          r.differing === 0 && r.high === 10, `HI ${r.high}, ${r.differing} pixels differ`);
    await page.close();
  });

  await run('the high score survives a browser restart', async () => {
    await keepHighScore(await openGame(browser, site));
    await browser.close();
    browser = await launch(chromium, {userDataDir: profile});
    const page = await openGame(browser, site);
    const r = await highScoreKept(page, kept);
    check('the high score survives a browser restart', r.differing === 0 && r.high === 10,
          `HI ${r.high}, ${r.differing} pixels differ`);
    await page.close();
  });

  // Stored bytes the player or a broken browser damaged: read as far as they are whole, as a
  // short vorn.dat is on the desktop.
  for (const [stored, bytes] of [['0a', '0a'], ['ffffffff0000', 'ffffffff0000'],
                                 ['not hex', '']]) {
    const name = `stored high score "${stored}" reads as a vorn.dat of ${bytes || 'no'} bytes`;
    await run(name, async () => {
      const page = await openGame(browser, site);
      await page.evaluate((value) => localStorage.setItem('brakka-vornathrix:vorn.dat', value),
                          stored);
      await page.reload();
      await waitFor(page, () => window.brakkaTestHooks.frames >= 3, 'the game did not start');
      const r = await highScoreKept(page, Buffer.from(bytes, 'hex'));
      check(name, r.differing === 0, `HI ${r.high}, ${r.differing} pixels differ`);
      await page.close();
    });
  }

  await run('a pad plays a round', async () => {
    const context = await browser.createBrowserContext();
    const page = await openGame(context, site, {pad: true});
    // Plugged in on the title: stick up, A held, then the left shoulder (button 5) for S.
    const setPad = (shoulder, stickY, a) => page.evaluate((s, y, pressA) => {
      const buttons = [];
      for (let i = 0; i < 17; ++i) {
        const pressed = (i === 0 && pressA) || (i === 4 && s);
        buttons.push({pressed, touched: pressed, value: pressed ? 1 : 0});
      }
      window.testPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                        timestamp: performance.now(), axes: [0, y, 0, 0], buttons};
    }, shoulder, stickY, a);
    await setPad(false, -1, true);
    await sleep(100);
    await setPad(true, -1, true);
    await sleep(60);
    await setPad(false, -1, true);
    const start = await roundStartFrame(page);
    const offset = heldRoundStart - start;
    await sleep(700);
    const first = await canvasNow(page);
    await sleep(1500);
    const second = await canvasNow(page);
    const reference = replay(heldRound, [first.frame + offset, second.frame + offset]);
    const match = samplesMatch([first, second], reference, offset);
    const at = match.map((m) => reference.trace[m.frame]);
    check('a pad (Gamepad API, standard mapping) starts, flies up and bombs: canvas = headless',
          match.every((m) => m.differing === 0) && at.some((t) => t.craftY < 200) &&
              at.some((t) => t.bomb === 1),
          match.map((m, i) => `frame ${m.frame}: ${m.differing} differ, craft y ` +
                                  `${at[i].craftY}, bomb ${at[i].bomb}`).join('; '));
    // Pulled out, the keyboard goes on: Down takes the craft into the ground.
    await page.evaluate(() => { window.testPad = null; });
    await page.keyboard.down('ArrowDown');
    let ended = true;
    try {
      await waitFor(page, () => window.brakkaTestHooks.sounds.some(
          (s) => s.kind === 'stop' && s.sound === 1), 'no crash', 8000);
    } catch (e) {
      ended = false;
    }
    await page.keyboard.up('ArrowDown');
    check('with the pad pulled out the keyboard flies the craft', ended,
          ended ? 'Down took the craft into the ground' : 'no crash within 8 s of Down');
    await context.close();
  });

  // Up held from the title on; another tab in front, then back with Up still down on the
  // keyboard: the game saw Up up to the last frame before the switch and never after it, since
  // the page let go of every key when it lost the focus.
  await run('a hidden tab runs no frame', async () => {
    const context = await browser.createBrowserContext();
    const page = await openGame(context, site);
    await page.keyboard.down('ArrowUp');
    await sleep(50);
    await page.keyboard.press('KeyS');
    const start = await roundStartFrame(page);
    await sleep(400);
    const other = await context.newPage();
    await other.bringToFront();
    await sleep(100);
    const hidden = await hooks(page);
    await sleep(700);
    const still = await hooks(page);
    const wasHidden = await page.evaluate(() => document.hidden);
    await page.bringToFront();
    await sleep(400);
    const back = await canvasNow(page);
    await page.keyboard.up('ArrowUp');
    const lastBefore = still.frames - 1;
    const offset = 1 - start;
    const reference = replay(`1 0x8\n1 0x108\n${lastBefore - start} 0x8\n200 0\n`,
                             [back.frame + offset]);
    const [m] = samplesMatch([back], reference, offset);
    check('a hidden tab runs no frame and lets go of held keys; back, the round goes on',
          wasHidden && still.frames === hidden.frames && back.frame + 1 > still.frames &&
              m.differing === 0,
          `hidden ${wasHidden}, frames ${hidden.frames} then ${still.frames} over 0.7 s, ` +
              `back at frame ${back.frame}: ${m.differing} differ from headless frame ${m.frame}`);
    await context.close();
  });

  await run('the game keys stay with the game', async () => {
    const page = await openGame(browser, site);
    const prevented = {};
    await page.evaluate(() => {
      window.prevented = {};
      document.addEventListener('keydown', (e) => { window.prevented[e.code] = e.defaultPrevented; });
    });
    for (const key of ['ArrowDown', 'Space', 'KeyZ', 'F11', 'KeyR']) {
      await page.keyboard.press(key);
    }
    Object.assign(prevented, await page.evaluate(() => window.prevented));
    const want = {ArrowDown: true, Space: true, KeyZ: true, F11: true, KeyR: false};
    check('the game keys and F11 do not reach the page; other keys do',
          JSON.stringify(prevented) === JSON.stringify(want), JSON.stringify(prevented));
    await page.close();
  });

  await run('Alt+Enter and F11 switch full screen', async () => {
    const page = await openGame(browser, site, {viewport: {width: 1000, height: 700}});
    const state = () => page.evaluate(() => ({
      element: document.fullscreenElement ? document.fullscreenElement.id : null,
      frames: window.brakkaTestHooks.frames,
    }));
    await page.keyboard.down('AltLeft');
    await page.keyboard.press('Enter');
    await page.keyboard.up('AltLeft');
    await sleep(500);
    const full = await state();
    await page.keyboard.press('F11');
    await sleep(500);
    const back = await state();
    await page.keyboard.press('F11');
    await sleep(500);
    const again = await state();
    check('Alt+Enter and F11 take the page to full screen and back; the game goes on',
          full.element === 'stage' && back.element === null && again.element === 'stage' &&
              again.frames > back.frames && back.frames > full.frames,
          `full screen: ${full.element}, ${back.element}, ${again.element}; frames ` +
              `${full.frames}, ${back.frames}, ${again.frames}`);
    await page.close();
  });

  await run('the key labelled M switches the sound on any layout', async () => {
    const page = await openGame(browser, site);
    const cdp = await page.target().createCDPSession();
    // A press and release of the key at `code` labelled `key`, as that layout's keyboard sends
    // it; then whether the game's sound is muted.
    const press = async (code, key, virtualKey) => {
      for (const type of ['keyDown', 'keyUp']) {
        await cdp.send('Input.dispatchKeyEvent',
                       {type, code, key, windowsVirtualKeyCode: virtualKey,
                        text: type === 'keyDown' ? key : undefined});
      }
      return page.evaluate(() => !!window.brakkaTestHooks.muted);
    };
    const seen = {
      'US M': await press('KeyM', 'm', 77),
      'French M at the US semicolon': await press('Semicolon', 'm', 77),
      'French comma at the US M': await press('KeyM', ',', 188),
      'US semicolon': await press('Semicolon', ';', 186),
      'Shift+M': await press('KeyM', 'M', 77),
    };
    const want = {'US M': true, 'French M at the US semicolon': false,
                  'French comma at the US M': false, 'US semicolon': false, 'Shift+M': true};
    check('M mutes and unmutes wherever the layout puts it; the keys at its US place do not',
          JSON.stringify(seen) === JSON.stringify(want), JSON.stringify(seen));
    await page.close();
  });

  await run('Escape ends the game', async () => {
    const page = await openGame(browser, site);
    await hold(page, 'Escape', 50);
    await waitFor(page, () => window.brakkaTestHooks.ended, 'the game did not end');
    const at = (await hooks(page)).frames;
    await sleep(300);
    const after = (await hooks(page)).frames;
    const text = await page.evaluate(() => {
      const ended = document.getElementById('ended');
      return ended.hidden ? '' : ended.textContent;
    });
    check('Escape ends the game: no more frames, the page says how to play again',
          after === at && /reload/i.test(text), `frames ${at} then ${after}, page: "${text}"`);
    await page.close();
  });

  for (const [folder, what, picture] of [['missing', 'a missing data file', 'load_error.png'],
                                          ['damaged', 'a cut sound', 'load_error_sound.png']]) {
    await run(`${what} shows the dialog`, async () => {
      const page = await browser.newPage();
      await page.setViewport({width: 640, height: 400});
      await page.evaluateOnNewDocument(() => { window.brakkaTestHooks = {}; });
      await page.goto(`${site}${folder}/`);
      await waitFor(page, () => document.querySelector('dialog#message[open]'), 'no dialog');
      // Time is what this checks: 300 ms after the dialog opened, still no frame drawn.
      await sleep(300);
      const shown = await page.evaluate(() => {
        const dialog = document.querySelector('dialog#message');
        const canvas = document.getElementById('canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return {caption: dialog.querySelector('h1').textContent,
                text: dialog.querySelector('p').textContent,
                buttons: Array.from(dialog.querySelectorAll('button')).map((b) => b.textContent),
                modal: dialog.matches(':modal'),
                drawn: pixels.some((v) => v !== 0),
                frames: window.brakkaTestHooks.frames || 0};
      });
      await savePicture(page, picture);
      await page.click('dialog#message button');
      const closed = await waitFor(page, () => !document.querySelector('dialog#message'),
                                   'the dialog did not close').then(() => true, () => false);
      check(`${what}: modal "MESSAGE" dialog, "LOAD FILE ERROR", OK; nothing drawn`,
            shown.caption === 'MESSAGE' && shown.text === 'LOAD FILE ERROR' &&
                JSON.stringify(shown.buttons) === '["OK"]' && shown.modal && !shown.drawn &&
                shown.frames === 0 && closed,
            JSON.stringify({...shown, closedByOK: closed}));
      await page.close();
    });
  }

  // The title at the largest whole-number scale that fits, centred on black, sharp: the
  // screenshot is the headless title enlarged by pixel replication.
  for (const [width, height, scale, left, top] of [[1280, 800, 2, 0, 0], [1000, 700, 1, 180, 150],
                                                    [2000, 1300, 3, 40, 50]]) {
    const name = `at ${width}x${height} the title is shown at ${scale}x, sharp, centred`;
    await run(name, async () => {
      const page = await openGame(browser, site, {viewport: {width, height}});
      await sleep(200);
      const shot = decodePng(await page.screenshot({type: 'png'}));
      const differing = differingPixels(shot, placeScaled(title, scale, left, top, width, height));
      check(name, differing === 0, `${differing} pixels differ`);
      await page.close();
    });
  }

  await run('the single-file page plays from disk', async () => {
    const page = await openGame(browser, `file://${path.resolve(args.single)}`);
    await sleep(100);
    const {picture} = await canvasNow(page);
    const differing = differingPixels(picture, title);
    check('the single-file page from file:// shows the headless title frame', differing === 0,
          `${differing} pixels differ`);
    await page.close();
  });

  // The game's pace on displays of several rates, each refresh stepped by a virtual clock: 60
  // frames a second from 60 Hz up, every gap the same where the rate is a whole multiple of
  // 60 Hz and within one refresh elsewhere, one frame a refresh below, never two on one.
  for (const [hz, coarse] of [[50, false], [60, false], [75, false], [90, false], [120, false],
                              [144, false], [144, true], [165, false], [240, false]]) {
    const name = `on a ${hz} Hz display${coarse ? ', clocks in whole ms,' : ''} the game keeps ` +
                 'its pace';
    await run(name, async () => {
      const f = await paceOnDisplay(() => browser.newPage(), site, hz, {coarse});
      const whole = hz % 60 === 0 ? hz / 60 : 0;
      const paced = hz < 60 ? f.shortest === 1 && f.longest === 1 && f.perSecond === hz
                            : Math.abs(f.perSecond - 60) <= 0.6 &&
                                  (whole ? f.shortest === whole && f.longest === whole
                                         : f.longest - f.shortest <= 1);
      check(name, paced && f.most === 1,
            `${f.perSecond.toFixed(2)} frames a second, gaps of ${f.shortest}-${f.longest} ` +
                `refreshes, at most ${f.most} frame a refresh`);
    });
  }

  return finish('page', args.junit);
}

runProgram(main);
