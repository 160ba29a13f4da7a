// The page in headless Chromium, played as people play it: on a desktop by
// typing, on a phone as its keyboard sends an answer. After each step the
// log must hold the console text byte for byte, each line sent echoed where
// a terminal echoes it. Every test fails on a page error, a console error,
// an HTTP error, a Content-Security-Policy violation or a request that
// leaves the page's origin.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';
import { chromium, devices } from 'playwright-core';
import { PATIENCE, chromiumPath, closeAll, launch, quiet, serve, site } from '../browse.mjs';
import { AGAIN, ENDED, MENU, PAPER_WINS, ROCK_WINS, sessions } from './sessions.mjs';

const screenshots = dirname(site);

let server;
let browser;

before(async () => {
  server = await serve();
  browser = await launch();
});

after(() => closeAll(() => browser?.close(), () => server?.close()));

// Opens a page in `context` that records every fault; check() fails the
// test with the list of them.
async function open(context) {
  const page = await context.newPage();
  const faults = [];
  await page.exposeBinding('rpsViolation', (_, text) => faults.push(`policy violation: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) =>
      window.rpsViolation(`${event.violatedDirective} blocked ${event.blockedURI}`),
    );
  });
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) faults.push(`${response.status()}: ${response.url()}`);
  });
  page.on('request', (request) => {
    if (!request.url().startsWith(server.origin + '/')) faults.push(`request outside: ${request.url()}`);
  });
  return { page, check: () => assert.deepEqual(faults, [], 'the page had faults') };
}

const logText = (page) => page.locator('#log').textContent();

// Waits until the log holds `expected`; on a time-out it fails with both
// texts, line by line.
async function logShows(page, expected) {
  try {
    await page.waitForFunction((text) => document.getElementById('log')?.textContent === text, expected, {
      timeout: PATIENCE,
    });
  } catch {
    assert.equal(await logText(page), expected, 'the log shows other text');
  }
}

// Opens the game in a fresh context with `options`, waits for its menu and
// runs `body` on the page; then fails on any fault the page had. The
// context is closed whatever happens.
async function withGame(options, body) {
  const context = await browser.newContext(options);
  try {
    const { page, check } = await open(context);
    await page.goto(`${server.origin}/`);
    await logShows(page, MENU);
    await body(page);
    check();
  } finally {
    await context.close();
  }
}

// Waits for the service worker to hold the site, as long as a slow machine
// may need.
async function workerReady(page) {
  const ready = await page.evaluate(
    (patience) =>
      Promise.race([
        navigator.serviceWorker.ready.then(() => true),
        new Promise((resolve) => setTimeout(() => resolve(false), patience)),
      ]),
    PATIENCE,
  );
  assert.ok(ready, 'no service worker took over the page');
}

async function noViolations(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  assert.deepEqual(
    violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`),
    [],
    'axe found accessibility violations',
  );
}

// How each device puts text into the field and sends it. A phone's
// keyboard inserts text rather than typing keys, and sends by Enter, by the
// Send button, or by Enter at the end of a composition.
const desktop = {
  options: { viewport: { width: 1280, height: 800 } },
  fill: (page, text) => page.keyboard.type(text, { delay: 5 }),
  send: async (page, text) => {
    await page.keyboard.type(text, { delay: 5 });
    await page.keyboard.press('Enter');
  },
  press: (page, selector) => page.click(selector),
  enter: (page) => page.keyboard.press('Enter'),
};
let phoneSends = 0;
const phone = {
  options: { ...devices['Pixel 7'], colorScheme: 'dark' },
  fill: (page, text) => page.keyboard.insertText(text),
  send: async (page, text) => {
    const way = phoneSends++ % 3;
    if (way === 0) {
      await page.keyboard.insertText(text);
      await page.keyboard.press('Enter');
    } else if (way === 1) {
      await page.keyboard.insertText(text);
      await page.tap('#send');
    } else {
      // Android: key 229 while composing, the committed text, and Enter
      // straight after.
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' });
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await cdp.send('Input.insertText', { text });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
      await page.keyboard.press('Enter');
      await cdp.detach();
    }
  },
  press: (page, selector) => page.tap(selector),
  enter: (page) => page.tap('#send'),
};

