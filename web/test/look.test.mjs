// What each engine draws its own way, in Chromium, Firefox ESR and
// WebKitGTK, in both colour schemes: the focus ring of each control
// however the focus moved there, and the order Tab and Shift+Tab take;
// the log at 320 px and at 400% zoom, its banner on one line, and its
// scrollbar in the scheme's colours.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { engines, logShows, playTurns, waitFor, withVisitor } from './engines.mjs';
import { closeAll, until } from '../browse.mjs';
import { hostSites, site } from './harness.mjs';
import { contrast, decodePng, luminance } from './png.mjs';
import { ENDED, MENU, QUIT, askAgain, answers, replies, turns } from './sessions.mjs';

const screenshots = dirname(site);

// The focused element, what its outline is, and where that ring is drawn,
// for ringName() and ringDrawn() to judge.
function focusRing() {
  const element = document.activeElement;
  const style = getComputedStyle(element);
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return {
    id: element.id || element.tagName,
    focus: element.matches(':focus'),
    style: style.outlineStyle,
    colours: [style.outlineColor, getComputedStyle(document.body).backgroundColor],
    box: { left, top, right, bottom },
    offset: parseFloat(style.outlineOffset) || 0,
    width: parseFloat(style.outlineWidth) || 0,
    innerWidth: window.innerWidth,
  };
}

// The focused element's name, with " (ring)" where its ring is seen:
// :focus matches (the window has the keyboard), an outline of 2 px or
// more, at 3:1 or more against the page (WCAG's contrast for what is not
// text).
function ringName(ring) {
  const [outline, page] = ring.colours.map((colour) => luminance(colour.match(/[\d.]+/g).slice(0, 3).map(Number)));
  const seen = ring.focus && ring.style !== 'none' && ring.width >= 2 && contrast(outline, page) >= 3;
  return `${ring.id}${seen ? ' (ring)' : ''}`;
}

const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];

// Whether the screenshot `shot` shows the ring of focusRing()'s `ring`:
// along each side of the element, the middle of the ring's band stands out
// at 3:1 or more from the middle of the gap that its offset leaves between
// it and the element (medians of points along the side). A blank shot, or
// one without the ring, has the two alike. Gives the sides that fall
// short, with their contrast (a side out of the shot is passed over).
function ringDrawn(shot, ring) {
  const scale = shot.width / ring.innerWidth;
  const { left, top, right, bottom } = ring.box;
  const band = ring.offset + ring.width / 2;
  const gap = ring.offset / 2;
  // Each side: the point at fraction f along it, `d` px outside the box;
  // levels() samples the middle four fifths of a side.
  const sides = {
    top: (f, d) => [left + f * (right - left), top - d],
    bottom: (f, d) => [left + f * (right - left), bottom + d],
    left: (f, d) => [left - d, top + f * (bottom - top)],
    right: (f, d) => [right + d, top + f * (bottom - top)],
  };
  const levels = (side, d) => {
    const found = [];
    for (let i = 2; i <= 18; i++) {
      const [x, y] = side(i / 20, d).map((v) => Math.floor(v * scale));
      if (x >= 0 && y >= 0 && x < shot.width && y < shot.height) found.push(luminance(shot.at(x, y)));
    }
    return found;
  };
  const short = [];
  let looked = 0;
  for (const [name, side] of Object.entries(sides)) {
    const [inBand, inGap] = [levels(side, band), levels(side, gap)];
    if (!inBand.length || !inGap.length) continue;
    looked++;
    const seen = contrast(median(inBand), median(inGap));
    if (seen < 3) short.push(`${name} ${seen.toFixed(1)}:1`);
  }
  return looked ? short : ['out of the shot'];
}

// The focused element as focusRing() names it, and, when its ring is not
// drawn in a screenshot of the page (saved at `path`, if named), which
// sides of it fall short. The ring is placed as it was both before and
// after the shot, so that a page still moving (New game shifts as the
// status is written) is shot again.
async function ringShown(visitor, path) {
  let ring;
  const shot = await until(async () => {
    ring = await visitor.evaluate(focusRing);
    const taken = await visitor.screenshot(path);
    return JSON.stringify(await visitor.evaluate(focusRing)) === JSON.stringify(ring) && taken;
  }, 'the focused element staying put for a screenshot');
  const short = ringDrawn(decodePng(shot), ring);
  return short.length ? `${ringName(ring)}, not drawn: ${short.join(', ')}` : ringName(ring);
}

