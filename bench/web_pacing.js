// The game's page in headless Chromium on a virtual display at each rate given, as the page
// test drives it: a line a rate, "HZ FRAMES_A_SECOND SHORTEST LONGEST MOST" (the gaps between
// frames in refreshes, the most frames on one refresh) over 10 virtual seconds.
// node web_pacing.js --site DIR --rates "50 60 ..."
'use strict';
const path = require('path');
const {paceOnDisplay} = require('../tests/web/display_clock.js');
const {openEngine} = require('../tests/web/engines.js');
const {serve} = require('../tests/web/serve.js');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}

async function main() {
  const server = await serve({sites: {'/': path.resolve(args.site)}});
  const site = `http://127.0.0.1:${server.address().port}/`;
  const engine = await openEngine('chromium');
  for (const hz of args.rates.trim().split(/\s+/).map(Number)) {
    const f = await paceOnDisplay(() => engine.newPage(), site, [{hz}]);
    console.log(`${hz} ${f.perSecond.toFixed(2)} ${f.shortest} ${f.longest} ${f.most}`);
  }
  await engine.close();
  server.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