async function play(device, name, steps) {
  const context = await browser.newContext(device.options);
  try {
    const { page, check } = await open(context);
    let expected = '';
    for (const [what, text = '', reply = ''] of steps) {
      switch (what) {
        case 'start':
          await page.goto(`${server.origin}/`);
          break;
        case 'answer':
          await device.send(page, text);
          expected += text + '\n';
          break;
        case 'send':
          assert.equal(await page.locator('#answer').inputValue(), text);
          await device.enter(page);
          expected += text + '\n';
          break;
        case 'paste':
          await page.locator('#answer').evaluate((element, block) => {
            const data = new DataTransfer();
            data.setData('text/plain', block);
            element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
          }, text);
          expected += text.slice(0, text.lastIndexOf('\n') + 1);
          break;
        case 'end':
        case 'ctrl-d':
          await device.fill(page, text);
          if (what === 'end') await device.press(page, '#end-input');
          else await page.keyboard.press('Control+d');
          expected += text;
          break;
        case 'ended':
          await page.locator('#status', { hasText: text }).waitFor({ timeout: PATIENCE });
          assert.equal(await page.locator('#status').textContent(), text);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'new-game');
          assert.equal(await page.locator('#answer').isDisabled(), true);
          continue;
        case 'new-game':
          await device.press(page, '#new-game');
          expected = '';
          break;
        case 'reload':
          await page.reload();
          expected = '';
          break;
        case 'axe':
          await noViolations(page);
          continue;
        case 'screenshot':
          await page.screenshot({ path: join(screenshots, `screenshot-${name}.png`) });
          continue;
        default:
          throw new Error(`no such step: ${what}`);
      }
      expected += reply;
      await logShows(page, expected);
      // Every game starts with the answer in focus, and the field is left empty.
      if (what === 'start' || what === 'new-game' || what === 'reload') {
        assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
        assert.equal(await page.locator('#status').textContent(), '');
      }
    }
    check();
  } finally {
    await context.close();
  }
}

for (const [name, device] of Object.entries({ desktop, phone })) {
  describe(`on a ${name}`, () => {
    for (const session of sessions) {
      test(session.name, () => play(device, name, session.steps));
    }

    test('the layout fits the screen, and the answer stays in view as the log grows', () =>
      withGame(name === 'phone' ? { ...device.options, viewport: { width: 320, height: 568 } } : device.options, async (page) => {
        for (let i = 0; i < 12; i++) await device.send(page, 'rock');
        await logShows(page, MENU + 'rock\nENTER YOUR CHOICE\n'.repeat(12));
        const layout = await page.evaluate(() => {
          const log = document.getElementById('log');
          const field = document.getElementById('answer').getBoundingClientRect();
          return {
            'scrolls sideways': document.documentElement.scrollWidth > document.documentElement.clientWidth,
            "log's end in view": log.scrollHeight - log.scrollTop - log.clientHeight < 2,
            'answer in view': field.top >= 0 && field.bottom <= window.innerHeight,
            "answer's font under 16 px": parseFloat(getComputedStyle(document.getElementById('answer')).fontSize) < 16,
          };
        });
        assert.deepEqual(layout, {
          'scrolls sideways': false,
          "log's end in view": true,
          'answer in view': true,
          "answer's font under 16 px": false,
        });
      }));
  });
}

test('the answer is a labelled field that asks for a number, and the help names both prompts', () =>
  withGame({}, async (page) => {
    const field = page.getByRole('textbox', { name: 'Your answer' });
    assert.deepEqual(
      await field.evaluate((input) => [input.inputMode, input.enterKeyHint, input.autocomplete, input.spellcheck]),
      ['numeric', 'send', 'off', false],
    );
    const help = await page.locator('#hint').textContent();
    assert.match(help, /0 for rock, 1 for paper or 2 for scissors/);
    assert.match(help, /1 to stop or any other number to play again/);
  }));

