// The three browser engines players come in, opened the same way: Chromium and Firefox through
// puppeteer-core (Firefox over WebDriver BiDi), WebKit through WebKitGTK's WebDriver server on an
// X server of its own, spoken to over plain HTTP. Each gives pages with one small interface, so
// that a check reads the same in every engine:
//
//   page.goto(url, {before, arg, waitUntil}), page.reload(), page.evaluate(fn, ...args),
//   page.waitFor(fn, what, timeoutMs, arg), page.keyDown(code), page.keyUp(code),
//   page.keyAs(code, key), page.setViewport(width, height), page.screenshot() (PNG bytes),
//   page.errors(), page.close(), and page.raw (puppeteer's page, for Chromium's own checks).
//
// `before` runs in the page before its own scripts, on every load of it: puppeteer's
// evaluateOnNewDocument where the engine has it; in WebKit the test server puts a small script
// first in the page's head that runs what the test left in the tab's sessionStorage (serve.js's
// preface), since its driver has no such call.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {onExit, sandboxFlags, sayRetry, scratchFolder, timeScale} = require('./browser.js');

const engineNames = ['chromium', 'firefox', 'webkit'];

const paths = {
  chromium: '/usr/bin/chromium',
  firefox: '/usr/bin/firefox-esr',
  webkitDriver: '/usr/bin/WebKitWebDriver',
  webkitBrowser: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};

// What each engine's driver can do, for the checks that need it: Chromium's DevTools (browser
// contexts, network emulation, installability).
const abilities = {
  chromium: {devtools: true},
  firefox: {devtools: false},
  webkit: {devtools: false},
};

const navigationBound = () => 30000 * timeScale;

// Runs in the page: a key's down and up as the page's own events, for a layout the driver
// cannot type.
function pageKeyEvents(code, key, keyCode) {
  const target = document.activeElement || document.body;
  for (const type of ['keydown', 'keyup']) {
    target.dispatchEvent(new KeyboardEvent(type, {code, key, keyCode, bubbles: true,
                                                  cancelable: true}));
  }
}

// ---- Chromium and Firefox: puppeteer ----

class PuppeteerPage {
  constructor(page, engine) {
    this.raw = page;
    this.engine = engine;
    this.pageErrors = [];
    page.setDefaultNavigationTimeout(navigationBound());
    page.on('pageerror', (e) => this.pageErrors.push(e.message || String(e)));
  }
  async goto(url, {before = null, arg = null, waitUntil = 'load'} = {}) {
    if (before) await this.raw.evaluateOnNewDocument(before, arg);
    await this.raw.goto(url, {waitUntil});
  }
  reload() { return this.raw.reload(); }
  evaluate(fn, ...args) { return this.raw.evaluate(fn, ...args); }
  async waitFor(fn, what, timeoutMs = 20000, arg = null) {
    const bound = timeoutMs * timeScale;
    try {
      await this.raw.waitForFunction(fn, {timeout: bound, polling: 10}, arg);
    } catch (e) {
      throw new Error(`${what} within ${bound} ms`);
    }
  }
  // Firefox's keys go as WebDriver key values: the space by its character, and Enter as the
  // main keyboard's (WebDriver's own "Enter" is the keypad's).
  key(code) { return this.engine === 'firefox' ? {Space: ' ', Enter: '\uE006'}[code] || code : code; }
  keyDown(code) { return this.raw.keyboard.down(this.key(code)); }
  keyUp(code) { return this.raw.keyboard.up(this.key(code)); }
  // Down and up at once, shorter than a frame.
  press(code) { return this.raw.keyboard.press(this.key(code)); }
  // A press and release of the key at `code` that the layout labels `key`: as a keyboard sends
  // it in Chromium; elsewhere, where the driver knows only the US layout, as page events.
  async keyAs(code, key, keyCode) {
    if (this.engine === 'chromium') {
      const cdp = this.cdp || (this.cdp = await this.raw.createCDPSession());
      for (const type of ['keyDown', 'keyUp']) {
        await cdp.send('Input.dispatchKeyEvent', {type, code, key, windowsVirtualKeyCode: keyCode,
                                                  text: type === 'keyDown' ? key : undefined});
      }
      return;
    }
    await this.evaluate(pageKeyEvents, code, key, keyCode);
  }
  setViewport(width, height) { return this.raw.setViewport({width, height}); }
  screenshot() { return this.raw.screenshot({type: 'png'}); }
  async errors() { return this.pageErrors.slice(); }
  close() { return this.raw.close(); }
}

