// A returning visitor after a new build is deployed, in each engine and
// under each way that hosts send caching headers: by the second load at the
// latest the page runs the new build, and no load runs a mix of two builds.
// Then two copies of the site on one origin, each kept for offline play
// beside the other.
import { readdir } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { engines, logShows, waitFor } from './engines.mjs';
import { closeAll } from '../browse.mjs';
import { buildAnother, hostSites, site } from './harness.mjs';
import { MENU, answers, turnsText } from './sessions.mjs';

// The hashed file names of a build: its scripts and style sheet.
const hashedNames = async (folder) =>
  (await readdir(folder)).filter((name) => /^(main|wasi|style)\.[0-9a-f]{12}\.(js|css)$/.test(name)).sort();

// The hashed files that the page in view has loaded, and the names its
// document gives.
const loaded = () =>
  [
    ...new Set(
      performance
        .getEntriesByType('resource')
        .map((entry) => new URL(entry.name).pathname.split('/').pop())
        .concat(
          new URL(document.querySelector('script[type=module]').src).pathname.split('/').pop(),
          new URL(document.querySelector('link[rel=stylesheet]').href).pathname.split('/').pop(),
        )
        .filter((name) => /^(main|wasi|style)\.[0-9a-f]{12}\.(js|css)$/.test(name)),
    ),
  ].sort();

const controlled = (visitor) =>
  waitFor(visitor, () => navigator.serviceWorker.ready.then(() => Boolean(navigator.serviceWorker.controller)));

let second;
let builds;
before(async () => {
  second = await buildAnother('a later build');
  builds = { first: await hashedNames(site), second: await hashedNames(second.site) };
  assert.equal(builds.first.length, 3);
  assert.notDeepEqual(builds.first, builds.second);
});
after(() => second?.remove());

// Which build `names` are all of, or what mix they are.
function whose(names) {
  for (const [build, its] of Object.entries(builds)) {
    if (JSON.stringify(names) === JSON.stringify(its)) return build;
  }
  return `a mix: ${names.join(' ')}`;
}

for (const name of ['chromium', 'firefox', 'webkit']) {
  describe(`in ${name}`, () => {
    let engine;
    before(async () => {
      engine = await engines[name]();
    });
    after(() => engine?.close());

    for (const mode of ['fresh', 'max-age', 'old', 'old-but-page']) {
      test(`a new build reaches a returning visitor whole, by the second load, with ${mode} headers`, async () => {
        const host = await hostSites({ '/': site }, mode);
        let visitor;
        try {
          visitor = await engine.visitor();
          // The first visit, and a second that the worker answers.
          for (let load = 0; load < 2; load++) {
            await visitor.goto(`${host.origin}/`);
            await logShows(visitor, MENU);
            assert.ok(await controlled(visitor), 'no service worker took over the page');
            assert.equal(whose(await visitor.evaluate(loaded)), 'first');
          }
          host.deploy('/', second.site);
          const seen = [];
          for (let load = 1; load <= 3; load++) {
            await visitor.goto(`${host.origin}/`);
            await logShows(visitor, MENU);
            seen.push(whose(await visitor.evaluate(loaded)));
          }
          const mixed = seen.filter((build) => build.startsWith('a mix'));
          assert.deepEqual(mixed, [], 'a load ran a mix of builds');
          assert.deepEqual(seen.slice(1), ['second', 'second'], `the loads after the deploy ran: ${seen.join(', ')}`);
          console.log(`# ${name}, ${mode}: the new build on load ${seen.indexOf('second') + 1}`);
          assert.deepEqual(await visitor.faults(), [], 'the page had faults');
        } finally {
          await closeAll(() => visitor?.close(), () => host.close());
        }
      });
    }

    test('two copies on one origin each play offline after one visit', async () => {
      const host = await hostSites({ '/rps/': site, '/rps-next/': second.site });
      let visitor;
      try {
        visitor = await engine.visitor();
        for (const copy of ['/rps/', '/rps-next/']) {
          await visitor.goto(`${host.origin}${copy}`);
          await logShows(visitor, MENU);
          assert.ok(await controlled(visitor), `no service worker took over ${copy}`);
        }
        const names = await visitor.evaluate(() => caches.keys());
        assert.deepEqual(
          names.map((cache) => cache.split(' ').slice(0, 2).join(' ')).sort(),
          [`rps ${host.origin}/rps-next/`, `rps ${host.origin}/rps/`],
          'each copy keeps one cache, named for its scope',
        );
        await host.offline();
        for (const [copy, build] of [
          ['/rps/', 'first'],
          ['/rps-next/', 'second'],
        ]) {
          await visitor.goto(`${host.origin}${copy}`);
          await logShows(visitor, MENU);
          assert.equal(whose(await visitor.evaluate(loaded)), build, `${copy} runs its own build`);
          await visitor.type(answers[0]);
          await visitor.press('Enter');
          await logShows(visitor, turnsText(0, 1));
        }
        if (visitor.page?.context) {
          // Chromium's app id of each copy: its own path, so both install.
          const ids = [];
          await host.online();
          for (const copy of ['/rps/', '/rps-next/']) {
            await visitor.goto(`${host.origin}${copy}`);
            const cdp = await visitor.page.context().newCDPSession(visitor.page);
            ids.push((await cdp.send('Page.getAppId')).appId);
            await cdp.detach();
          }
          assert.deepEqual(ids, [`${host.origin}/rps/`, `${host.origin}/rps-next/`]);
        }
        assert.deepEqual(await visitor.faults(), [], 'the page had faults');
      } finally {
        await closeAll(() => visitor?.close(), () => host.close());
      }
    });
  });
}
