// The page and replays in one browser engine: a link plays its round, frame for frame and sound
// for sound as the headless game watches it, and goes back to the title; a bad link says why on
// the page and leaves the title; Share gives the link that plays the kept round and Watch
// watches it.
//
// node replay_page_test.js --engine chromium|firefox|webkit --site DIR --replay BRAKKA_REPLAY_JS
//                          --data DIR --replays DIR [--only TEXT] [--junit FILE]
// Prints a line per check and last "replay-ENGINE tests: N passed, M failed[, K not run]"; exits
// 1 on a failure.
'use strict';
const fs = require('fs');
const path = require('path');
const {onExit, runProgram, scratchFolder} = require('./browser.js');
const {readArgs, runChecks} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, headlessGame} = require('./game_page.js');
const {openEngine} = require('./engines.js');
const {differingPixels} = require('./png.js');

const args = readArgs('replay_page_test.js', ['site', 'replay', 'data', 'replays']);
const work = scratchFolder(`replay-page-${args.engine}`);
const replay = headlessGame({replayProgram: args.replay, data: args.data, work});

const round = fs.readFileSync(path.join(args.replays, 'kill_then_crash.rep'));
const fragment = 'replay=' + round.toString('base64').replace(/\+/g, '-').replace(/\//g, '_')
    .replace(/=+$/, '');
// The round ends in its frame 481; the end stands still for 120 frames, then the title.
const endFrames = [490, 590];

// Runs in the page before its own scripts: the test hooks, and with a kept record that record
// in the page's storage and a clipboard that notes what it is given.
function before(kept) {
  window.brakkaTestHooks = {};
  if (kept) {
    window.localStorage.setItem('brakka-vornathrix:vorn.rep', kept);
    window.sharedLinks = [];
    Object.defineProperty(navigator, 'clipboard', {configurable: true, value: {
      writeText: (text) => {
        window.sharedLinks.push(text);
        return Promise.resolve();
      },
    }});
  }
}

async function openPage(engine, url, kept = null) {
  const page = await engine.newPage();
  await page.goto(url, {before, arg: kept});
  await page.waitFor(() => window.brakkaTestHooks.frames >= 1, 'the game did not start');
  return page;
}

const status = (page) => page.evaluate(() => document.getElementById('replay-status').textContent);

// A button of the page pressed as a player's mouse does: moved over the page first, which shows
// the buttons, then clicked once the page has shown it (a busy machine's page takes its time).
async function clickButton(page, id) {
  const shown = (button) =>
      getComputedStyle(document.getElementById(button)).visibility === 'visible';
  if (page.raw) {
    await page.raw.mouse.move(320, 200);
    await page.raw.mouse.move(330, 210);
    await page.waitFor(shown, `#${id} not shown after the pointer moved`, 20000, id);
    await page.raw.click(`#${id}`);
    return;
  }
  const pointer = (actions) => page.send('POST', 'actions', {actions: [{
    type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions}]});
  await pointer([{type: 'pointerMove', x: 320, y: 200}, {type: 'pointerMove', x: 330, y: 210}]);
  await page.waitFor(shown, `#${id} not shown after the pointer moved`, 20000, id);
  // Clicked where the page shows it, in the page's own coordinates.
  const {x, y} = await page.evaluate((button) => {
    const box = document.getElementById(button).getBoundingClientRect();
    return {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)};
  }, id);
  await pointer([{type: 'pointerMove', x, y}, {type: 'pointerDown', button: 0},
                 {type: 'pointerUp', button: 0}]);
  await page.send('DELETE', 'actions');
}

// The game's own notice of a refusal goes under the title's Start line; above it the picture is
// the title's.
const noticeTop = 340;
function rowsDiffering(a, b, from, to) {
  let differing = 0;
  for (let i = from * 640 * 4; i < to * 640 * 4; i += 4) {
    if (a.rgba.readUInt32BE(i) !== b.rgba.readUInt32BE(i)) ++differing;
  }
  return differing;
}

const heard = (list) => list.filter((s) => s.frame < 600)
    .map((s) => `${s.frame} ${s.kind} ${s.sound}`).join(', ');