class PuppeteerEngine {
  constructor(name, options) {
    this.name = name;
    this.can = abilities[name];
    this.options = options;
  }
  async start() {
    const {userDataDir, args = [], prefs = {}} = this.options;
    const launchOptions = name => (name === 'chromium'
      ? {executablePath: paths.chromium, headless: true, userDataDir,
         args: [...sandboxFlags, '--mute-audio', ...args]}
      : {browser: 'firefox', executablePath: paths.firefox, headless: true, userDataDir,
         // Sound plays to no device; a key is the player's own doing as it is for a player.
         extraPrefsFirefox: {'media.volume_scale': '0.0', ...prefs}});
    this.browser = await puppeteer.launch(launchOptions(this.name));
    onExit(() => (this.browser.connected ? this.browser.close() : null));
  }
  async newPage({width = 640, height = 400, context = null} = {}) {
    const page = await (context || this.browser).newPage();
    await page.setViewport({width, height});
    return new PuppeteerPage(page, this.name);
  }
  // The same browser started again on the same profile.
  async restart() {
    await this.browser.close();
    await this.start();
  }
  close() { return this.browser.close(); }
}

// ---- WebKit: WebKitWebDriver over HTTP ----

// WebDriver's key values for the keys the checks press, by their place (KeyboardEvent.code).
const webdriverKeys = {
  ArrowUp: '\uE013', ArrowDown: '\uE015', ArrowLeft: '\uE012', ArrowRight: '\uE014',
  Escape: '\uE00C', Enter: '\uE006', Space: ' ', AltLeft: '\uE00A', ShiftLeft: '\uE008',
  F11: '\uE03B',
};
const webdriverKey = (code) => webdriverKeys[code] ||
    (/^Key[A-Z]$/.test(code) ? code.slice(3).toLowerCase() : /^Digit[0-9]$/.test(code)
        ? code.slice(5) : null);

