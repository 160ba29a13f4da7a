// The page where things are not as usual, in each engine that can be set
// up so: a load of the game's file that fails in each way, a browser without
// WebAssembly or without JavaScript, and the page opened from a file. Each
// says what is wrong in words, and what to do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describeIn, logShows, statusSays, waitFor, withEngine } from './engines.mjs';
import { site } from './harness.mjs';
import { MENU } from './sessions.mjs';

const MODULE = /\/rps\.[0-9a-f]+\.wasm$/;
const focused = () => document.activeElement.id;

for (const name of ['chromium', 'firefox', 'webkit']) {
  describeIn(`in ${name}`, name, {}, (the) => {

    // Each way the game's file can fail to come: what the status says, and
    // whether Try again reloads the page (a file that is not there) or
    // fetches the file again.
    for (const [status, says, reloads] of [
      [0, 'The game could not be loaded: the connection failed. Check that you are online, then try again.', false],
      [404, 'The game could not be loaded: the server has no file of it (404 Not Found), as when the site was updated after this page loaded. Try again reloads the page; if the game still does not load, the site lacks its file: tell whoever runs it.', true],
      [403, 'The game could not be loaded: the server refused it (403 Forbidden). Tell whoever runs the site; trying again will not help until they mend it.', false],
      [503, 'The game could not be loaded: the server failed (503 Service Unavailable). Try again in a moment.', false],
    ]) {
      test(`a load that ${status ? `the server answers ${status}` : 'loses its connection'} says so, and Try again takes the focus and then starts the game`, async () => {
        const visitor = await the.engine.visitor();
        try {
          the.host.refuse(MODULE, status);
          await visitor.goto(`${the.host.origin}/`);
          await waitFor(visitor, () => document.getElementById('status').textContent);
          assert.equal(await visitor.evaluate(() => document.getElementById('status').textContent), says);
          assert.equal(await visitor.evaluate(focused), 'retry');
          await visitor.evaluate(() => (globalThis.rpsBeforeRetry = true));
          the.host.refuse(null);
          await visitor.press('Enter');
          await logShows(visitor, MENU);
          assert.equal(await visitor.evaluate(focused), 'answer');
          assert.equal(await visitor.evaluate(() => document.getElementById('status').textContent), '');
          assert.equal(await visitor.evaluate(() => !globalThis.rpsBeforeRetry), reloads, reloads ? 'Try again did not reload the page' : 'Try again reloaded the page');
        } finally {
          the.host.refuse(null);
          await visitor.close();
        }
      });
    }
  });
}

test('without WebAssembly the page says what it needs, in chromium and firefox', async () => {
  const beforeLoad = () => {
    delete globalThis.WebAssembly;
  };
  for (const name of ['chromium', 'firefox']) {
    await withEngine(name, {}, { beforeLoad }, async (visitor, origin) => {
      await visitor.goto(`${origin}/`);
      await statusSays(visitor, 'This game needs a browser that runs WebAssembly.');
    });
  }
});

// Each element that shows, by its id or its tag.
const shown = () => [
  ...new Set(
    [...document.querySelectorAll('main > *, main p, form, details, #game')]
      .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden')
      .map((element) => element.id || element.tagName.toLowerCase()),
  ),
];

test('without JavaScript the message comes first and no form shows, in chromium and webkit', async () => {
  for (const name of ['chromium', 'webkit']) {
    await withEngine(name, { javaScript: false }, {}, async (visitor, origin) => {
      await visitor.goto(`${origin}/`);
      assert.deepEqual(await visitor.evaluate(shown), ['h1', 'noscript', 'p'], `in ${name}`);
      assert.match(await visitor.evaluate(() => document.querySelector('main noscript p').textContent), /needs JavaScript/);
    });
  }
});

// The browser refuses the page's module from a file, and says so.
test('opened from a file, the page says how to serve it, in chromium', () =>
  withEngine('chromium', {}, { allow: /blocked by CORS policy|net::ERR_FAILED/ }, async (visitor) => {
    await visitor.goto(`file://${site}/index.html`);
    const text = await waitFor(
      visitor,
      () => getComputedStyle(document.getElementById('not-started')).visibility === 'visible' && document.getElementById('not-started').textContent,
    );
    assert.match(text, /make serve-web.*static web host/);
  }));
