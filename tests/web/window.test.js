// The shared window suite (tests/window) on the web edition: its program
// (tests/web/window, built into build-web/window-suite) runs the scenarios
// that hold the Qt and the Windows windows against the site's own page, in
// Chromium. Its driver's mouse and keyboard are the browser's, here: each
// step it asks for is done with trusted input, as a user's. The test fails
// with the names of the scenarios that failed, and GoogleTest's output.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const {Rig, site} = require('./rig');

const built = process.env.KORVAN_WEB_SUITE || path.join(path.dirname(site), 'window-suite');

// What the driver asks of the user (WebWindowDriver.cpp, harness.js).
async function actAsUser(page, action, ...args) {
  switch (action) {
  case 'click': await page.mouse.click(args[0], args[1]); break;
  case 'press': await page.keyboard.press(args[0]); break;
  case 'insert': await page.keyboard.insertText(args[0]); break;
  default: throw new Error('no such action: ' + action);
  }
}

// GoogleTest's output of the suite run on the page at `url`, and the
// number of scenarios that failed.
async function runSuite(url) {
  const rig = await Rig.launch(path.dirname(built));
  try {
    const output = [];
    const page = await rig.page({mode: 'ports', ports: []}, {
      url: rig.url + path.basename(built) + '/harness.html' + url,
      async prepare(p) {
        p.on('console', message => output.push(message.text()));
        await p.exposeFunction('korvanUser', (...args) => actAsUser(p, ...args));
      },
    });
    // The end, or the first error of the page (the harness or the program
    // failing to load, a scenario's call that threw).
    const error = new Promise(resolve => page.on('pageerror', resolve));
    const end = page.waitForSelector('html[data-suite]', {timeout: 60000}).then(() => null, e => e);
    const stopped = await Promise.race([end, error]);
    if (stopped) throw new Error(`the suite did not end (${stopped.message}):\n${output.join('\n')}`);
    const failed = Number(await page.getAttribute('html', 'data-suite'));
    return {failed, output};
  } finally {
    await rig.close();
  }
}

function failedScenarios(output) {
  return [...new Set(output.map(line => /^\[ {2}FAILED {2}\] (\w+\.\w+)/.exec(line)).filter(m => m).map(m => m[1]))];
}

test('the window suite holds the page', async t => {
  const {failed, output} = await runSuite('');
  const names = failedScenarios(output);
  assert.strictEqual(failed, 0, `failed on the page: ${names.join(', ')}\n${output.join('\n')}`);
  assert.match(output.join('\n'), /\[ {2}PASSED {2}\] \d+ tests?\./);
  // A scenario that the page cannot hold is skipped with its reason, which
  // the run shows.
  for (const skipped of output.filter(line => /^\[ {2}SKIPPED \]|Skipped$|^this window/.test(line))) t.diagnostic(skipped);
});
