// What every page program shares, as the shell tests share x_session.sh: headless Chromium
// started, the one wait with a bound, scratch folders, and everything started ended on every
// exit.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

// BRAKKA_TIME_SCALE, a whole number (1 unless set), multiplies every wait's bound for a slow
// machine, as it does for the shell tests and ctest.
function readTimeScale() {
  const text = process.env.BRAKKA_TIME_SCALE || '1';
  if (!/^[1-9][0-9]*$/.test(text)) {
    console.error(`BRAKKA_TIME_SCALE is a whole number of 1 or more, not "${text}"`);
    process.exit(2);
  }
  return Number(text);
}
const timeScale = readTimeScale();

// Chromium will not start as root with its sandbox on; under a player's own account it keeps it.
const sandboxFlags = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];

const cleanups = [];

// onExit(fn): fn runs when the program ends, before those registered earlier.
function onExit(fn) {
  cleanups.push(fn);
}

// launch(chromium, {userDataDir, args}): a headless Chromium, muted, closed at exit.
async function launch(chromium, {userDataDir, args = []} = {}) {
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, userDataDir,
                                          args: [...sandboxFlags, '--mute-audio', ...args]});
  onExit(() => (browser.connected ? browser.close() : null));
  return browser;
}

// scratchFolder(name): a folder of the program's own under the system's temporary folder,
// removed at exit.
function scratchFolder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `brakka-${name}-`));
  onExit(() => fs.rmSync(dir, {recursive: true, force: true}));
  return dir;
}

// waitFor(target, predicate, what, timeoutMs, arg): polls predicate(arg) in the page or frame
// until it holds; past the bound (times the time scale) fails with "WHAT within N ms".
// A page of engines.js waits its own way.
async function waitFor(target, predicate, what, timeoutMs = 20000, arg = null) {
  if (target.waitFor) return target.waitFor(predicate, what, timeoutMs, arg);
  const bound = timeoutMs * timeScale;
  try {
    await target.waitForFunction(predicate, {timeout: bound, polling: 10}, arg);
  } catch (e) {
    throw new Error(`${what} within ${bound} ms`);
  }
}

// sleep(ms): a fixed time, only where time is the thing checked ("no frame for 0.7 s"); every
// other wait is waitFor's.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// sayRetry(test, why): a retry the plumbing makes, said aloud as tests/support/retries.sh says
// one: "RETRY: TEST: WHY" in the program's output and in $BRAKKA_RETRY_LOG, which the stage
// prints at its end, so that a rising rate is seen.
function sayRetry(test, why) {
  const line = `RETRY: ${test}: ${why}`;
  console.log(line);
  if (process.env.BRAKKA_RETRY_LOG) fs.appendFileSync(process.env.BRAKKA_RETRY_LOG, `${line}\n`);
}

// runProgram(main): runs main, whose result is the exit status, then ends everything started;
// anything thrown is printed and the status is 1.
function runProgram(main) {
  const end = async (status) => {
    while (cleanups.length > 0) {
      try {
        await cleanups.pop()();
      } catch (e) {
        console.error(`while ending: ${e.message}`);
      }
    }
    process.exit(status);
  };
  // Ended from outside (a timeout, Ctrl+C): what was started still ends.
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => end(1));
  main().then(end, (e) => {
    console.error(e);
    return end(1);
  });
}

module.exports = {launch, onExit, runProgram, sandboxFlags, sayRetry, scratchFolder, sleep,
                  timeScale, waitFor};