class WebDriverPage {
  constructor(engine, width, height) {
    this.engine = engine;
    this.size = {width, height};
  }
  send(method, route, body) { return this.engine.send(method, route, body); }
  async goto(url, {before = null, arg = null} = {}) {
    const origin = new URL(url).origin;
    const script = before ? `(${before})(${JSON.stringify(arg)})` : null;
    // A file:// page has no origin to keep the script for.
    if (/^https?:/.test(url) && (script || this.origin !== origin)) {
      // The tab's sessionStorage, read by the test server's preface before the page's scripts.
      await this.send('POST', 'url', {url: `${origin}/brakka-test-blank.html`});
      await this.evaluate((s) => {
        if (s) sessionStorage.setItem('brakka-test-before', s);
        else sessionStorage.removeItem('brakka-test-before');
      }, script);
      this.origin = origin;
    }
    await this.setViewport(this.size.width, this.size.height);
    await this.send('POST', 'url', {url});
  }
  reload() { return this.send('POST', 'refresh', {}); }
  async evaluate(fn, ...args) {
    const script = `return Promise.resolve((${fn}).apply(null, arguments));`;
    return this.send('POST', 'execute/sync', {script, args});
  }
  async waitFor(fn, what, timeoutMs = 20000, arg = null) {
    const bound = timeoutMs * timeScale;
    const end = Date.now() + bound;
    const script = `const [arg, done] = arguments; const test = ${fn};
      const poll = () => { let ok = false; try { ok = test(arg); } catch (e) { ok = false; }
        if (ok) done(true); else if (Date.now() > ${end}) done(false); else setTimeout(poll, 10); };
      poll();`;
    // The driver's own script bound is longer than any wait asked of it. A page that goes
    // away while the script waits (the page starting itself again) is waited on anew.
    while (Date.now() <= end) {
      try {
        if (await this.send('POST', 'execute/async', {script, args: [arg]}) === true) return;
        break;
      } catch (e) {
        if (!/unload|no such frame|navigat/i.test(e.message)) throw e;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    }
    throw new Error(`${what} within ${bound} ms`);
  }
  key(type, code) {
    const value = webdriverKey(code);
    if (!value) throw new Error(`no WebDriver key for ${code}`);
    return this.send('POST', 'actions',
                     {actions: [{type: 'key', id: 'keyboard', actions: [{type, value}]}]});
  }
  keyDown(code) { return this.key('keyDown', code); }
  keyUp(code) { return this.key('keyUp', code); }
  press(code) {
    const value = webdriverKey(code);
    return this.send('POST', 'actions', {actions: [{type: 'key', id: 'keyboard', actions: [
      {type: 'keyDown', value}, {type: 'keyUp', value}]}]});
  }
  keyAs(code, key, keyCode) { return this.evaluate(pageKeyEvents, code, key, keyCode); }
  // The window made as large as the page is to be: its frame around the page measured first.
  async setViewport(width, height) {
    this.size = {width, height};
    for (let tries = 0; tries < 3; ++tries) {
      const inner = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      const rect = await this.send('GET', 'window/rect');
      // A page still loading may not know its size yet: then the window is sized as asked.
      const known = inner.every((n) => Number.isFinite(n) && n > 0);
      await this.send('POST', 'window/rect', {
        width: Math.max(1, Math.round(known ? rect.width + width - inner[0] : width)),
        height: Math.max(1, Math.round(known ? rect.height + height - inner[1] : height))});
    }
  }
  async screenshot() { return Buffer.from(await this.send('GET', 'screenshot'), 'base64'); }
  errors() { return this.evaluate(() => window.brakkaTestErrors || []); }
  // The one window stays; a blank page frees what the game held.
  close() { return this.send('POST', 'url', {url: 'about:blank'}); }
}

class WebKitEngine {
  constructor(options) {
    this.name = 'webkit';
    this.can = abilities.webkit;
    this.options = options;
  }
  async start() {
    const work = scratchFolder('webkit');
    // An X server of the engine's own on the first free display: WebKitGTK draws in windows.
    const displayPipe = path.join(work, 'display');
    this.xvfb = childProcess.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2560x1600x24',
                                            '-nolisten', 'tcp'],
                                   {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    const display = await new Promise((resolve, reject) => {
      let text = '';
      this.xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(text.trim());
      });
      this.xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
    });
    fs.writeFileSync(displayPipe, display);
    onExit(() => this.xvfb.kill());
    // A window manager, so that the browser's window has the focus a player's has: the page
    // runs no frame without it.
    this.windowManager = childProcess.spawn('openbox', ['--sm-disable'], {
      env: {...process.env, DISPLAY: `:${display}`, HOME: work}, stdio: 'ignore'});
    onExit(() => this.windowManager.kill());
    const port = await freePort();
    this.driver = childProcess.spawn(paths.webkitDriver, [`--port=${port}`],
                                     {env: {...process.env, DISPLAY: `:${display}`},
                                      stdio: 'ignore'});
    onExit(() => this.driver.kill());
    this.base = `http://127.0.0.1:${port}/session`;
    await this.openSession();
    onExit(() => this.close());
  }
  // A browser of the driver's: made at the start, and again for the next check when a page
  // crash has ended the one before, so that one crash fails only its own check.
  async openSession() {
    this.lost = false;
    const end = Date.now() + 20000 * timeScale;
    for (;;) {
      try {
        const answer = await this.request('POST', this.base, {capabilities: {alwaysMatch: {
          'webkitgtk:browserOptions': {binary: paths.webkitBrowser, args: ['--automation']}}}});
        this.session = `${this.base}/${answer.sessionId}`;
        break;
      } catch (e) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${e.message}`);
        // Until the driver listens the request is refused: a wait. An answer that refuses the
        // session is a browser that failed to start, and another is asked for.
        if (/^WebDriver /.test(e.message)) {
          sayRetry(`${path.basename(process.argv[1])} in webkit`,
                   `no session (${e.message}); the driver is asked again`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    // Scripts may wait as long as any check's bound.
    await this.send('POST', 'timeouts', {script: 300000 * timeScale,
                                         pageLoad: navigationBound()});
    await new WebDriverPage(this, 640, 400).waitFor(() => document.hasFocus(),
                                                    'the browser\'s window had no focus');
  }
  async request(method, url, body) {
    const response = await fetch(url, {method, headers: {'Content-Type': 'application/json'},
                                       body: body === undefined ? undefined : JSON.stringify(body)});
    const answer = await response.json();
    if (answer.value && answer.value.error) {
      if (answer.value.error === 'invalid session id') this.lost = answer.value.message || 'invalid session id';
      throw new Error(`WebDriver ${answer.value.error}: ${answer.value.message}`);
    }
    return answer.value;
  }
  send(method, route, body) { return this.request(method, `${this.session}/${route}`, body); }
  async newPage({width = 640, height = 400} = {}) {
    if (this.lost) {
      sayRetry(`${path.basename(process.argv[1])} in webkit`,
               `the browser's session was lost (${this.lost}); the driver's browser is opened ` +
                   'afresh for the next check');
      await this.close();
      await this.openSession();
    }
    const page = new WebDriverPage(this, width, height);
    await page.setViewport(width, height);
    return page;
  }
  async close() {
    if (!this.session) return;
    const session = this.session;
    this.session = null;
    await this.request('DELETE', session).catch(() => null);
  }
}

function freePort() {
  const net = require('net');
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// openEngine(name, {userDataDir, args, prefs}): the engine started, ended at exit. args are
// Chromium's flags, prefs Firefox's preferences.
async function openEngine(name, options = {}) {
  if (!engineNames.includes(name)) throw new Error(`no engine "${name}"`);
  const engine = name === 'webkit' ? new WebKitEngine(options) : new PuppeteerEngine(name, options);
  await engine.start();
  return engine;
}

module.exports = {abilities, engineNames, openEngine};
