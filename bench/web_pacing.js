// The game's page in headless Chromium on made-up displays of the pacer's table, as the page
// test drives it: for each row, "== ROW", the pace judge's verdicts, and "pace: ok" or
// "pace: broken".
// node web_pacing.js --site DIR --rows "50hz 60hz ..."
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
  for (const row of args.rows.trim().split(/\s+/)) {
    const verdict = await paceOnDisplay(() => engine.newPage(), site, row);
    console.log(`== ${row}\n${verdict.lines.join('\n')}\npace: ${verdict.ok ? 'ok' : 'broken'}`);
  }
  await engine.close();
  server.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
