// The page played as people play it, in Chromium, Firefox ESR and
// WebKitGTK: the session table on a desktop by typing, and in Chromium on
// a phone as its keyboard sends an answer; after one visit, offline. After
// each step the log must hold the console text byte for byte, each line
// sent echoed where a terminal echoes it. Every test fails on a page error,
// a console error, an HTTP error, a Content-Security-Policy violation or a
// request that leaves the page's origin. Then what Chromium alone can
// show: the accessibility tree, and that the page installs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { describeIn, engines, logShows, playSession, playTurns, statusSays, waitFor, withVisitor } from './engines.mjs';
import { hostSites, site } from './harness.mjs';
import { ENDED, MENU, played, replies, sessions, turns } from './sessions.mjs';

const screenshots = dirname(site);
const controlled = (visitor) =>
  waitFor(visitor, () => navigator.serviceWorker.ready.then(() => Boolean(navigator.serviceWorker.controller)));

for (const [name, device, scheme] of [
  ['chromium', 'desktop', 'light'],
  ['chromium', 'phone', 'dark'],
  ['firefox', 'desktop', 'light'],
  ['webkit', 'desktop', 'light'],
]) {
  describeIn(`in ${name} on a ${device}`, name, { scheme }, (the) => {

    for (const session of sessions) {
      test(session.name, () =>
        withVisitor(the.engine, { device }, (visitor) =>
          playSession(visitor, the.host.origin, played, session.steps, join(screenshots, `screenshot-${name}-${device}.png`)),
        ));
    }

    if (device !== 'desktop') return;
    test('after one visit the game loads and plays with the server gone', async () => {
      const own = await hostSites({ '/': site });
      try {
        await withVisitor(the.engine, {}, async (visitor) => {
          await visitor.goto(`${own.origin}/`);
          await logShows(visitor, MENU);
          assert.ok(await controlled(visitor), 'no service worker took over the page');
          await own.offline();
          await visitor.reload();
          await logShows(visitor, MENU);
          await playTurns(visitor, turns(0), MENU);
          await statusSays(visitor, ENDED);
        });
      } finally {
        await own.close();
      }
    });
  });
}

// What the page at an address shows of the site's not-found page: its
// heading and style (the game's heading size, not a browser's default), and
// where its link leads.
const notFoundPage = () =>
  document.readyState === 'complete' && {
    heading: document.querySelector('h1')?.textContent,
    'heading size': getComputedStyle(document.querySelector('h1') ?? document.body).fontSize,
    link: document.querySelector('main a')?.href,
  };

// An address under the site that holds nothing, on a first visit (the
// host's 404.html, as static hosts send it; its links name the host's
// root, so only a site there), after one visit and once offline (the
// service worker's, for the site's folder): each the styled not-found
// page, whose link leads to the game; offline, the link plays.
for (const name of ['chromium', 'firefox', 'webkit']) {
  describeIn(`in ${name}, an address that holds nothing`, name, {}, (the) => {
    for (const folder of ['/', '/rps/']) {
      test(`shows the not-found page with a link to the game, online and offline, for a site at ${folder}`, async () => {
        const own = await hostSites({ [folder]: site });
        try {
          // The address's own 404, and Chromium's console line for it, are
          // what the test asks for; any other file's 404 is still a fault.
          const allow = /^404: .*\/nothing\/|^console error: Failed to load resource: the server responded with a status of 404/;
          await withVisitor(the.engine, { allow }, async (visitor) => {
            const game = `${own.origin}${folder}`;
            const expected = { heading: 'Page not found', 'heading size': '24px', link: game };
            if (folder === '/') {
              await visitor.goto(`${game}nothing/here/`);
              assert.deepEqual(await waitFor(visitor, notFoundPage), expected, 'on a first visit');
            }
            await visitor.goto(game);
            await logShows(visitor, MENU);
            assert.ok(await controlled(visitor), 'no service worker took over the page');
            await visitor.goto(`${game}nothing/here/`);
            assert.deepEqual(await waitFor(visitor, notFoundPage), expected, 'after a visit');
            await own.offline();
            await visitor.goto(`${game}nothing/else`);
            assert.deepEqual(await waitFor(visitor, notFoundPage), expected, 'offline');
            await visitor.click('main a');
            await logShows(visitor, MENU);
          });
        } finally {
          await own.close();
        }
      });
    }
  });
}

describeIn('in chromium, what its own interfaces show', 'chromium', {}, (the) => {

  test('the answer is a labelled field that asks for a number, the help names both prompts, and the footer is a landmark outside main', () =>
    withVisitor(the.engine, {}, async ({ page, goto }) => {
      await goto(`${the.host.origin}/`);
      const field = page.getByRole('textbox', { name: 'Your answer' });
      assert.deepEqual(
        await field.evaluate((input) => [input.inputMode, input.enterKeyHint, input.autocomplete, input.spellcheck]),
        ['numeric', 'send', 'off', false],
      );
      const help = await page.locator('#hint').textContent();
      assert.match(help, /0 for rock, 1 for paper or 2 for scissors/);
      assert.match(help, /1 to stop or any other number to play again/);
      assert.equal(await page.getByRole('contentinfo').count(), 1);
      assert.equal(await page.evaluate(() => document.querySelector('footer').closest('main')), null);
    }));

  test("the accessibility tree holds the game's lines", () =>
    withVisitor(the.engine, {}, async (visitor) => {
      await visitor.goto(`${the.host.origin}/`);
      await logShows(visitor, MENU);
      await playTurns(visitor, turns(0, 1), MENU);
      const tree = await visitor.page.locator('body').ariaSnapshot();
      // The game's first line, and the first and last of its first reply.
      const turn = replies[1].split('\n');
      for (const line of ['- log "Game"', MENU.split('\n')[0], turn[0], turn.at(-2)]) {
        assert.ok(tree.includes(line), `no "${line}" in the accessibility tree:\n${tree}`);
      }
    }));

  test('Chromium finds the page installable', async () => {
    // A profile of its own: a fresh context is incognito, never installable.
    const own = await engines.chromium({ profile: true });
    try {
      await withVisitor(own, {}, async (visitor) => {
        await visitor.goto(`${the.host.origin}/`);
        await logShows(visitor, MENU);
        assert.ok(await controlled(visitor), 'no service worker took over the page');
        const cdp = await visitor.page.context().newCDPSession(visitor.page);
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
      });
    } finally {
      await own.close();
    }
  });
});