// The game in two frames of 320 px, the width of a phone and of a window
// of 1280 by 800 at 400% zoom, which no MiniBrowser window is.
const FRAMES = { tall: 700, zoom: 200 };
const framePage = `<!doctype html><title>frames</title><link rel="icon" href="data:,">${Object.entries(FRAMES)
  .map(([id, height]) => `<iframe id="${id}" src="/" width="320" height="${height}" style="border:0"></iframe>`)
  .join('')}`;

// In frame `id`: the log's text, the banner's lines, whether the log
// scrolls, where each part of the page is laid out, and how far the page
// is scrolled.
function inFrame(id) {
  const page = document.getElementById(id).contentDocument;
  const log = page.getElementById('log');
  if (!log) return null;
  const first = log.firstElementChild?.firstChild ?? log.firstChild;
  const banner = page.createRange();
  if (first) {
    banner.setStart(first, 0);
    banner.setEnd(first, Math.min(35, first.length));
  }
  const parts = ['h1', '#log', '.controls', '.help', 'footer'].map((selector) => {
    const { x, y, width, height } = page.querySelector(selector).getBoundingClientRect();
    return `${selector} ${[x, y + page.defaultView.scrollY, width, height].map(Math.round).join(' ')}`;
  });
  const frame = document.getElementById(id).getBoundingClientRect();
  const box = log.getBoundingClientRect();
  return {
    text: log.textContent,
    status: page.getElementById('status').textContent,
    bannerLines: first ? banner.getClientRects().length : 0,
    scrolls: log.scrollHeight > log.clientHeight,
    parts,
    scrolled: Math.round(page.defaultView.scrollY),
    // The strip at the log's right edge, inside its border, where its
    // scrollbar is drawn, whether it takes room or lies over the text.
    strip: {
      left: frame.left + box.right - 1 - Math.max(6, log.offsetWidth - log.clientWidth - 2),
      right: frame.left + box.right - 1,
      top: frame.top + box.top + 1,
      bottom: frame.top + box.bottom - 1,
    },
  };
}

function sendInFrame({ id, lines }) {
  const page = document.getElementById(id).contentDocument;
  for (const line of lines) {
    page.getElementById('answer').value = line;
    page.getElementById('play').requestSubmit();
  }
}

