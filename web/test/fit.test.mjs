// The page on every size of screen a player may have: a desktop, a phone,
// a large zoom, large text, and a phone with its keyboard open. In each, the
// page fits its width, every control is whole, and the lines since the
// last answer and the field stay in view; nothing moves when a game ends.
// In Chromium, Firefox ESR and, where its window can be that narrow,
// WebKitGTK; each leaves a screenshot in build/web/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { describeIn, framePainted, logShows, playTurns, sendAnswer, statusSays, withVisitor } from './engines.mjs';
import { site } from './harness.mjs';
import { ENDED, MENU, QUIT, askAgain, turns } from './sessions.mjs';

const screenshots = dirname(site);

// The turns to the end of the first game, whose last turn is as long as
// any in the recorded session.
const GAME = turns(0, 1);

// What a player sees of the page: whether it scrolls sideways, every
// control whole and on the screen's width, the field wide enough for three
// digits, the lines of the last turn after its echoed answer in the log's
// box and on the screen, and the field on the screen and in focus.
function seen() {
  const root = document.documentElement;
  const screen = window.visualViewport;
  const inView = (rect) => rect.top >= -0.5 && rect.bottom <= screen.height + 0.5;
  const field = document.getElementById('answer');
  const cut = [...document.querySelectorAll('#play button, #play input, .end button:not([hidden]), summary, footer a')]
    .filter((control) => control.getClientRects().length > 0)
    .filter((control) => {
      const box = control.getBoundingClientRect();
      // A box's own content wider than the box (an inline one has none).
      const overflows = getComputedStyle(control).display !== 'inline' && control.scrollWidth > control.clientWidth + 1;
      return box.left < -0.5 || box.right > root.clientWidth + 0.5 || overflows;
    })
    .map((control) => control.id || control.tagName);
  // The field's room for text, and three digits in its font.
  const style = getComputedStyle(field);
  // (Firefox's clientWidth of a field leaves its padding out.)
  const room = ['borderLeftWidth', 'borderRightWidth', 'paddingLeft', 'paddingRight'].reduce(
    (width, side) => width - parseFloat(style[side]),
    field.getBoundingClientRect().width,
  );
  const digits = document.createElement('span');
  Object.assign(digits.style, { font: style.font, position: 'absolute', visibility: 'hidden', whiteSpace: 'pre' });
  digits.textContent = '000';
  document.body.append(digits);
  const needed = digits.getBoundingClientRect().width;
  digits.remove();
  const log = document.getElementById('log');
  const turn = log.lastElementChild;
  const text = turn.firstChild;
  const range = document.createRange();
  range.setStart(text, text.data.indexOf('\n') + 1);
  range.setEnd(turn.lastChild, turn.lastChild.length);
  const lines = range.getBoundingClientRect();
  const box = log.getBoundingClientRect();
  // The banner, the log's first line, may wrap with large text, but only
  // between its words.
  const first = log.firstElementChild.firstChild;
  const banner = first.data.slice(0, first.data.indexOf('\n'));
  const broken = [...banner.matchAll(/\S+/g)]
    .filter(({ 0: word, index }) => {
      const part = document.createRange();
      part.setStart(first, index);
      part.setEnd(first, index + word.length);
      return part.getClientRects().length > 1;
    })
    .map(({ 0: word }) => word);
  return {
    'scrolls sideways': root.scrollWidth > root.clientWidth,
    'controls cut off': cut,
    'field holds 3 digits': room >= needed,
    "banner's words broken": broken,
    // Smaller, a phone zooms in on the field as it takes the focus.
    "field's text 16 px or more": parseFloat(style.fontSize) >= 16,
    "log's end in view": log.scrollHeight - log.scrollTop - log.clientHeight < 2,
    'lines in the log box': lines.top >= box.top - 0.5 && lines.bottom <= box.bottom + 0.5,
    'lines on the screen': inView(lines),
    'field on the screen': inView(field.getBoundingClientRect()),
    'field in focus': document.activeElement.id === 'answer',
  };
}

const FITS = {
  'scrolls sideways': false,
  'controls cut off': [],
  'field holds 3 digits': true,
  "banner's words broken": [],
  "field's text 16 px or more": true,
  "log's end in view": true,
  'lines in the log box': true,
  'lines on the screen': true,
  'field on the screen': true,
  'field in focus': true,
};

