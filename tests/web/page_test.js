// The game's page in one browser engine, held against the headless game: the canvas equals the
// headless back screen frame for frame, held keys and a pad play a round, the sound starts and
// stops are the headless kit's, the high score survives a reload and a browser restart, a hidden
// tab stands still, a missing data file and a cut sound show the dialog, the page scales the
// picture, and the game keeps its pace on displays of many rates.
//
// node page_test.js --engine chromium|firefox|webkit --site DIR --missing-site DIR
//                   --damaged-site DIR --single FILE --replay BRAKKA_REPLAY_JS --data DIR
//                   [--keep DIR] [--only TEXT] [--junit FILE]
// Prints a line per check and last "page-ENGINE tests: N passed, M failed[, K not run]"; exits 1
// on a failure. --junit writes the checks as a JUnit file for the test command. --keep writes
// screenshots of the title, a round and the dialog there; --only TEXT runs only the checks
// whose name holds TEXT.
'use strict';
const fs = require('fs');
const path = require('path');
const {runProgram, scratchFolder, sleep} = require('./browser.js');
const {decodePng, differingPixels, placeScaled} = require('./png.js');
const {readArgs, runChecks} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, headlessGame, openGame, hooks, holdUntil, roundStartFrame, framesPass,
       waitForInput, whilePlaying} = require('./game_page.js');
const {openEngine} = require('./engines.js');
const {paceOnDisplay, paceOnRealDisplay} = require('./display_clock.js');

const args = readArgs('page_test.js',
                      ['site', 'missing-site', 'damaged-site', 'single', 'replay', 'data']);
const keep = args.keep || '';
const work = scratchFolder(`page-${args.engine}`);
// Up and bomb held from before S: whenever S comes, the round is this one, frame for frame. It
// scores 10 in frame 544 and ends in frame 708.
const heldRound = '3 0x18\n9 0x118\n1200 0x18\n';
const heldRoundStart = 3;
// S alone: a round that flies straight on.
const plainRound = '1 0\n1 0x100\n400 0\n';
const plainRoundStart = 1;

const replay = headlessGame({replayProgram: args.replay, data: args.data, work});

const keptKey = 'brakka-vornathrix:vorn.dat';
const kept = Buffer.from('0a0000000a000000', 'hex');

function savePicture(page, name) {
  return keep ? page.screenshot().then((png) => fs.writeFileSync(path.join(keep, name), png))
              : null;
}

// Each sample of the page's canvas against the headless frame of the same place in the script.
function samplesMatch(samples, reference, offset) {
  return samples.map((s) => ({
    frame: s.frame + offset,
    differing: differingPixels(s.picture, reference.pictures[s.frame + offset]),
  }));
}

// A round begun with a press shorter than a frame, against the headless round from the same
// high-score file: the panel's HI shows what the page kept.
async function highScoreKept(page, file) {
  await page.press('KeyS');
  const start = await roundStartFrame(page);
  await framesPass(page, 18, start);
  const sample = await canvasNow(page);
  const offset = plainRoundStart - start;
  const reference = replay(plainRound, [sample.frame + offset], file);
  return {differing: samplesMatch([sample], reference, offset)[0].differing,
          high: reference.trace[sample.frame + offset].high};
}

// The title, drawn once: what every picture check holds the page against.
let titleFrame = null;
const title = () => titleFrame || (titleFrame = replay('5 0\n', [4]).pictures[4]);

// A pad the test holds through window.testPad (null while unplugged): A, the left shoulder
// (button 5, which is S) and the stick's y.
function setPad(page, shoulder, stickY, a) {
  return page.evaluate((s, y, pressA) => {
    const buttons = [];
    for (let i = 0; i < 17; ++i) {
      const pressed = (i === 0 && pressA) || (i === 4 && s);
      buttons.push({pressed, touched: pressed, value: pressed ? 1 : 0});
    }
    window.testPad = {id: 'test pad', index: 0, connected: true, mapping: 'standard',
                      timestamp: performance.now(), axes: [0, y, 0, 0], buttons};
  }, shoulder, stickY, a);
}

