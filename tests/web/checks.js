// The command line of a page test program and its table of named checks, run in one engine.
//
// A check is {name, body, notIn}: body(ctx) runs it and reports through ctx.check(name, ok,
// detail), once or for each thing it shows; a body that throws fails as a check of its own
// name; ctx.notRun(name, why) tells a part it cannot run here. notIn names the engines it cannot run in, each with why ({webkit: 'no touch
// emulation'}): there it is reported as not run, with the reason in its name, never as passed.
// Every case goes into the program's JUnit file, named "ENGINE: NAME"; the counts, and the
// last line "SUITE tests: N passed, M failed[, K not run]", are the one tally's (tally.sh),
// read from that file.
'use strict';
const childProcess = require('child_process');
const path = require('path');
const {engineNames} = require('./engines.js');

// readArgs(program, required): the program's --name value pairs; the paths it cannot go
// without made absolute, and a missing one ends the program with status 2.
function readArgs(program, required) {
  const args = {};
  for (let i = 2; i + 1 < process.argv.length; i += 2) {
    args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
  }
  for (const name of required) {
    if (!args[name]) {
      console.error(`${program}: --${name} is missing`);
      process.exit(2);
    }
    args[name] = path.resolve(args[name]);
  }
  args.engine = args.engine || 'chromium';
  if (!engineNames.includes(args.engine)) {
    console.error(`${program}: --engine is one of ${engineNames.join(', ')}`);
    process.exit(2);
  }
  return args;
}

// runChecks({suite, engine, checks, only, junit, open}): each check whose name holds `only`
// (all when not given) in the table's order; open() starts what the checks share (the engine,
// the server) and is called only when a check is to run, and its result is ctx.shared. Returns
// the exit status: non-zero when a check failed or, with `only`, none of this table is named so.
async function runChecks({suite, engine, checks, only, junit, open}) {
  const results = [];
  const check = (name, ok, detail) => {
    results.push({name: `${engine}: ${name}`, ok: ok ? 1 : 0});
    console.log(`${ok ? 'PASS' : 'FAIL'}: ${engine}: ${name}${detail ? ` (${detail})` : ''}`);
  };
  const chosen = checks.filter((c) => !only || c.name.includes(only));
  if (only && chosen.length === 0) {
    console.log(`${suite} tests: none named "${only}"`);
    return 0;
  }
  // A part of a check that cannot run here, told as not run.
  const notRun = (name, why) => {
    results.push({name: `${engine}: ${name} (not run: ${why})`, ok: '-'});
    console.log(`NOT RUN: ${engine}: ${name} (${why})`);
  };
  let shared = null;
  for (const c of chosen) {
    const why = (c.notIn || {})[engine];
    if (why) {
      notRun(c.name, why);
      continue;
    }
    const begin = Date.now();
    try {
      if (!shared) shared = await open();
      await c.body({check, notRun, ...shared});
    } catch (e) {
      check(c.name, false, e.message);
    }
    // Where the program's time goes, for whoever keeps the stage within its time.
    console.log(`  (${((Date.now() - begin) / 1000).toFixed(1)} s: ${c.name})`);
  }
  const lines = results.map(({name, ok}) => `${ok} ${name.replace(/\s+/g, ' ')}\n`);
  const file = junit || path.join(require('os').tmpdir(), `brakka-${suite}-${process.pid}.xml`);
  const said = childProcess.spawnSync(
      'bash', [path.join(__dirname, '../support/tally.sh'), 'save', file, suite],
      {input: lines.join(''), stdio: ['pipe', 'inherit', 'inherit']});
  if (!junit) require('fs').rmSync(file, {force: true});
  return said.status === 0 ? 0 : 1;
}

module.exports = {readArgs, runChecks};