test("the accessibility tree holds the game's lines", () =>
  withGame({}, async (page) => {
    await desktop.send(page, '1');
    await logShows(page, MENU + '1\n' + PAPER_WINS + 'User has won 1 games\n' + AGAIN);
    const tree = await page.locator('body').ariaSnapshot();
    for (const line of ['- log "Game"', 'WELCOME TO ROCK PAPER SCISSORS GAME', 'Paper covers the rock', 'Enter Ur Choice']) {
      assert.ok(tree.includes(line), `no "${line}" in the accessibility tree:\n${tree}`);
    }
  }));

test('Tab and Shift+Tab move through every control and out of the page', () =>
  withGame({}, async (page) => {
    // Each focused control, and whether it shows a focus ring.
    const focused = () =>
      page.evaluate(() => {
        const element = document.activeElement;
        const ring = getComputedStyle(element).outlineStyle !== 'none';
        return `${element.id || element.tagName}${ring ? ' (ring)' : ''}`;
      });
    const order = [await focused()];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    assert.deepEqual(order, ['answer (ring)', 'send (ring)', 'end-input (ring)', 'SUMMARY (ring)', 'A (ring)', 'BODY']);
    await page.focus('#answer');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'log (ring)');
    await page.keyboard.press('Shift+Tab');
    assert.doesNotMatch(await focused(), /^log/);
  }));

test('after one visit the game loads and plays with the network off', () =>
  withGame({}, async (page) => {
    await workerReady(page);
    await page.context().setOffline(true);
    await page.reload();
    await logShows(page, MENU);
    await desktop.send(page, '1');
    await logShows(page, MENU + '1\n' + PAPER_WINS + 'User has won 1 games\n' + AGAIN);
    await desktop.send(page, '1');
    await page.locator('#status', { hasText: ENDED }).waitFor({ timeout: PATIENCE });
  }));

