// The page and replays: a link plays its round, frame for frame and sound for sound as the
// headless game watches it, and goes back to the title; a bad link says why on the page and
// leaves the title; Share gives the link that plays the kept round and Watch watches it.
//   node replay_page_test.js --site DIR --replay BRAKKA_REPLAY_JS --data DIR --replays DIR
//                            --chromium PATH [--only TEXT] [--junit FILE]
'use strict';
const fs = require('fs');
const path = require('path');
const {launch, runProgram, scratchFolder, timeScale, waitFor} = require('./browser.js');
const {checkList, readArgs} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, headlessGame} = require('./game_page.js');
const {differingPixels} = require('./png.js');

const args = readArgs('replay_page_test.js', ['site', 'replay', 'data', 'replays', 'chromium']);
const work = scratchFolder('replay-page');
const replay = headlessGame({replayProgram: args.replay, data: args.data, work});
const {check, run, finish} = checkList(args.only);

const round = fs.readFileSync(path.join(args.replays, 'kill_then_crash.rep'));
const fragment = 'replay=' + round.toString('base64').replace(/\+/g, '-').replace(/\//g, '_')
    .replace(/=+$/, '');
// The round ends in its frame 481; the end stands still for 120 frames, then the title.
const endFrames = [490, 590];

async function openPage(browser, url, before = null) {
  const page = await browser.newPage();
  page.setDefaultNavigationTimeout(30000 * timeScale);
  await page.setViewport({width: 640, height: 400});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(() => { window.brakkaTestHooks = {}; });
  if (before) await page.evaluateOnNewDocument(before.fn, before.arg);
  await page.goto(url);
  await waitFor(page, () => window.brakkaTestHooks.frames >= 1, 'the game did not start');
  return {page, errors};
}

const status = (page) => page.evaluate(() => document.getElementById('replay-status').textContent);

async function main() {
  const server = await serve({sites: {'/': args.site}});
  const site = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch(args.chromium);
  const headless = replay(round, [540]);

  await run('a link plays its round as the headless game watches it, then the title', async () => {
    const {page, errors} = await openPage(browser, site + '#' + fragment);
    await waitFor(page, () => /watching a replay/.test(
        document.getElementById('replay-status').textContent), 'no watch said on the page');
    await waitFor(page, (range) => window.brakkaTestHooks.frames > range[0] + 1, 'the end', 60000,
                  endFrames);
    const shown = await canvasNow(page);
    const differing = shown.frame <= endFrames[1] ?
        differingPixels(shown.picture, headless.pictures[540]) : -1;
    await waitFor(page, () => window.brakkaTestHooks.frames > 620 &&
        document.getElementById('replay-status').textContent === '', 'the title after the watch');
    const sounds = await page.evaluate(() => window.brakkaTestHooks.sounds || []);
    const heard = (list) => list.filter((s) => s.frame < 600)
        .map((s) => `${s.frame} ${s.kind} ${s.sound}`).join(', ');
    check('a link plays its round: the end of the round as the headless watch shows it, its ' +
          'sounds in the same frames, then the title with nothing said',
          differing === 0 && heard(sounds) === heard(headless.sounds) && errors.length === 0,
          `frame ${shown.frame}: ${differing} pixels differ; page sounds ${heard(sounds)}; ` +
          `headless ${heard(headless.sounds)}; errors ${errors.join('; ')}`);
    await page.close();
  });

  await run('a bad link is refused on the page and the title stays', async () => {
    const bad = [["cut short", fragment.slice(0, 40)], ["not base64url", "replay=QlZS*UA"],
                 ['empty', 'replay=']];
    for (const [what, text] of bad) {
      const {page, errors} = await openPage(browser, site + '#' + text);
      await waitFor(page, () => /replay refused/.test(
          document.getElementById('replay-status').textContent), `no refusal of ${what} link`);
      await waitFor(page, () => window.brakkaTestHooks.frames > 30, 'frames after the refusal');
      const said = await status(page);
      check(`${what} link is refused on the page, the game runs on`, errors.length === 0,
            `${said}; errors ${errors.join('; ')}`);
      await page.close();
    }
  });

  await run('Share gives the link to the kept round and Watch watches it', async () => {
    const hex = round.toString('hex');
    const {page, errors} = await openPage(browser, site, {
      fn: (kept) => {
        window.localStorage.setItem('brakka-vornathrix:vorn.rep', kept);
        window.sharedLinks = [];
        Object.defineProperty(navigator, 'clipboard', {value: {
          writeText: (text) => { window.sharedLinks.push(text); return Promise.resolve(); },
        }});
      },
      arg: hex,
    });
    await page.mouse.move(320, 200);
    await page.mouse.move(330, 210);
    await page.click('#share');
    await waitFor(page, () => window.sharedLinks.length > 0, 'no link shared');
    const link = await page.evaluate(() => window.sharedLinks[0]);
    await page.click('#watch');
    await waitFor(page, () => /watching a replay/.test(
        document.getElementById('replay-status').textContent), 'no watch after Watch');
    check('Share copies the link that plays the kept round; Watch watches it',
          link === site + '#' + fragment && errors.length === 0,
          `link ${link.slice(0, 80)}...; errors ${errors.join('; ')}`);
    await page.close();
  });

  server.close();
  return finish('replay page', args.junit);
}

runProgram(main);
