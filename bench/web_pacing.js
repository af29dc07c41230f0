// The game's page in headless Chromium on a virtual display at each rate given, as the page
// test drives it: a line a rate, "HZ FRAMES_A_SECOND SHORTEST LONGEST MOST" (the gaps between
// frames in refreshes, the most frames on one refresh) over 10 virtual seconds.
// node web_pacing.js --site DIR [--chromium PATH] --rates "50 60 ..."
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');
const {paceOnDisplay} = require('../tests/web/display_clock.js');
const {sandboxFlags} = require('../tests/web/game_page.js');
const {serve} = require('../tests/web/serve.js');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}

async function main() {
  const server = await serve({sites: {'/': path.resolve(args.site)}});
  const site = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({executablePath: args.chromium || '/usr/bin/chromium',
                                          headless: true, args: [...sandboxFlags, '--mute-audio']});
  for (const hz of args.rates.trim().split(/\s+/).map(Number)) {
    const f = await paceOnDisplay(async () => {
      const page = await browser.newPage();
      await page.setViewport({width: 640, height: 400});
      return page;
    }, site, hz);
    console.log(`${hz} ${f.perSecond.toFixed(2)} ${f.shortest} ${f.longest} ${f.most}`);
  }
  await browser.close();
  server.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