// Plays to the end of the first game, saves a screenshot once the last turn's
// scrolling is drawn, and checks what the player sees.
async function playsAndFits(visitor, origin, shot) {
  await visitor.goto(`${origin}/`);
  await logShows(visitor, MENU);
  await playTurns(visitor, GAME, MENU);
  await visitor.evaluate(framePainted);
  await visitor.screenshot(join(screenshots, `screenshot-${shot}.png`));
  assert.deepEqual(await visitor.evaluate(seen), FITS, shot);
}

// The screens, each with the engines that can show it: a large zoom, and
// phones with their keyboard open, which leaves about half the screen.
const SCREENS = {
  desktop: { viewport: { width: 1280, height: 800 }, in: ['chromium', 'firefox', 'webkit'] },
  phone: { viewport: { width: 320, height: 568 }, device: 'phone', in: ['chromium'] },
  'zoom-400': { viewport: { width: 320, height: 200 }, in: ['chromium', 'firefox'] },
  'zoom-200': { viewport: { width: 640, height: 400 }, in: ['chromium', 'firefox'] },
  'pixel-7-keyboard': { viewport: { width: 412, height: 420 }, device: 'phone', in: ['chromium'] },
  'phone-375-keyboard': { viewport: { width: 375, height: 333 }, device: 'phone', scale: 2, in: ['chromium'] },
};

// Large text, as a player sets the browser's default font size in its
// settings, on a phone's width; MiniBrowser has no such setting.
const TEXT_SIZES = [20, 24, 32];

// Where every part of the page is, to the pixel.
const layout = () =>
  Object.fromEntries(
    ['h1', '#log', '.controls', '.help', 'footer'].map((selector) => {
      const { x, y, width, height } = document.querySelector(selector).getBoundingClientRect();
      return [selector, [x, y, width, height].map(Math.round).join(' ')];
    }),
  );

for (const name of ['chromium', 'firefox', 'webkit']) {
  describeIn(`in ${name}`, name, {}, (the) => {

    for (const [screen, { in: where, ...options }] of Object.entries(SCREENS)) {
      if (!where.includes(name)) continue;
      test(`on a ${screen} screen the page fits and the lines since the last answer and the field are in view`, () =>
        withVisitor(the.engine, options, (visitor) => playsAndFits(visitor, the.host.origin, `${screen}-${name}`)));
    }

    test('the answer stays in view as the log grows past the screen', () =>
      withVisitor(the.engine, {}, async (visitor) => {
        await visitor.goto(`${the.host.origin}/`);
        await logShows(visitor, MENU);
        await playTurns(visitor, Array(12).fill(['rock', askAgain(MENU)]), MENU);
        assert.deepEqual(await visitor.evaluate(seen), FITS);
      }));

    test('nothing moves when a game ends, at any width', async () => {
      for (const width of [320, 375, 768, 1280].filter((w) => w >= (the.engine.minWidth ?? 0))) {
        await withVisitor(the.engine, { viewport: { width, height: 700 } }, async (visitor) => {
          await visitor.goto(`${the.host.origin}/`);
          await logShows(visitor, MENU);
          await playTurns(visitor, GAME, MENU);
          const during = await visitor.evaluate(layout);
          await sendAnswer(visitor, QUIT);
          await statusSays(visitor, ENDED);
          assert.deepEqual(await visitor.evaluate(layout), during, `at ${width} px the page moved at the end`);
          const [status, button] = await visitor.evaluate(() =>
            ['#status', '#new-game'].map((selector) => document.querySelector(selector).getBoundingClientRect().top),
          );
          assert.ok(Math.abs(status - button) < 20, `at ${width} px the status and New game are on two rows`);
        });
      }
    });
  });
}

for (const name of ['chromium', 'firefox']) {
  for (const fontSize of TEXT_SIZES) {
    describeIn(`in ${name} with text of ${fontSize} px`, name, { fontSize }, (the) => {
      test('at 320 px the page fits its width, every control is whole, the field holds 3 digits and the banner breaks only between words', () =>
        withVisitor(the.engine, { viewport: { width: 320, height: 568 } }, (visitor) =>
          playsAndFits(visitor, the.host.origin, `text-${fontSize}-${name}`),
        ));
    });
  }
}