const checks = [
  {name: 'a link plays its round: the end of the round as the headless watch shows it, its ' +
         'sounds in the same frames, then the title with nothing said',
   async body({check, engine, site, headless}) {
     const page = await openPage(engine, site + '#' + fragment);
     await page.waitFor(() => /watching a replay/.test(
         document.getElementById('replay-status').textContent), 'no watch said on the page');
     await page.waitFor((range) => window.brakkaTestHooks.frames > range[0] + 1, 'the end',
                        60000, endFrames);
     const shown = await canvasNow(page);
     const differing = shown.frame <= endFrames[1] ?
         differingPixels(shown.picture, headless.pictures[540]) : -1;
     await page.waitFor(() => window.brakkaTestHooks.frames > 620 &&
         document.getElementById('replay-status').textContent === '', 'the title after the watch');
     const sounds = await page.evaluate(() => window.brakkaTestHooks.sounds || []);
     const errors = await page.errors();
     check(this.name,
           differing === 0 && heard(sounds) === heard(headless.sounds) && errors.length === 0,
           `frame ${shown.frame}: ${differing} pixels differ; page sounds ${heard(sounds)}; ` +
               `headless ${heard(headless.sounds)}; errors ${errors.join('; ')}`);
     await page.close();
   }},

  {name: 'a bad link is refused with its reason on the page, and the title with the game\'s ' +
         'notice under it',
   async body({check, engine, site, title}) {
     const bad = [['cut short', fragment.slice(0, 40), /damaged|cut/],
                  ['not base64url', 'replay=QlZS*UA', /characters/], ['empty', 'replay=', /./],
                  ['oversized', 'replay=' + 'QlZS'.repeat(50000), /./]];
     for (const [what, text, reason] of bad) {
       const page = await openPage(engine, site + '#' + text);
       await page.waitFor(() => /replay refused/.test(
           document.getElementById('replay-status').textContent), `no refusal of ${what} link`);
       await page.waitFor(() => window.brakkaTestHooks.frames > 30, 'frames after the refusal');
       const said = await status(page);
       const {frame, picture} = await canvasNow(page);
       const above = rowsDiffering(picture, title, 0, noticeTop);
       const notice = rowsDiffering(picture, title, noticeTop, 400);
       const errors = await page.errors();
       check(`${what} link is refused with its reason, the title shows with the notice`,
             reason.test(said.replace(/^.*replay refused/, '')) && above === 0 && notice > 0 &&
                 errors.length === 0,
             `"${said}"; frame ${frame}: ${above} pixels differ from the title above the ` +
                 `notice, ${notice} in it; errors ${errors.join('; ')}`);
       await page.close();
     }
   }},

  {name: 'Share copies the link that plays the kept round; Watch watches it',
   async body({check, engine, site}) {
     const page = await openPage(engine, site, round.toString('hex'));
     await clickButton(page, 'share');
     await page.waitFor(() => window.sharedLinks.length > 0, 'no link shared');
     const link = await page.evaluate(() => window.sharedLinks[0]);
     const said = await status(page);
     await clickButton(page, 'watch');
     await page.waitFor(() => /watching a replay/.test(
         document.getElementById('replay-status').textContent), 'no watch after Watch');
     const errors = await page.errors();
     check(this.name, link === site + '#' + fragment && /copied/.test(said) &&
                          errors.length === 0,
           `link ${link.slice(0, 80)}...; said "${said}"; errors ${errors.join('; ')}`);
     await page.close();
   }},
];

async function open() {
  const server = await serve({sites: {'/': args.site}, preface: args.engine === 'webkit'});
  onExit(() => server.close());
  const engine = await openEngine(args.engine);
  return {engine, site: `http://127.0.0.1:${server.address().port}/`,
          headless: replay(round, [540]), title: replay('5 0\n', [4]).pictures[4]};
}

async function main() {
  return runChecks({suite: `replay-${args.engine}`, engine: args.engine, checks, only: args.only,
                    junit: args.junit, open});
}

runProgram(main);
