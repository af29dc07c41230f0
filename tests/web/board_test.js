// The world board on the page in one browser engine, against a board server started here on
// loopback with the golden records on it: the board lists them best first; an entry's Watch
// plays its round as the headless game does; the kept record is sent and shows at its rank,
// marked as the player's; a refused record shows the server's own message; a name with markup
// is refused and nothing of it becomes markup; with the server stopped a record waits and goes,
// once, at the next load after it is back; on a phone either way up the board fits beside or
// below the picture and works by touch; the installed page offline still plays and says the
// board cannot be reached; a site with no board shows no Board control.
//
// node board_test.js --engine chromium|firefox|webkit --site DIR --board BRAKKA_BOARD
//                    --replay BRAKKA_REPLAY_JS --data DIR --replays DIR [--shots DIR]
//                    [--only TEXT] [--junit FILE]
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const {onExit, runProgram, scratchFolder, timeScale} = require('./browser.js');
const {readArgs, runChecks} = require('./checks.js');
const {serve} = require('./serve.js');
const {canvasNow, headlessGame} = require('./game_page.js');
const {openEngine} = require('./engines.js');
const {differingPixels} = require('./png.js');

const args = readArgs('board_test.js', ['site', 'board', 'replay', 'data', 'replays']);
const work = scratchFolder(`board-page-${args.engine}`);
const replay = headlessGame({replayProgram: args.replay, data: args.data, work});
const golden = fs.readdirSync(args.replays).filter((f) => f.endsWith('.rep')).sort()
    .map((f) => ({file: f, bytes: fs.readFileSync(path.join(args.replays, f))}));
// The round the Watch check plays: its end stands still from frame 482 to 600 of the watch.
const watched = golden.find((g) => g.file === 'kill_then_crash.rep');
const endFrames = [490, 590];
const noTouch = {firefox: 'its driver emulates no touch screen',
                 webkit: 'its driver emulates no touch screen'};

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const port = s.address().port;
      s.close(() => resolve(port));
    });
  });
}

// One HTTP exchange with the board from here: {status, body (parsed JSON or null)}.
function ask(url, {method = 'GET', body = null} = {}) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, {method, headers: body ? {'Content-Type':
                                                                'application/octet-stream'} : {}},
                                 (answer) => {
      const parts = [];
      answer.on('data', (p) => parts.push(p));
      answer.on('end', () => {
        let parsed = null;
        try {
          parsed = JSON.parse(Buffer.concat(parts).toString('utf8'));
        } catch (e) {
          parsed = null;
        }
        resolve({status: answer.statusCode, body: parsed});
      });
    });
    request.on('error', reject);
    if (body) request.write(body);
    request.end();
  });
}

