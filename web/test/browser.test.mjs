// The page in headless Chromium, played as a person plays it: keys typed
// one by one, each answer only once its prompt is on the screen, and what
// the terminal shows compared with the console text byte for byte, the
// answers echoed. Any page error, console error or request that leaves the
// page's origin fails the test.
//
// RPS_SITE names the site's folder (default: build-web/site), CHROMIUM the
// browser (default: chromium on the PATH).
import { execFileSync } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = resolve(process.env.RPS_SITE ?? join(root, 'build-web', 'site'));
const screenshot = join(dirname(site), 'screenshot.png');

const MENU = `WELCOME TO ROCK PAPER SCISSORS GAME

{0} ROCK
{1} PAPER
{2} SCISSORS

ENTER YOUR CHOICE
`;
const AGAIN = `DO U WANNA QUIT OR PLAY AGAIN
press 1 to quit
press 0 to play agin
Enter Ur Choice
`;

// Serves the site's files, and nothing outside it, on 127.0.0.1.
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
};
function serve() {
  const server = createServer(async (request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path.endsWith('/')) path += 'index.html';
    const file = join(site, path);
    try {
      if (!file.startsWith(site + '/') || !(await stat(file)).isFile()) throw new Error();
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => server.listen(0, '127.0.0.1', () => ready(server)));
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on the PATH (Debian: apt-get install chromium); or set CHROMIUM');
  }
}

let server;
let origin;
let browser;

before(async () => {
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    // Nothing of Chromium's own reaches for the network.
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page that records its errors and every request outside its origin.
async function open() {
  const page = await browser.newPage();
  const faults = [];
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) faults.push(`${response.status()}: ${response.url()}`);
  });
  page.on('request', (request) => {
    if (!request.url().startsWith(origin + '/')) faults.push(`request outside: ${request.url()}`);
  });
  return { page, faults };
}

// What the terminal shows, with its empty last lines dropped.
const screen = (page) => page.evaluate(() => window.rpsScreen());

// Waits until the terminal shows `expected`, then returns; on a time-out it
// fails with both texts, line by line.
async function shows(page, expected) {
  const want = expected.replace(/\n+$/, '');
  try {
    await page.waitForFunction((text) => window.rpsScreen?.() === text, want, { timeout: 10000 });
  } catch {
    assert.equal(await screen(page), want, 'the terminal shows other text');
  }
}

// Types keys one at a time, as a person does.
const type = (page, keys) => page.keyboard.type(keys, { delay: 10 });

// A run of the game on the page, and what its terminal should show so far.
function session(page) {
  let expected = '';
  return {
    // The game writes `text`.
    shows: async (text) => {
      expected += text;
      await shows(page, expected);
    },
    // Types `keys` and Enter, once the prompt is there; the terminal echoes
    // `echoed` and the game replies with `reply`.
    answer: async (keys, reply, echoed = keys) => {
      await type(page, keys);
      await page.keyboard.press('Enter');
      expected += echoed + '\n' + reply;
      await shows(page, expected);
    },
  };
}

// The status line once the game has ended.
async function ended(page) {
  await page.locator('#status', { hasText: 'ended' }).waitFor({ timeout: 10000 });
  return page.locator('#status').textContent();
}

test('two sessions play as a console would show them', async () => {
  const { page, faults } = await open();
  await page.goto(`${origin}/`);
  // The terminal has the focus: typing needs no click.
  const first = session(page);
  await first.shows(MENU);
  // A word that is no number asks again.
  await first.answer('rock', 'ENTER YOUR CHOICE\n');
  // Backspace mends the line before Enter: "12" becomes "1", paper.
  await type(page, '12');
  await page.keyboard.press('Backspace');
  await first.answer(
    '',
    'Computer chooses rock\nUser chooses paper\nPaper covers the rock\n' +
      'User has won this game\nUser has won 1 games\n' +
      AGAIN,
    '1',
  );
  // A number too large plays on; rock wins the user's match.
  await first.answer('99999999999', MENU);
  await first.answer(
    '0',
    'computer chooses scissors\nuser chooses rock\nRock blunts the scissors\n' +
      'user has won this game\nUser has won 2 games\nUser has won 1 matches\n' +
      AGAIN,
  );
  // Paper twice against scissors: the computer's match.
  const lost = 'computer chooses scissors\nuser chooses paper\nscissor cuts the paper\n' +
    'Computer has won this game\n';
  await first.answer('0', MENU);
  await first.answer('1', lost + 'Computer has won 1 games\n' + AGAIN);
  await first.answer('0', MENU);
  await first.answer('1', lost + 'Computer has won 2 games\nComputer has won 1 matches\n' + AGAIN);
  // Ctrl-D on an empty line ends the input at the next menu.
  await first.answer('0', MENU);
  await page.keyboard.press('Control+d');
  assert.equal(await ended(page), 'The game ended with exit status 0.');
  await first.shows('');
  await page.screenshot({ path: screenshot });

  // New game: a fresh run, whose computer starts its sequence again.
  await page.click('#new-game');
  const second = session(page);
  await second.shows(MENU);
  assert.equal(await page.locator('#status').textContent(), '');
  await second.answer(
    '2',
    'Computer chooses rock\nUser chooses scissors\nRock blunts the scissors\n' +
      'Computer has won this game\nComputer has won 1 games\n' +
      AGAIN,
  );
  await second.answer('1', '');
  assert.equal(await ended(page), 'The game ended with exit status 0.');

  assert.deepEqual(faults, []);
  await page.close();
});

test('the banner comes soon after navigation', async (t) => {
  const { page, faults } = await open();
  const times = [];
  for (let i = 0; i < 10; i++) {
    const start = performance.now();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.rpsScreen?.().startsWith('WELCOME'), null, { timeout: 10000 });
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  t.diagnostic(`navigation to banner, median of 10: ${((times[4] + times[5]) / 2).toFixed(0)} ms`);
  assert.deepEqual(faults, []);
  await page.close();
});

test('without WebAssembly the page says what it needs', async () => {
  const { page } = await open();
  await page.addInitScript(() => {
    delete globalThis.WebAssembly;
  });
  await page.goto(`${origin}/`);
  await page.locator('#status', { hasText: 'WebAssembly' }).waitFor({ timeout: 10000 });
  assert.equal(
    await page.locator('#status').textContent(),
    'This game needs a browser that runs WebAssembly.',
  );
  await page.close();
});
