// The command line and the checks of a page test program: a line for each check, run groups
// that fail as a check when they throw, and the tally, printed last as "NAME tests: N passed,
// M failed" and written as a JUnit file for the test command by its own writer (tally.sh).
'use strict';
const childProcess = require('child_process');
const path = require('path');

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
  return args;
}

// checkList(only): check(name, ok, detail), run(name, body) (skipped unless its name holds
// `only`, where given) and finish(suite, junitFile), which returns the exit status: 0 when
// every check passed and one did run.
function checkList(only) {
  const results = [];
  function check(name, ok, detail) {
    results.push({name, ok});
    console.log(`${ok ? 'PASS' : 'FAIL'}: ${name}${detail ? ` (${detail})` : ''}`);
  }
  async function run(name, body) {
    if (only && !name.includes(only)) return;
    try {
      await body();
    } catch (e) {
      check(name, false, e.message);
    }
  }
  // With `only` matching none of this program's checks there is nothing to count: no file.
  function finish(suite, junitFile) {
    const passed = results.filter((r) => r.ok).length;
    if (only && results.length === 0) {
      console.log(`${suite} tests: none named "${only}"`);
      return 0;
    }
    if (junitFile) writeJunit(junitFile, suite, results);
    console.log(`${suite} tests: ${passed} passed, ${results.length - passed} failed`);
    return results.length === passed && passed > 0 ? 0 : 1;
  }
  return {check, run, finish};
}

function writeJunit(file, suite, results) {
  const lines = results.map(({name, ok}) => `${ok ? 1 : 0} ${name.replace(/\s+/g, ' ')}\n`);
  childProcess.execFileSync('bash', [path.join(__dirname, '../support/tally.sh'), 'save', file,
                                     suite], {input: lines.join('')});
}

module.exports = {checkList, readArgs};
