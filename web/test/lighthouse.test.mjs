// Lighthouse against the served site, as a phone and as a desktop: the
// accessibility, best-practice and SEO audits must all pass. Its
// performance figures are a benchmark's: make web-bench prints them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { audit, closeAll, launchForLighthouse, serve } from '../browse.mjs';

for (const form of ['mobile', 'desktop']) {
  test(`Lighthouse as ${form}: accessibility, best practices and SEO score 100`, async () => {
    let server;
    let browser;
    try {
      server = await serve();
      browser = await launchForLighthouse();
      const lhr = await audit(browser, `${server.origin}/`, form, ['accessibility', 'best-practices', 'seo']);
      const failed = Object.values(lhr.audits)
        .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'manual')
        .map((a) => `${a.id}: ${a.title}`);
      const scores = Object.fromEntries(Object.values(lhr.categories).map((c) => [c.id, c.score * 100]));
      assert.deepEqual(scores, { accessibility: 100, 'best-practices': 100, seo: 100 }, `failed audits: ${failed.join('; ')}`);
    } finally {
      await closeAll(() => browser?.close(), () => server?.close());
    }
  });
}
