// node bench.mjs: what the page costs a player. Prints the bytes the site
// ships (raw, gzip, brotli), the time from navigation to the game's banner
// over fresh loads in headless Chromium, and Lighthouse's performance
// figures as a phone and as a desktop. A benchmark, not a test: it fails
// only when it cannot measure.
import { readdir, stat } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { PATIENCE, audit, launch, launchForLighthouse, serve, site } from './browse.mjs';

const LOADS = 21;

async function files(folder) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...(await files(path)));
    else if (!/\.(br|gz)$/.test(entry.name)) found.push(path);
  }
  return found.sort();
}

// Each file's size as served: precompressed where the site has a copy.
const size = async (path) => (await stat(path)).size;
const sizes = async (path) => {
  const raw = await size(path);
  const or = async (copy) => size(copy).catch(() => raw);
  return [raw, await or(`${path}.gz`), await or(`${path}.br`)];
};
// What a first visit loads, and what only the service worker and an
// installation fetch.
const groups = { 'rps.wasm': [0, 0, 0], 'the page without it': [0, 0, 0], 'the app icons': [0, 0, 0], 'the licences': [0, 0, 0] };
for (const path of await files(site)) {
  const name = relative(site, path);
  const group =
    /^rps\.[0-9a-f]+\.wasm$/.test(name)
      ? 'rps.wasm'
      : name.startsWith('licenses/')
        ? 'the licences'
        : name.endsWith('.png')
          ? 'the app icons'
          : 'the page without it';
  (await sizes(path)).forEach((n, i) => (groups[group][i] += n));
}
console.log('bytes shipped            raw      gzip    brotli');
for (const [group, [raw, gzip, brotli]] of Object.entries(groups)) {
  console.log(`${group.padEnd(25)}${String(raw).padStart(7)}${String(gzip).padStart(10)}${String(brotli).padStart(10)}`);
}

const server = await serve();
try {
  // Cold loads: each in a fresh context, with no cache and no service worker.
  const browser = await launch();
  const times = [];
  for (let i = 0; i < LOADS; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (document.getElementById('log')?.textContent) {
          window.rpsBanner = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => window.rpsBanner !== undefined, null, { timeout: PATIENCE });
    times.push(await page.evaluate(() => window.rpsBanner));
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log(
    `\nbanner after navigation, cold, ${LOADS} loads: median ${times[LOADS >> 1].toFixed(0)} ms ` +
      `(fastest ${times[0].toFixed(0)}, slowest ${times[LOADS - 1].toFixed(0)})`,
  );

  console.log('\nLighthouse     performance   FCP ms   LCP ms   TBT ms   speed index ms   CLS');
  for (const form of ['mobile', 'desktop']) {
    const lighthouse = await launchForLighthouse();
    const lhr = await audit(lighthouse, `${server.origin}/`, form, ['performance']);
    await lighthouse.close();
    const value = (id) => lhr.audits[id].numericValue;
    console.log(
      `${form.padEnd(15)}${String(Math.round(lhr.categories.performance.score * 100)).padStart(11)}` +
        ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index']
          .map((id, i) => String(Math.round(value(id))).padStart(i === 3 ? 17 : 9))
          .join('') +
        value('cumulative-layout-shift').toFixed(3).padStart(6),
    );
  }
} finally {
  await server.close();
}