// Waits until the board at url answers its health check, polling, within the scaled bound.
async function boardUp(url, child) {
  const until = Date.now() + 20000 * timeScale;
  for (;;) {
    try {
      if ((await ask(url + 'health')).status === 200) return;
    } catch (e) {
      // not listening yet
    }
    if (Date.now() > until || child.exitCode !== null) {
      throw new Error(`the board at ${url} did not start`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The board server, on a port of its own, its database in the scratch folder; start() again
// after stop() is the same board.
function boardServer(port, origin, db) {
  let child = null;
  const board = {
    port,
    async start() {
      board.url = `http://127.0.0.1:${board.port}/`;
      child = childProcess.spawn(args.board, ['serve', '--listen', `127.0.0.1:${board.port}`,
                                              '--db', `sqlite:${db}`, '--origin', origin,
                                              '--per-minute', '0'],
                                 {stdio: ['ignore', 'inherit', 'inherit']});
      await boardUp(board.url, child);
    },
    async stop() {
      if (!child || child.exitCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    },
    entries: async () => (await ask(board.url + 'api/board?limit=100&offset=0')).body.entries,
    post: (bytes, name) => ask(board.url + 'api/records?name=' + encodeURIComponent(name),
                               {method: 'POST', body: bytes}),
  };
  onExit(() => child && child.kill('SIGKILL'));
  return board;
}

// Runs in the page before its own scripts: the test hooks, and the page's storage emptied and
// set to storage ({key: value}) once for each page opened: a reload keeps what the page itself
// made of it.
function before({opened, storage}) {
  window.brakkaTestHooks = {};
  if (window.sessionStorage.getItem('board-test-opened') !== opened) {
    window.sessionStorage.setItem('board-test-opened', opened);
    window.localStorage.clear();
    for (const key of Object.keys(storage || {})) window.localStorage.setItem(key, storage[key]);
  }
}

let pagesOpened = 0;

async function openPage(engine, url, storage = null, size = {}) {
  const page = await engine.newPage(size);
  // Which opening of a page this is: an engine may open the next page in the same tab.
  await page.goto(url, {before, arg: {opened: `${process.pid}-${++pagesOpened}`, storage}});
  await page.evaluate(() => { window.brakkaTestHooks = window.brakkaTestHooks || {}; });
  await page.waitFor(() => window.brakkaTestHooks.frames >= 1, 'the game did not start');
  return page;
}

// Clicks an element as a mouse does: over the page first, which shows the page's buttons.
async function click(page, selector) {
  // A player scrolls the board's list to the entry first.
  await page.evaluate((s) => document.querySelector(s).scrollIntoView({block: 'nearest'}),
                      selector);
  if (page.raw) {
    await page.raw.mouse.move(320, 200);
    await page.raw.mouse.move(330, 210);
    await page.raw.click(selector);
    return;
  }
  const element = await page.send('POST', 'element', {using: 'css selector', value: selector});
  await page.send('POST', 'actions', {actions: [{
    type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions: [
      {type: 'pointerMove', x: 320, y: 200}, {type: 'pointerMove', x: 330, y: 210},
      {type: 'pointerMove', origin: element, x: 0, y: 0},
      {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]});
  await page.send('DELETE', 'actions');
}

async function openBoard(page) {
  await page.waitFor(() => !document.getElementById('board').hidden, 'no Board control');
  await click(page, '#board');
  await page.waitFor(() => document.querySelector('#board-panel tbody tr') ||
                         /cannot be reached/.test((document.querySelector('.board-status') ||
                                                   {}).textContent),
                     'the board did not open');
}

// The board's rows as the page shows them.
const shownRows = (page) => page.evaluate(() => [...document.querySelectorAll(
    '#board-panel tbody tr[data-id]')].map((row) => ({
  id: row.dataset.id, own: row.classList.contains('board-own'),
  cells: [...row.cells].slice(0, 5).map((c) => c.textContent)})));
const boardStatus = (page) => page.evaluate(() => document.querySelector('.board-status')
    .textContent);

// Types a name into the board's name field and sends the kept record.
async function sendKept(page, name) {
  await page.evaluate((n) => {
    const field = document.querySelector('#board-panel input[name=name]');
    field.value = n;
  }, name);
  await click(page, '#board-panel .board-send button[type=submit]');
}

// The entry withdrawn with the token the page kept for it: the answer's status.
async function withdraw(page, board, id) {
  const token = await page.evaluate((i) => JSON.parse(window.localStorage.getItem(
      'brakka-board:sent')).find((s) => String(s.id) === i).token, String(id));
  return new Promise((resolve, reject) => {
    const request = http.request(`${board.url}api/records/${id}`, {
      method: 'DELETE', headers: {Authorization: `Bearer ${token}`}}, (answer) => {
      answer.resume();
      resolve(answer.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

const length = (frames) => {
  const s = Math.floor(frames / 60);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
};
const hex = (bytes) => bytes.toString('hex');

const checks = [
  {name: 'the board lists the golden records best first with their name, score, length and ' +
         'what they were played on; Watch plays one as the headless game does',
   async body({check, engine, site, board, headless}) {
     const page = await openPage(engine, site);
     await openBoard(page);
     const rows = await shownRows(page);
     const entries = await board.entries();
     const want = entries.map((e) => [String(e.rank), e.name, String(e.score), length(e.frames),
                                       e.playedOn]);
     const ordered = entries.every((e, i) => i === 0 || entries[i - 1].score >= e.score);
     check('the board lists the golden records best first',
           entries.length >= 2 && ordered &&
               JSON.stringify(rows.map((r) => r.cells)) === JSON.stringify(want),
           `shown ${JSON.stringify(rows.map((r) => r.cells))}; the board ${JSON.stringify(want)}`);
     const id = entries.find((e) => e.name === 'KILL').id;
     await click(page, `#board-panel tr[data-id="${id}"] button`);
     await page.waitFor(() => /watching a replay/.test(
         document.getElementById('replay-status').textContent), 'Watch began no watch', 30000);
     await page.waitFor((range) => window.brakkaTestHooks.frames > range[0] + 1, 'the end',
                        60000, endFrames);
     const shown = await canvasNow(page);
     const differing = shown.frame <= endFrames[1] ?
         differingPixels(shown.picture, headless.pictures[540]) : -1;
     const errors = await page.errors();
     check('an entry\'s Watch plays its round frame for frame as the headless game',
           differing === 0 && errors.length === 0,
           `frame ${shown.frame}: ${differing} pixels differ; errors ${errors.join('; ')}`);
     await page.close();
   }},

  {name: 'the kept record is offered, sent under the name given, and shows at its rank marked ' +
         'as the player\'s; the name is remembered',
   async body({check, engine, site, board, spare}) {
     const page = await openPage(engine, site, {'brakka-vornathrix:vorn.rep': hex(spare.bytes)});
     await openBoard(page);
     const offered = await page.evaluate(() => !document.querySelector('.board-send').hidden);
     await sendKept(page, 'ACE 1');
     await page.waitFor(() => /rank \d+/.test(document.querySelector('.board-status')
         .textContent), 'no rank said');
     const said = await boardStatus(page);
     const entry = (await board.entries()).find((e) => e.name === 'ACE 1');
     await page.waitFor((id) => !!document.querySelector(
         `#board-panel tr.board-own[data-id="${id}"]`), 'the sent entry is not marked', 20000,
                        String(entry && entry.id));
     const rows = await shownRows(page);
     const own = rows.filter((r) => r.own);
     const remembered = await page.evaluate(() => window.localStorage.getItem('brakka-board:name'));
     const offeredAfter = await page.evaluate(() => !document.querySelector('.board-send').hidden);
     // Withdrawn again with the token the page kept, for the checks after this one.
     const withdrawn = entry ? await withdraw(page, board, entry.id) : 0;
     check('the token the page kept withdraws the entry', withdrawn >= 200 && withdrawn < 300,
           `DELETE answered ${withdrawn}`);
     check(this.name,
           offered && !!entry && said.includes(`rank ${entry.rank}`) && own.length === 1 &&
               own[0].cells[0].startsWith(String(entry.rank)) && remembered === 'ACE 1' &&
               !offeredAfter,
           `offered ${offered}, said "${said}", entry ${JSON.stringify(entry)}, marked ` +
               `${JSON.stringify(own)}, name kept "${remembered}", offered after ${offeredAfter}`);
     await page.close();
   }},

  {name: 'a record file dropped on the picture is sent under the name remembered',
   async body({check, engine, site, board, spare}) {
     const page = await openPage(engine, site, {'brakka-board:name': 'DROP'});
     await openBoard(page);
     // As the browser hands over a file dragged from the desktop.
     await page.evaluate((text) => {
       const bytes = new Uint8Array(text.match(/../g).map((h) => parseInt(h, 16)));
       const transfer = new DataTransfer();
       transfer.items.add(new File([bytes], 'vorn.rep'));
       document.getElementById('canvas').dispatchEvent(new DragEvent(
           'drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
     }, hex(spare.bytes));
     await page.waitFor(() => /rank \d+/.test(document.querySelector('.board-status')
         .textContent), 'no rank said after the drop');
     const said = await boardStatus(page);
     const entry = (await board.entries()).find((e) => e.name === 'DROP');
     const withdrawn = entry ? await withdraw(page, board, entry.id) : 0;
     check(this.name, !!entry && said.includes(`rank ${entry.rank}`) && withdrawn === 200,
           `said "${said}", entry ${JSON.stringify(entry)}, withdrawn ${withdrawn}`);
     await page.close();
   }},

  {name: 'a refused record shows the server\'s own message; a name with markup is refused and ' +
         'nothing of it becomes markup',
   async body({check, engine, site, board}) {
     const damaged = Buffer.from(watched.bytes);
     damaged[Math.floor(damaged.length / 2)] ^= 0x40;
     const before = (await board.entries()).length;
     const page = await openPage(engine, site, {'brakka-vornathrix:vorn.rep': hex(damaged)});
     await openBoard(page);
     await sendKept(page, 'BROKEN');
     await page.waitFor(() => /refused/i.test(document.querySelector('.board-status')
         .textContent), 'no refusal said');
     const said = await boardStatus(page);
     const answer = await board.post(damaged, 'BROKEN');
     check('a refused record shows the server\'s own message',
           answer.status === 422 && said === answer.body.error,
           `said "${said}"; the server answers ${answer.status} ${JSON.stringify(answer.body)}`);
     for (const name of ['<b>x</b>', '<img src=x onerror=alert(1)>', 'A&amp;B']) {
       await sendKept(page, name);
       await page.waitFor(() => /Refused: a name/.test(document.querySelector('.board-status')
           .textContent), 'no refusal of the name');
       const markup = await page.evaluate(() => document.querySelectorAll(
           '#board-panel b, #board-panel img, #replay-status *').length);
       const after = (await board.entries()).length;
       const server = await board.post(watched.bytes, name);
       check(`the name ${name} is refused by the page and by the board, and drawn as no markup`,
             markup === 0 && after === before && server.status === 422,
             `${markup} elements of markup; ${after} entries (${before} before); the server ` +
                 `answers ${server.status}`);
     }
     await page.close();
   }},

  {name: 'with the board stopped a record sent waits; with it back the next load sends it, ' +
         'and it is on the board once, also when the answer was lost',
   async body({check, engine, site, board, late}) {
     await board.stop();
     const page = await openPage(engine, site, {'brakka-vornathrix:vorn.rep': hex(late.bytes)});
     await openBoard(page);
     await sendKept(page, 'LATE');
     await page.waitFor(() => /cannot be reached/.test(document.querySelector('.board-status')
         .textContent), 'no word of the board away');
     const waiting = await page.evaluate(() => window.localStorage.getItem('brakka-board:outbox'));
     await board.start();
     await page.reload();
     await page.evaluate(() => { window.brakkaTestHooks = window.brakkaTestHooks || {}; });
     await page.waitFor(() => !window.localStorage.getItem('brakka-board:outbox'),
                        'the waiting record was not sent at the next load');
     const once = (await board.entries()).filter((e) => e.name === 'LATE').length;
     // Its answer lost on the way: the page still has it waiting; the board says it is there.
     await page.evaluate((w) => window.localStorage.setItem('brakka-board:outbox', w), waiting);
     await page.reload();
     await page.waitFor(() => !window.localStorage.getItem('brakka-board:outbox'),
                        'the record sent twice stayed waiting');
     const still = (await board.entries()).filter((e) => e.name === 'LATE').length;
     check(this.name, !!waiting && once === 1 && still === 1,
           `waiting ${!!waiting}; on the board ${once} time(s), ${still} after a second send`);
     await page.close();
   }},

  {name: 'on a phone either way up the board fits beside or below the picture and works by touch',
   notIn: noTouch,
   async body({check, engine, site}) {
     const phones = [['upright', 390, 844], ['level', 844, 390]];
     for (const [way, width, height] of phones) {
       const page = (await engine.newPage()).raw;
       await page.emulate({viewport: {width, height, deviceScaleFactor: 3, isMobile: true,
                                      hasTouch: true},
                           userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) ' +
                               'AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126 Mobile Safari/537.36'});
       await page.evaluateOnNewDocument(() => { window.brakkaTestHooks = {}; });
       await page.goto(site);
       await page.waitForFunction(() => window.brakkaTestHooks.frames >= 1);
       await page.touchscreen.tap(width / 2, height / 2);
       await page.waitForFunction(() => {
         const b = document.getElementById('touch-board');
         return b && !b.hidden && b.getBoundingClientRect().width > 0;
       });
       const box = await page.evaluate(() => {
         const r = document.getElementById('touch-board').getBoundingClientRect();
         return {x: r.left + r.width / 2, y: r.top + r.height / 2};
       });
       await page.touchscreen.tap(box.x, box.y);
       await page.waitForFunction(() => document.querySelector('#board-panel tbody tr[data-id]'));
       const fit = await page.evaluate(() => {
         const p = document.getElementById('board-panel').getBoundingClientRect();
         const c = document.getElementById('canvas').getBoundingClientRect();
         const overlap = Math.max(0, Math.min(p.right, c.right) - Math.max(p.left, c.left)) *
                         Math.max(0, Math.min(p.bottom, c.bottom) - Math.max(p.top, c.top));
         const list = document.querySelector('#board-panel .board-list');
         // The game's own controls, drawn over the picture while the board is read.
         const overPicture = [...document.querySelectorAll('.touch-control, .touch-small')]
             .filter((e) => {
               const r = e.getBoundingClientRect();
               return r.width > 0 && r.right > c.left && r.left < c.right && r.bottom > c.top &&
                      r.top < c.bottom;
             }).map((e) => e.id);
         return {inside: p.left >= 0 && p.top >= 0 && p.right <= innerWidth + 0.5 &&
                         p.bottom <= innerHeight + 0.5,
                 overlap, canvas: c.width, listWidth: list.scrollWidth, panelWidth: p.width,
                 overPicture};
       });
       if (args.shots) {
         fs.mkdirSync(args.shots, {recursive: true});
         await page.screenshot({path: path.join(args.shots, `board-phone-${way}.png`)});
       }
       const close = await page.evaluate(() => {
         const b = [...document.querySelectorAll('#board-panel button')]
             .find((e) => e.textContent === 'Close').getBoundingClientRect();
         return {x: b.left + b.width / 2, y: b.top + b.height / 2};
       });
       await page.touchscreen.tap(close.x, close.y);
       await page.waitForFunction(() => document.getElementById('board-panel').hidden);
       const back = await page.evaluate(() => document.getElementById('canvas')
           .getBoundingClientRect().width);
       const controlsBack = await page.evaluate(
           () => document.getElementById('touch-board').getBoundingClientRect().width > 0);
       check(`held ${way}: the board fits the screen, beside or below the picture, with no ` +
                 'control of the game over the picture, opened and closed by touch, and the ' +
                 'picture and its controls take the screen again',
             fit.inside && fit.overlap === 0 && fit.canvas > 0 && back >= fit.canvas &&
                 fit.overPicture.length === 0 && controlsBack,
             JSON.stringify({...fit, back, controlsBack}));
       await page.close();
     }
   }},

  {name: 'the installed page offline plays and says the board cannot be reached; the worker ' +
         'keeps nothing of the board\'s answers; a record sent offline goes when the page is ' +
         'back online, and is on the board once',
   notIn: {firefox: 'its driver cannot take the page offline',
           webkit: 'its driver cannot take the page offline'},
   async body({check, engine, site, board, late}) {
     const page = await openPage(engine, site, {'brakka-vornathrix:vorn.rep': hex(late.bytes)});
     await openBoard(page);
     await page.waitFor(() => navigator.serviceWorker.controller, 'no offline worker', 30000);
     // The board's script is kept once the page has asked for it.
     await page.reload();
     await page.waitFor(() => window.brakkaTestHooks.frames >= 1, 'no start after the reload');
     await page.raw.setOfflineMode(true);
     await page.reload();
     await page.waitFor(() => window.brakkaTestHooks.frames >= 30, 'no game offline', 30000);
     await openBoard(page);
     const said = await boardStatus(page);
     const kept = await page.evaluate(async () => {
       const urls = [];
       for (const name of await caches.keys()) {
         for (const r of await (await caches.open(name)).keys()) urls.push(r.url);
       }
       return urls;
     });
     await sendKept(page, 'OFFLINE');
     await page.waitFor(() => /cannot be reached/.test(document.querySelector('.board-status')
         .textContent), 'no word of the board away after Send');
     const waiting = await page.evaluate(() => !!window.localStorage.getItem('brakka-board:outbox'));
     await page.raw.setOfflineMode(false);
     await page.waitFor(() => !window.localStorage.getItem('brakka-board:outbox'),
                        'the waiting record was not sent when the page came back online');
     // Sent before by the check of the board away, or now: once.
     const once = (await board.entries()).filter((e) => ['LATE', 'OFFLINE'].includes(e.name));
     const api = kept.filter((u) => /\/api\/|\/health/.test(u));
     check(this.name, /cannot be reached now/.test(said) && api.length === 0 &&
                          kept.some((u) => u.endsWith('/board.js')) && waiting &&
                          once.length === 1,
           `said "${said}"; kept ${JSON.stringify(kept)}; waited ${waiting}; on the board ` +
               `${once.length} time(s)`);
     await page.close();
   }},

  {name: 'a page the board serves itself finds the board at its own origin',
   async body({check, engine, work: folder}) {
     const port = await freePort();
     const child = childProcess.spawn(args.board, [
       'serve', '--listen', `127.0.0.1:${port}`, '--db', `sqlite:${path.join(folder, 'own.db')}`,
       '--site', args.site], {stdio: ['ignore', 'ignore', 'inherit']});
     onExit(() => child.kill('SIGKILL'));
     try {
       const url = `http://127.0.0.1:${port}/`;
       await boardUp(url, child);
       const page = await openPage(engine, url);
       await openBoard(page);
       const said = await boardStatus(page);
       const empty = await page.evaluate(() => document.querySelector('#board-panel tbody')
           .textContent);
       check(this.name, /No records/.test(empty) && !/cannot/.test(said),
             `list "${empty}", said "${said}"`);
       await page.close();
     } finally {
       child.kill('SIGTERM');
     }
   }},

  {name: 'a site with no board shows no Board control',
   async body({check, engine, plainSite}) {
     const page = await openPage(engine, plainSite);
     await page.waitFor(() => !document.getElementById('replay-buttons').hidden,
                        'the page\'s buttons did not show');
     // The page asks for board.json and the origin's /health once the title shows; both answer
     // no board here.
     await page.waitFor(() => performance.getEntriesByType('resource').some(
         (e) => /\/health$/.test(e.name)), 'the page never looked for a board');
     await page.waitFor(() => performance.getEntriesByType('resource').filter(
         (e) => /\/health$/.test(e.name) && e.responseEnd > 0).length > 0, 'no answer');
     const hidden = await page.evaluate(() => document.getElementById('board').hidden);
     check(this.name, hidden, `Board hidden ${hidden}`);
     await page.close();
   }},

  {name: 'on a desktop page: the board beside the picture, Escape closes it (screenshot)',
   async body({check, engine, site}) {
     const page = await openPage(engine, site, null, {width: 1280, height: 800});
     await openBoard(page);
     const fit = await page.evaluate(() => {
       const p = document.getElementById('board-panel').getBoundingClientRect();
       const c = document.getElementById('canvas').getBoundingClientRect();
       return {gap: p.left - c.right, canvas: c.width};
     });
     if (args.shots) {
       fs.mkdirSync(args.shots, {recursive: true});
       fs.writeFileSync(path.join(args.shots, `board-desktop-${engine.name || args.engine}.png`),
                        await page.screenshot());
     }
     check('on a desktop page the board is beside the picture, never over it', fit.gap >= 0 &&
               fit.canvas >= 640, JSON.stringify(fit));
     // Escape closes the board, and the game on its title goes on rather than ending.
     await page.keyDown('Escape');
     await page.keyUp('Escape');
     await page.waitFor(() => document.getElementById('board-panel').hidden,
                        'Escape did not close the board');
     const at = await page.evaluate(() => window.brakkaTestHooks.frames);
     await page.waitFor((f) => window.brakkaTestHooks.frames > f + 30, 'no frames after Escape',
                        20000, at);
     const ended = await page.evaluate(() => !!window.brakkaTestHooks.ended ||
                                             !document.getElementById('ended').hidden);
     check('Escape closes the board and leaves the game running', !ended, `ended ${ended}`);
     await page.close();
   }},
];

async function open() {
  // The page's site, with board.json naming the board; the same site with none beside it.
  const boardPort = await freePort();
  const boardUrl = `http://127.0.0.1:${boardPort}/`;
  const server = await serve({sites: {'/': args.site},
                              pages: {'/board.json': JSON.stringify({board: boardUrl})},
                              preface: args.engine === 'webkit'});
  const plain = await serve({sites: {'/': args.site}, preface: args.engine === 'webkit'});
  onExit(() => {
    server.close();
    plain.close();
  });
  const site = `http://127.0.0.1:${server.address().port}/`;
  const board = boardServer(boardPort, site.replace(/\/$/, ''), path.join(work, 'board.db'));
  await board.start();
  // Two golden records on the board; the others kept back for a page to send.
  const names = {'kill_then_crash.rep': 'KILL'};
  const [first, second, ...rest] = golden;
  for (const g of [first, second]) {
    const answer = await board.post(g.bytes, names[g.file] || g.file.slice(0, 12).replace(
        /[^A-Za-z0-9]/g, '.'));
    if (answer.status !== 201) throw new Error(`${g.file}: ${JSON.stringify(answer)}`);
  }
  if (![first, second].includes(watched)) throw new Error('the watched record is not on the board');
  if (rest.length < 1) throw new Error('too few golden records');
  const engine = await openEngine(args.engine);
  return {engine, site, plainSite: `http://127.0.0.1:${plain.address().port}/`, board, work,
          spare: rest[0], late: rest[rest.length - 1],
          headless: replay(watched.bytes, [540])};
}

async function main() {
  return runChecks({suite: `board-${args.engine}`, engine: args.engine, checks, only: args.only,
                    junit: args.junit, open});
}

runProgram(main);