const noTabs = 'its headless mode has no tab that another can hide';
// Observed here: headless Firefox opens no sound device, and its sound stays suspended.
const noSound = 'its Web Audio stays suspended with no sound device here';
// A busy machine's headless display is no steady 60 Hz: in these engines the virtual display
// alone judges the pace; Firefox's own is checked for its clocks, which it may make coarse.
const ownDisplay = 'its pace is judged on the virtual display';
const rateTable = 'the list of made-up displays runs in Chromium; here the rows of their clocks';
const soundless = (engine) => (engine.name === 'firefox' ? noSound : null);
const checks = [
  {name: 'the title: caption, icon, hidden pointer, canvas = headless title frame',
   async body({check, open, site}) {
     const page = await open(site);
     // The game's own icon is put on the page once the first picture shows.
     await page.waitFor(() => /^blob:/.test(document.querySelector('link[rel="icon"]').href),
                        'the game\'s icon was not put on the page');
     const {picture} = await canvasNow(page);
     const seen = await page.evaluate(async () => {
       const icon = document.querySelector('link[rel="icon"]');
       const bytes = new Uint8Array(await (await fetch(icon.href)).arrayBuffer());
       return {title: document.title, icon: Array.from(bytes),
               cursor: getComputedStyle(document.getElementById('canvas')).cursor};
     });
     await savePicture(page, 'title.png');
     const iconSame = Buffer.from(seen.icon).equals(
         fs.readFileSync(path.join(args.data, 'brakka.png')));
     const differing = differingPixels(picture, title());
     const errors = await page.errors();
     check(this.name, seen.title === 'Brakka Vornathrix' && iconSame && seen.cursor === 'none' &&
                          differing === 0 && errors.length === 0,
           `title "${seen.title}", icon ${iconSame ? 'is' : 'is not'} the game's, pointer ` +
               `${seen.cursor}, ${differing} pixels differ, errors ${JSON.stringify(errors)}`);
     await page.close();
   }},

  {name: 'held keys play a round, its sound is the headless record and wakes at a key',
   async body({check, notRun, open, site, engine}) {
     const page = await open(site);
     await page.keyDown('ArrowUp');
     await page.keyDown('KeyZ');
     await waitForInput(page, 0x18, 'Up and Z held');
     await holdUntil(page, 'KeyS', () => (window.brakkaTestHooks.sounds || []).some(
         (s) => s.kind === 'start' && s.sound === 1), 'S began no round');
     const start = await roundStartFrame(page);
     const offset = heldRoundStart - start;
     const samples = [];
     await framesPass(page, 48, start);
     samples.push(await canvasNow(page));
     await savePicture(page, 'round.png');
     await framesPass(page, 200, start);
     samples.push(await canvasNow(page));
     // The round held from the title ends 705 frames after its start.
     await whilePlaying(page, () => window.brakkaTestHooks.sounds.some(
         (s) => s.kind === 'stop' && s.sound === 1), 'the round did not end', 900);
     const stop = await page.evaluate(() => window.brakkaTestHooks.sounds.find(
         (s) => s.kind === 'stop' && s.sound === 1).frame);
     await framesPass(page, 18, stop);
     const end = await canvasNow(page);
     await savePicture(page, 'game_over.png');
     // Long enough for the theme to have come round again since the first key woke the sound.
     if (!soundless(engine)) {
       await page.waitFor(() => {
         const levels = window.brakkaTestHooks.levels || [];
         return levels.length > 0 && levels[levels.length - 1].time > 13.6;
       }, 'the sound did not run 13.6 s', 30000);
     }
     await page.keyUp('ArrowUp');
     await page.keyUp('KeyZ');
     const seen = await hooks(page);
     const stored = await page.evaluate((key) => localStorage.getItem(key), keptKey);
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
     const got = seen.sounds.map((s) => (s.kind === 'start'
         ? {frame: s.frame, kind: s.kind, sound: s.sound, voice: s.voice, loop: s.loop}
         : {frame: s.frame, kind: s.kind, sound: s.sound}));
     const same = JSON.stringify(got) === JSON.stringify(want);
     check('every sound start and stop (sound, voice, loop, frame) = the headless record', same,
           `${got.length} calls; page ${JSON.stringify(got)}` +
               (same ? '' : `, headless ${JSON.stringify(want)}`));

     const kill = want.find((s) => s.kind === 'start' && s.sound === 2).frame;
     const level = (f, sound) => f.sounds[sound] || 0;
     const hitBefore = seen.levels.filter((l) => l.frame < kill).some((l) => level(l, 2) > 0);
     const hitAtKill = seen.levels.filter((l) => l.frame >= kill && l.frame < kill + 15)
                           .some((l) => level(l, 2) > 0.01);
     const themeAgain = seen.levels.filter((l) => l.time > 12.9 && l.time < 13.6)
                            .some((l) => level(l, 0) > 0.01);
     const before = seen.levels.length > 0 ? seen.levels[0].state : 'none';
     const running = seen.levels.some((l) => l.state === 'running');
     const tap = 'level tap: the first key wakes the sound, the theme loops, the hit sounds at ' +
                 'the kill';
     if (soundless(engine)) notRun(tap, soundless(engine));
     else check(tap, running && themeAgain && hitAtKill && !hitBefore,
           `first ${before}, running ${running}, theme heard past its 12.8 s ${themeAgain}, ` +
               `hit in frames ${kill}..${kill + 14} ${hitAtKill}, hit before ${hitBefore}`);

     const wantStored = reference.highScoreFile.toString('hex');
     check('the round end keeps vorn.dat in the page storage', stored === wantStored,
           `stored ${stored}, headless vorn.dat ${wantStored}`);
   }},

  {name: 'the high score survives a reload',
   async body({check, open, site}) {
     const page = await open(site);
     // The page storage as the held-keys round leaves it, so that the check also runs alone.
     await page.evaluate((key, hex) => localStorage.setItem(key, hex), keptKey,
                         kept.toString('hex'));
     await page.reload();
     await page.waitFor(() => window.brakkaTestHooks.frames >= 3, 'the game did not start');
     const r = await highScoreKept(page, kept);
     check('the high score survives a reload (a press shorter than a frame starts the round)',
           r.differing === 0 && r.high === 10, `HI ${r.high}, ${r.differing} pixels differ`);
     await page.close();
   }},

  {name: 'the high score survives a browser restart',
   notIn: {webkit: 'its driver starts each browser on a profile of its own'},
   async body({check, open, site, engine}) {
     const first = await open(site);
     await first.evaluate((key, hex) => localStorage.setItem(key, hex), keptKey,
                          kept.toString('hex'));
     await engine.restart();
     const page = await open(site);
     const r = await highScoreKept(page, kept);
     check(this.name, r.differing === 0 && r.high === 10,
           `HI ${r.high}, ${r.differing} pixels differ`);
     await page.close();
   }},

  // Stored bytes the player or a broken browser damaged: read as far as they are whole, as a
  // short vorn.dat is on the desktop.
  ...[['0a', '0a'], ['ffffffff0000', 'ffffffff0000'], ['not hex', '']].map(([stored, bytes]) => ({
    name: `stored high score "${stored}" reads as a vorn.dat of ${bytes || 'no'} bytes`,
    async body({check, open, site}) {
      const page = await open(site);
      await page.evaluate((key, value) => localStorage.setItem(key, value), keptKey, stored);
      await page.reload();
      await page.waitFor(() => window.brakkaTestHooks.frames >= 3, 'the game did not start');
      const r = await highScoreKept(page, Buffer.from(bytes, 'hex'));
      check(this.name, r.differing === 0, `HI ${r.high}, ${r.differing} pixels differ`);
      await page.close();
    },
  })),

  {name: 'a pad plays a round',
   async body({check, open, site}) {
     const page = await open(site, {pad: true});
     // Plugged in on the title: stick up, A held, then the left shoulder (button 5) for S.
     await setPad(page, false, -1, true);
     await waitForInput(page, 0x18, 'the pad\'s stick up and A');
     await setPad(page, true, -1, true);
     const start = await roundStartFrame(page);
     await setPad(page, false, -1, true);
     const offset = heldRoundStart - start;
     await framesPass(page, 42, start);
     const first = await canvasNow(page);
     await framesPass(page, 132, start);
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
     // From anywhere in its box the craft meets the ground within 264 frames of Down.
     let ended = true;
     await page.keyDown('ArrowDown');
     await whilePlaying(page, () => window.brakkaTestHooks.sounds.some(
         (s) => s.kind === 'stop' && s.sound === 1), 'no crash', 300)
         .catch(() => { ended = false; });
     await page.keyUp('ArrowDown');
     check('with the pad pulled out the keyboard flies the craft', ended,
           ended ? 'Down took the craft into the ground' : 'no crash within 300 frames of Down');
     await page.close();
   }},

  // Up held from the title on; another tab in front, then back with Up still down on the
  // keyboard: the game saw Up up to the last frame before the switch and never after it, since
  // the page let go of every key when it lost the focus.
  {name: 'a hidden tab runs no frame',
   notIn: {firefox: noTabs, webkit: noTabs},
   async body({check, engine, site}) {
     const context = await engine.browser.createBrowserContext();
     const page = await openGame(engine, site, {context});
     await page.keyDown('ArrowUp');
     await waitForInput(page, 0x8, 'Up held');
     await page.press('KeyS');
     const start = await roundStartFrame(page);
     await framesPass(page, 24, start);
     const other = await context.newPage();
     await other.bringToFront();
     await page.waitFor(() => document.hidden, 'the page was not hidden');
     const hidden = await hooks(page);
     // Time is what this checks: nothing runs for 0.7 s in a hidden tab.
     await sleep(700);
     const still = await hooks(page);
     await page.raw.bringToFront();
     await framesPass(page, 24, still.frames);
     const back = await canvasNow(page);
     await page.keyUp('ArrowUp');
     const lastBefore = still.frames - 1;
     const offset = 1 - start;
     const reference = replay(`1 0x8\n1 0x108\n${lastBefore - start} 0x8\n200 0\n`,
                              [back.frame + offset]);
     const [m] = samplesMatch([back], reference, offset);
     check('a hidden tab runs no frame and lets go of held keys; back, the round goes on',
           still.frames === hidden.frames && back.frame + 1 > still.frames && m.differing === 0,
           `frames ${hidden.frames} then ${still.frames} over 0.7 s hidden, back at frame ` +
               `${back.frame}: ${m.differing} differ from headless frame ${m.frame}`);
     await context.close();
   }},

  {name: 'the game keys stay with the game',
   async body({check, open, site}) {
     const page = await open(site);
     await page.evaluate(() => {
       window.prevented = {};
       document.addEventListener('keydown',
                                 (e) => { window.prevented[e.code] = e.defaultPrevented; });
     });
     const keys = ['ArrowDown', 'Space', 'KeyZ', 'F11', 'KeyR'];
     for (const key of keys) {
       await page.press(key);
       await page.waitFor((code) => code in window.prevented, `no keydown of ${key}`, 20000, key);
     }
     const seen = await page.evaluate(() => window.prevented);
     const prevented = Object.fromEntries(keys.map((k) => [k, seen[k]]));
     const want = {ArrowDown: true, Space: true, KeyZ: true, F11: true, KeyR: false};
     check('the game keys and F11 do not reach the page; other keys do',
           JSON.stringify(prevented) === JSON.stringify(want), JSON.stringify(seen));
     await page.close();
   }},

  {name: 'Alt+Enter and F11 switch full screen',
   async body({check, open, site}) {
     const page = await open(site, {width: 1000, height: 700});
     const state = () => page.evaluate(() => ({
       element: document.fullscreenElement ? document.fullscreenElement.id : null,
       frames: window.brakkaTestHooks.frames,
     }));
     const switched = (full, what) => page.waitFor(
         (f) => (document.fullscreenElement !== null) === f, what, 20000, full);
     const steps = [];
     await page.keyDown('AltLeft');
     await page.press('Enter');
     await page.keyUp('AltLeft');
     await switched(true, 'Alt+Enter gave no full screen');
     await framesPass(page, 3);
     steps.push(await state());
     await page.press('F11');
     await switched(false, 'F11 did not leave full screen');
     await framesPass(page, 3);
     steps.push(await state());
     await page.press('F11');
     await switched(true, 'F11 gave no full screen');
     await framesPass(page, 3);
     steps.push(await state());
     const [full, back, again] = steps;
     check('Alt+Enter and F11 take the page to full screen and back; the game goes on',
           full.element === 'stage' && back.element === null && again.element === 'stage' &&
               again.frames > back.frames && back.frames > full.frames,
           `full screen: ${full.element}, ${back.element}, ${again.element}; frames ` +
               `${full.frames}, ${back.frames}, ${again.frames}`);
     await page.close();
   }},

  {name: 'the key labelled M switches the sound on any layout',
   async body({check, open, site, engine}) {
     const page = await open(site);
     const press = async (code, key, keyCode) => {
       await page.keyAs(code, key, keyCode);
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
     check(`M mutes and unmutes wherever the layout puts it; the keys at its US place do not` +
               (engine.name === 'chromium' ? '' : ' (the layouts\' keys as page events)'),
           JSON.stringify(seen) === JSON.stringify(want), JSON.stringify(seen));
     await page.close();
   }},

  {name: 'a key wakes the sound; M silences it and brings it back',
   notIn: {firefox: noSound},
   async body({check, open, site}) {
     const page = await open(site);
     const heard = (loud) => page.waitFor((l) => {
       const levels = (window.brakkaTestHooks.levels || []).slice(-3);
       return levels.length === 3 && levels.every((e) => e.state === 'running' &&
                                                         (e.master > 0.001) === l);
     }, loud ? 'no sound' : 'no silence', 20000, loud);
     // Whether it waited for the key is the round check's: here the driver's own calls into
     // the page may count as the player's doing.
     const steps = [];
     await page.press('KeyX');
     await heard(true);
     steps.push('heard');
     await page.press('KeyM');
     await heard(false);
     steps.push('M silenced');
     await page.press('KeyM');
     await heard(true);
     steps.push('M brought back');
     check(this.name, steps.length === 3,
           steps.join(', '));
     await page.close();
   }},

  {name: 'Escape ends the game',
   async body({check, open, site}) {
     const page = await open(site);
     await holdUntil(page, 'Escape', () => window.brakkaTestHooks.ended, 'the game did not end');
     const at = (await hooks(page)).frames;
     // Time is what this checks: no frame in the 0.3 s after the end.
     await sleep(300);
     const after = (await hooks(page)).frames;
     const text = await page.evaluate(() => {
       const ended = document.getElementById('ended');
       return ended.hidden ? '' : ended.textContent;
     });
     check('Escape ends the game: no more frames, the page says how to play again',
           after === at && /reload/i.test(text), `frames ${at} then ${after}, page: "${text}"`);
     await page.close();
   }},

  // A data file of the package fails before the first frame; a sound, which the site brings
  // once the title shows, fails as it comes, and the game stops where it is.
  ...[['missing', 'a missing data file', 'load_error.png', true],
      ['damaged', 'a cut sound', 'load_error_sound.png', false]].map(([folder, what, picture,
                                                                      before]) => ({
    name: `${what} shows the dialog`,
    async body({check, engine, site}) {
      const page = await engine.newPage();
      await page.goto(`${site}${folder}/`,
                      {before: () => { window.brakkaTestHooks = {}; }});
      await page.waitFor(() => document.querySelector('dialog#message[open]'), 'no dialog');
      const framesAtDialog = await page.evaluate(() => window.brakkaTestHooks.frames || 0);
      // Time is what this checks: 300 ms after the dialog opened, still no (further) frame.
      await sleep(300);
      const shown = await page.evaluate(() => {
        const dialog = document.querySelector('dialog#message');
        const canvas = document.getElementById('canvas');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
                           .data;
        return {caption: dialog.querySelector('h1').textContent,
                text: dialog.querySelector('p').textContent,
                buttons: Array.from(dialog.querySelectorAll('button')).map((b) => b.textContent),
                modal: dialog.matches(':modal'),
                // An opaque canvas reads back black with alpha 255 in some engines.
                drawn: pixels.some((v, i) => i % 4 !== 3 && v !== 0),
                frames: window.brakkaTestHooks.frames || 0};
      });
      await savePicture(page, picture);
      await page.evaluate(() => document.querySelector('dialog#message button').click());
      const closed = await page.waitFor(() => !document.querySelector('dialog#message'),
                                        'the dialog did not close').then(() => true, () => false);
      const stopped = before ? !shown.drawn && shown.frames === 0
                             : shown.frames === framesAtDialog;
      check(`${what}: modal "MESSAGE" dialog, "LOAD FILE ERROR", OK; ` +
                (before ? 'nothing drawn' : 'no frame after it'),
            shown.caption === 'MESSAGE' && shown.text === 'LOAD FILE ERROR' &&
                JSON.stringify(shown.buttons) === '["OK"]' && shown.modal && stopped && closed,
            JSON.stringify({...shown, framesAtDialog, closedByOK: closed}));
      await page.close();
    },
  })),

  // The title at the largest whole-number scale that fits, centred on black, sharp: the
  // screenshot is the headless title enlarged by pixel replication.
  ...[[1280, 800, 2, 0, 0], [1000, 700, 1, 180, 150], [2000, 1300, 3, 40, 50]].map(
      ([width, height, scale, left, top]) => ({
        name: `at ${width}x${height} the title is shown at ${scale}x, sharp, centred`,
        async body({check, open, site}) {
          const page = await open(site, {width, height});
          await page.waitFor((w) => document.getElementById('canvas').getBoundingClientRect()
                                        .width === w, 'the picture was not scaled', 20000,
                             640 * scale);
          await framesPass(page, 2);
          const shot = decodePng(await page.screenshot());
          const differing = shot.width === width && shot.height === height
              ? differingPixels(shot, placeScaled(title(), scale, left, top, width, height))
              : -1;
          check(this.name, differing === 0,
                differing < 0 ? `a screenshot of ${shot.width}x${shot.height}`
                              : `${differing} pixels differ`);
          await page.close();
        },
      })),

  {name: 'the single-file page plays from disk',
   async body({check, open}) {
     const page = await open(`file://${path.resolve(args.single)}`);
     const {picture} = await canvasNow(page);
     const differing = differingPixels(picture, title());
     check('the single-file page from file:// shows the headless title frame', differing === 0,
           `${differing} pixels differ`);
     await page.close();
   }},

  // Replay links (a link plays its replay, a damaged one is refused) come here with the links.

  // The game's pace on made-up displays of the pacer's table, each refresh stepped by a virtual
  // clock: steady rates, clocks in whole ms as some browsers give them or in 16.667 ms steps as
  // Firefox's do when it resists fingerprinting, a rate that jumps and refreshes read up to
  // 2 ms off. The whole list in Chromium; the others, whose part is only how they hand the page
  // its refreshes and clocks, take the rows that show it, which keeps the stage within its time.
  ...[['50hz', true], ['60hz'], ['75hz', true], ['90hz', true], ['120hz', true], ['144hz'],
      ['144hz-1ms-clock'], ['165hz', true], ['240hz', true], ['60hz-16.7ms-clock-on-its-steps'],
      ['144hz-16.7ms-clock-on-its-steps'], ['60hz-then-144hz', true], ['144hz-jitter-2ms']]
      .map(([row, all]) => ({
        name: `on the made-up display ${row} the game keeps its pace`,
        notIn: all ? {firefox: rateTable, webkit: rateTable} : {},
        async body({check, engine, site}) {
          const verdict = await paceOnDisplay(() => engine.newPage(), site, row);
          check(this.name, verdict.ok, verdict.detail);
        },
      })),

  // The engine's own display and clocks, as a player's browser gives them. A busy machine
  // gives fewer refreshes than its display's 60 Hz: the game is held to a frame on every
  // refresh it was given, up to 60 a second.
  {name: 'on the browser\'s own display the game runs a frame a refresh, 60 a second at 60 Hz',
   notIn: {chromium: ownDisplay, webkit: ownDisplay},
   async body({check, engine, site}) {
     const verdict = await paceOnRealDisplay(() => engine.newPage(), site);
     check(this.name, verdict.ok, verdict.detail);
   }},
  {name: 'with fingerprinting resistance (clocks in 16.667 ms steps) the game still runs a frame ' +
         'a refresh, 60 a second at 60 Hz',
   notIn: {chromium: 'a setting of Firefox', webkit: 'a setting of Firefox'},
   async body({check, site}) {
     const resisting = await openEngine('firefox',
                                        {prefs: {'privacy.resistFingerprinting': true}});
     try {
       const verdict = await paceOnRealDisplay(() => resisting.newPage(), site);
       check(this.name, verdict.ok, verdict.detail);
     } finally {
       await resisting.close();
     }
   }},
];

async function main() {
  if (keep) fs.mkdirSync(keep, {recursive: true});
  return runChecks({
    suite: `page-${args.engine}`, engine: args.engine, checks, only: args.only,
    junit: args.junit,
    async open() {
      // The site at /, the site whose package lacks a data file at /missing/, the site whose
      // theme is cut short at /damaged/; loopback only.
      const server = await serve({sites: {'/': args.site, '/missing/': args['missing-site'],
                                          '/damaged/': args['damaged-site']},
                                  preface: args.engine === 'webkit'});
      require('./browser.js').onExit(() => server.close());
      const site = `http://127.0.0.1:${server.address().port}/`;
      const engine = await openEngine(args.engine,
                                      {userDataDir: path.join(work, 'profile')});
      return {engine, site, open: (url, options) => openGame(engine, url, options)};
    },
  });
}

runProgram(main);
