// node make-icons.mjs: draws the app icons, site/icon-192.png and
// site/icon-512.png, from site/favicon.svg in headless Chromium, and makes
// them small with optipng (Debian: optipng). The PNGs are committed, since
// another Chromium may draw other bytes; run this again after a change to
// the SVG. CHROMIUM names the browser.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const site = join(dirname(fileURLToPath(import.meta.url)), 'site');
const svg = await readFile(join(site, 'favicon.svg'), 'utf8');
const browser = await chromium.launch({
  executablePath:
    process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
});
for (const size of [192, 512]) {
  const page = await browser.newPage({ viewport: { width: size, height: size } });
  await page.setContent(
    `<style>html,body{margin:0}svg{display:block;width:${size}px;height:${size}px}</style>${svg}`,
  );
  await page.screenshot({ path: join(site, `icon-${size}.png`) });
  await page.close();
}
await browser.close();
execFileSync('optipng', ['-quiet', '-o7', '-strip', 'all', join(site, 'icon-192.png'), join(site, 'icon-512.png')]);
