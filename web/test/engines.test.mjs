// The session table in Firefox ESR and WebKitGTK, as browser.test.mjs plays
// it in Chromium: the log's text after every step, New game, a reload,
// offline play after one visit, and no page error, console error, policy
// violation or HTTP error.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { engines, logShows, playSession, waitFor } from './engines.mjs';
import { closeAll } from '../browse.mjs';
import { hostSites, site } from './harness.mjs';
import { ENDED, MENU, PAPER_WINS, sessions, AGAIN } from './sessions.mjs';

const screenshots = dirname(site);

for (const name of ['firefox', 'webkit']) {
  describe(`in ${name}`, () => {
    let engine;
    let host;
    before(async () => {
      engine = await engines[name]();
      host = await hostSites({ '/': site });
    });
    after(() => closeAll(() => engine?.close(), () => host?.close()));

    for (const session of sessions) {
      test(session.name, async () => {
        const visitor = await engine.visitor();
        try {
          await playSession(visitor, host.origin, session.steps, join(screenshots, `screenshot-${name}.png`));
          assert.deepEqual(await visitor.faults(), [], 'the page had faults');
        } finally {
          await visitor.close();
        }
      });
    }

    test('after one visit the game loads and plays with the server gone', async () => {
      const own = await hostSites({ '/': site });
      let visitor;
      try {
        visitor = await engine.visitor();
        await visitor.goto(`${own.origin}/`);
        await logShows(visitor, MENU);
        const kept = await waitFor(visitor, () => navigator.serviceWorker.ready.then(() => Boolean(navigator.serviceWorker.controller)));
        assert.ok(kept, 'no service worker took over the page');
        await own.offline();
        await visitor.reload();
        await logShows(visitor, MENU);
        await visitor.type('1');
        await visitor.press('Enter');
        await logShows(visitor, MENU + '1\n' + PAPER_WINS + 'User has won 1 games\n' + AGAIN);
        await visitor.type('1');
        await visitor.press('Enter');
        assert.ok(await waitFor(visitor, (said) => document.getElementById('status').textContent === said, ENDED));
        assert.deepEqual(await visitor.faults(), [], 'the page had faults');
      } finally {
        await closeAll(() => visitor?.close(), () => own.close());
      }
    });
  });
}