for (const name of ['chromium', 'firefox', 'webkit']) {
  for (const scheme of ['light', 'dark']) {
    describe(`the page in ${name}, ${scheme} scheme`, () => {
      let engine;
      let host;
      let frames;
      before(async () => {
        engine = await engines[name]({ scheme });
        frames = await mkdtemp(join(tmpdir(), 'rps-frames-'));
        await writeFile(join(frames, 'index.html'), framePage);
        host = await hostSites({ '/': site, '/frames/': frames });
      });
      after(() => closeAll(() => engine?.close(), () => host?.close(), () => frames && rm(frames, { recursive: true, force: true })));

      test('the field and every control show a focus ring, whether the page, Tab or Shift+Tab moved the focus', () =>
        withVisitor(engine, {}, async (visitor) => {
          await visitor.goto(`${host.origin}/`);
          await logShows(visitor, MENU);
          assert.equal(await visitor.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
          await waitFor(visitor, () => document.activeElement.id === 'answer');
          const order = [await ringShown(visitor, join(screenshots, `screenshot-focus-${name}-${scheme}.png`))];
          for (const key of ['Shift+Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab']) {
            await visitor.press(key);
            order.push(await ringShown(visitor));
          }
          assert.deepEqual(order, ['answer (ring)', 'log (ring)', 'answer (ring)', 'send (ring)', 'end-input (ring)', 'SUMMARY (ring)', 'A (ring)']);
          await visitor.focus('#answer');
          await playTurns(visitor, turns(0), MENU);
          await waitFor(visitor, () => document.activeElement.id === 'new-game');
          assert.equal(await ringShown(visitor), 'new-game (ring)', 'New game, focused by the page at the end');
        }));

      test("the page's theme colour is its background's, and the Licences page is in the scheme's colours", () =>
        withVisitor(engine, {}, async (visitor) => {
          const rgb = (colour) =>
            colour.startsWith('#') ? [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)) : colour.match(/[\d.]+/g).slice(0, 3).map(Number);
          await visitor.goto(`${host.origin}/`);
          await logShows(visitor, MENU);
          const [theme, page] = await visitor.evaluate(() => [
            [...document.querySelectorAll('meta[name="theme-color"]')].find((meta) => !meta.media || matchMedia(meta.media).matches)?.content,
            getComputedStyle(document.body).backgroundColor,
          ]);
          assert.deepEqual(rgb(theme ?? '#'), rgb(page), "the theme colour is not the page's background");
          // The Licences page has no style sheet: its canvas, as drawn, and
          // its text are the browser's own colours for the scheme.
          await visitor.goto(`${host.origin}/licenses/`);
          await waitFor(visitor, () => document.readyState === 'complete');
          const canvas = luminance(decodePng(await visitor.screenshot()).at(3, 3));
          const text = luminance(rgb(await visitor.evaluate(() => getComputedStyle(document.body).color)));
          assert.ok(scheme === 'dark' ? canvas < 0.1 : canvas > 0.6, `the Licences page's background is of luminance ${canvas.toFixed(2)}`);
          assert.ok(contrast(canvas, text) >= 4.5, `the Licences page's text is at contrast ${contrast(canvas, text).toFixed(1)}`);
        }));

      // Past either end the focus goes on, out of the page or round to its
      // other end as the engine has it; each time in a fresh window, since
      // one that the focus has left takes no more keys.
      if (scheme === 'light') {
        test('Tab past the last control and Shift+Tab before the first move the focus on', async () => {
          for (const [keys, end] of [
            [['Tab', 'Tab', 'Tab', 'Tab', 'Tab'], 'A'],
            [['Shift+Tab', 'Shift+Tab'], 'log'],
          ]) {
            await withVisitor(engine, {}, async (visitor) => {
              await visitor.goto(`${host.origin}/`);
              await logShows(visitor, MENU);
              await waitFor(visitor, () => document.activeElement.id === 'answer');
              const at = () => document.activeElement?.id || document.activeElement?.tagName;
              for (const key of keys.slice(0, -1)) await visitor.press(key);
              assert.equal(await visitor.evaluate(at), end);
              await visitor.press(keys.at(-1));
              assert.notEqual(await visitor.evaluate(at), end, `${keys.at(-1)} stays on ${end}`);
            });
          }
        });
      }

      test("at 320 px and at 400% zoom the banner keeps to one line, scrollbar or not, nothing moves at a game's end, and the log's scrollbar is in the scheme's colours", () =>
        withVisitor(engine, {}, async (visitor) => {
          await visitor.goto(`${host.origin}/frames/`);
          for (const id of Object.keys(FRAMES)) {
            const shows = async (text) => {
              const seen = await waitFor(visitor, (arg) => document.getElementById(arg.id).contentDocument?.getElementById('log')?.textContent === arg.text, { id, text });
              if (!seen) assert.equal((await visitor.evaluate(inFrame, id))?.text, text, `in the ${id} frame the log shows other text`);
              return visitor.evaluate(inFrame, id);
            };
            assert.equal((await shows(MENU)).bannerLines, 1, `in the ${id} frame the banner wraps`);
            let full;
            for (let i = 1; i <= 14; i++) {
              await visitor.evaluate(sendInFrame, { id, lines: ['rock'] });
              full = await shows(MENU + `rock\n${askAgain(MENU)}`.repeat(i));
            }
            assert.deepEqual([full.scrolls, full.bannerLines], [true, 1], `in the ${id} frame, beside the log's scrollbar, the banner wraps`);
            // The log's track, the most of its strip, light or dark as the page.
            const shot = decodePng(await visitor.screenshot(join(screenshots, `screenshot-scrollbar-${name}-${scheme}-${id}.png`)));
            const scale = shot.width / (await visitor.evaluate(() => window.innerWidth));
            const levels = [];
            for (let y = Math.ceil(full.strip.top * scale); y < full.strip.bottom * scale; y += 2) {
              for (let x = Math.ceil(full.strip.left * scale); x < full.strip.right * scale; x++) levels.push(luminance(shot.at(x, y)));
            }
            const level = median(levels);
            assert.ok(scheme === 'dark' ? level < 0.1 : level > 0.6, `in the ${id} frame the log's scrollbar strip is of luminance ${level.toFixed(2)}`);
            await visitor.evaluate(sendInFrame, { id, lines: [answers[0]] });
            const during = await shows(`${full.text}${answers[0]}\n${replies[1]}`);
            await visitor.evaluate(sendInFrame, { id, lines: [QUIT] });
            assert.ok(await waitFor(visitor, (arg) => document.getElementById(arg).contentDocument.getElementById('status').textContent !== '', id));
            const ended = await visitor.evaluate(inFrame, id);
            assert.equal(ended.status, ENDED);
            assert.deepEqual(ended.parts, during.parts, `in the ${id} frame the page moved at the end`);
            // WebKit scrolls a frame back to its top when the focus moves
            // at the end; a WebKit window at its smallest stays put.
            if (name !== 'webkit') assert.equal(ended.scrolled, during.scrolled, `in the ${id} frame the page scrolled at the end`);
          }
        }));
    });
  }
}