test('Chromium finds the page installable', async () => {
  // A persistent profile: a fresh context is incognito, never installable.
  const profile = await mkdtemp(join(tmpdir(), 'rps-profile-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath(), args: quiet });
  try {
    const { page, check } = await open(context);
    await page.goto(`${server.origin}/`);
    await logShows(page, MENU);
    await workerReady(page);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    check();
  } finally {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  }
});

test('without WebAssembly the page says what it needs', async () => {
  const context = await browser.newContext();
  try {
    const { page, check } = await open(context);
    await page.addInitScript(() => {
      delete globalThis.WebAssembly;
    });
    await page.goto(`${server.origin}/`);
    await page.locator('#status', { hasText: 'WebAssembly' }).waitFor({ timeout: PATIENCE });
    assert.equal(await page.locator('#status').textContent(), 'This game needs a browser that runs WebAssembly.');
    check();
  } finally {
    await context.close();
  }
});

// The small screens a player may have: a large zoom, and phones with their
// keyboard open, which leaves about half the screen. Each plays to the end
// of a match, whose turn is the longest, and saves a screenshot.
const smallScreens = {
  'zoom-400': { viewport: { width: 320, height: 200 } },
  'zoom-200': { viewport: { width: 640, height: 400 } },
  'pixel-7-keyboard': { ...devices['Pixel 7'], viewport: { width: 412, height: 420 } },
  'phone-375-keyboard': { ...devices['Pixel 7'], viewport: { width: 375, height: 333 }, deviceScaleFactor: 2 },
};

for (const [name, options] of Object.entries(smallScreens)) {
  test(`on a small screen (${name}) the lines since the last answer and the field are all in view`, () =>
    withGame(options, async (page) => {
      const device = options.isMobile ? phone : desktop;
      let expected = MENU;
      for (const [answer, reply] of [
        ['1', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
        ['0', MENU],
        ['0', ROCK_WINS + 'User has won 2 games\nUser has won 1 matches\n' + AGAIN],
      ]) {
        await device.send(page, answer);
        expected += `${answer}\n${reply}`;
        await logShows(page, expected);
      }
      // The turn's scrolling is drawn by the second frame after it.
      await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
      await page.screenshot({ path: join(screenshots, `screenshot-${name}.png`) });
      const seen = await page.evaluate(() => {
        const log = document.getElementById('log');
        const turn = log.lastElementChild;
        const text = turn.firstChild;
        // The turn's lines after its echoed answer.
        const range = document.createRange();
        range.setStart(text, text.data.indexOf('\n') + 1);
        range.setEnd(turn.lastChild, turn.lastChild.length);
        const lines = range.getBoundingClientRect();
        const box = log.getBoundingClientRect();
        const field = document.getElementById('answer').getBoundingClientRect();
        const screen = window.visualViewport;
        const inView = (rect) => rect.top >= -0.5 && rect.bottom <= screen.height + 0.5;
        return {
          'scrolls sideways': document.documentElement.scrollWidth > document.documentElement.clientWidth,
          'lines in the log box': lines.top >= box.top - 0.5 && lines.bottom <= box.bottom + 0.5,
          'lines on the screen': inView(lines),
          'field on the screen': inView(field),
          'field in focus': document.activeElement.id === 'answer',
        };
      });
      assert.deepEqual(seen, {
        'scrolls sideways': false,
        'lines in the log box': true,
        'lines on the screen': true,
        'field on the screen': true,
        'field in focus': true,
      });
    }));
}

// Where every part of the page is, to the pixel.
const layout = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      ['h1', '#log', '.controls', '.help', 'footer'].map((selector) => {
        const { x, y, width, height } = document.querySelector(selector).getBoundingClientRect();
        return [selector, [x, y, width, height].map(Math.round).join(' ')];
      }),
    ),
  );

test('nothing moves when a game ends, at any width', async () => {
  for (const width of [320, 375, 768, 1280]) {
    await withGame({ viewport: { width, height: 700 } }, async (page) => {
      await desktop.send(page, '1');
      await logShows(page, MENU + '1\n' + PAPER_WINS + 'User has won 1 games\n' + AGAIN);
      const during = await layout(page);
      await desktop.send(page, '1');
      await page.locator('#status', { hasText: ENDED }).waitFor({ timeout: PATIENCE });
      assert.deepEqual(await layout(page), during, `at ${width} px the page moved at the end`);
      const [status, button] = await page.evaluate(() =>
        ['#status', '#new-game'].map((selector) => document.querySelector(selector).getBoundingClientRect().top),
      );
      assert.ok(Math.abs(status - button) < 20, `at ${width} px the status and New game are on two rows`);
    });
  }
});

test('without JavaScript the message comes first and no form shows', async () => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  try {
    const page = await context.newPage();
    await page.goto(`${server.origin}/`);
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll('main > *, main p, form, details, #game')]
        .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden')
        .map((element) => element.id || element.tagName.toLowerCase()),
    );
    assert.deepEqual([...new Set(shown)], ['h1', 'noscript', 'p']);
    assert.match(await page.locator('main noscript p').textContent(), /needs JavaScript/);
  } finally {
    await context.close();
  }
});

test('a failed load says so, and Try again takes the focus and then starts the game', async () => {
  const context = await browser.newContext();
  try {
    // The module's request fails as it does offline before any visit.
    const module = /rps\.[0-9a-f]+\.wasm$/;
    await context.route(module, (route) => route.abort('internetdisconnected'));
    const page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await page.locator('#status', { hasText: 'could not be loaded' }).waitFor({ timeout: PATIENCE });
    assert.equal(
      await page.locator('#status').textContent(),
      'The game could not be loaded: the connection failed. Check that you are online, then try again.',
    );
    assert.equal(await page.evaluate(() => document.activeElement.id), 'retry');
    await context.unroute(module);
    await page.keyboard.press('Enter');
    await logShows(page, MENU);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
    assert.equal(await page.locator('#status').textContent(), '');
  } finally {
    await context.close();
  }
});

test('opened from a file, the page says how to serve it', async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`file://${site}/index.html`);
    await page.locator('#not-started').waitFor({ state: 'visible', timeout: PATIENCE });
    await page.waitForFunction(() => getComputedStyle(document.getElementById('not-started')).visibility === 'visible', null, {
      timeout: PATIENCE,
    });
    assert.match(await page.locator('#not-started').textContent(), /make serve-web.*static web host/);
  } finally {
    await context.close();
  }
});

test('the footer is a landmark of its own, outside main', () =>
  withGame({}, async (page) => {
    assert.equal(await page.getByRole('contentinfo').count(), 1);
    assert.equal(await page.evaluate(() => document.querySelector('footer').closest('main')), null);
  }));
