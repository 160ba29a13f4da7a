// The three browser engines behind one small interface, for the tests that
// run in each: Chromium (Playwright), Firefox ESR (puppeteer over WebDriver
// BiDi) and WebKitGTK (WebDriver, MiniBrowser under Xvfb).
//
// start({ scheme }) gives an engine, in the light or the dark colour
// scheme; its visitor() a fresh browsing profile with one
// page: goto, reload, evaluate(fn, arg), type and press keys into the
// focused element, click, screenshot(path) (gives the PNG of the viewport,
// and saves it when a path is named), faults() (page errors, console errors,
// Content-Security-Policy violations, HTTP errors) and close.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { PATIENCE, closeAll, launch, until } from '../browse.mjs';
import { NO_SESSION, launchFirefox, startWebKit, startXvfb } from './harness.mjs';
import { decodePng } from './png.mjs';

// Records policy violations where the page's own script cannot miss them.
const watchPolicy = () => {
  globalThis.rpsFaults = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    globalThis.rpsFaults.push(`policy violation: ${event.violatedDirective} blocked ${event.blockedURI}`),
  );
};

const watchPage = () => {
  if (globalThis.rpsFaults) return;
  globalThis.rpsFaults = [];
  const fault = (text) => globalThis.rpsFaults.push(text);
  document.addEventListener('securitypolicyviolation', (event) =>
    fault(`policy violation: ${event.violatedDirective} blocked ${event.blockedURI}`),
  );
  window.addEventListener('error', (event) => fault(`page error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => fault(`page error: ${event.reason}`));
  const error = console.error;
  console.error = (...args) => {
    fault(`console error: ${args.join(' ')}`);
    error.apply(console, args);
  };
};

// Records in `faults` a page's uncaught errors, console errors and failed
// responses; Playwright's and Puppeteer's pages report them alike.
function watchFaults(page, faults) {
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) faults.push(`${response.status()}: ${response.url()}`);
  });
}

// A visitor over a Playwright or a Puppeteer page, whose calls are alike;
// `own` holds what the engine does its own way.
function pageVisitor(page, context, faults, own) {
  return {
    page,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text, { delay: 5 }),
    click: (selector) => page.click(selector),
    screenshot: (path) => page.screenshot({ path }),
    faults: async () => [...faults, ...(await page.evaluate(() => globalThis.rpsFaults ?? []).catch(() => []))],
    close: () => context.close(),
    ...own,
  };
}

async function chromiumEngine({ scheme = 'light' } = {}) {
  const browser = await launch();
  return {
    name: 'Chromium',
    async visitor(viewport = { width: 1280, height: 800 }) {
      const context = await browser.newContext({ viewport, colorScheme: scheme });
      const page = await context.newPage();
      const faults = [];
      await page.addInitScript(watchPolicy);
      watchFaults(page, faults);
      return pageVisitor(page, context, faults, {
        press: (key) => page.keyboard.press(key === 'ctrl-d' ? 'Control+d' : key),
      });
    },
    close: () => browser.close(),
  };
}

async function firefoxEngine({ scheme = 'light' } = {}) {
  const browser = await launchFirefox({
    extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1 },
  });
  return {
    name: 'Firefox',
    async visitor(viewport = { width: 1280, height: 800 }) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      const faults = [];
      await page.evaluateOnNewDocument(watchPolicy);
      watchFaults(page, faults);
      return pageVisitor(page, context, faults, {
        press: async (key) => {
          if (key !== 'ctrl-d') return page.keyboard.press(key);
          await page.keyboard.down('Control');
          await page.keyboard.press('d');
          await page.keyboard.up('Control');
        },
        // Firefox gives a page's own paste event no data: the text goes
        // through the clipboard, written while a click's activation lasts,
        // and Ctrl+V pastes it.
        paste: async (text) => {
          await page.click('#answer');
          await page.evaluate((block) => navigator.clipboard.writeText(block), text);
          await page.keyboard.down('Control');
          await page.keyboard.press('v');
          await page.keyboard.up('Control');
        },
      });
    },
    close: () => browser.close(),
  };
}

// Resolves once the page has drawn a frame since the call: the second
// animation frame comes only after the first was painted.
const framePainted = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));

// Marks the viewport's top left pixel in `colour`, or, given null, takes
// the mark away.
const MARK = [255, 0, 255];
function markCorner(colour) {
  document.getElementById('rps-frame-mark')?.remove();
  if (!colour) return;
  const mark = document.createElement('div');
  mark.id = 'rps-frame-mark';
  Object.assign(mark.style, { position: 'fixed', left: '0', top: '0', width: '1px', height: '1px', zIndex: '2147483647', pointerEvents: 'none', background: colour });
  document.documentElement.append(mark);
}

// A WebDriver screenshot of WebKitGTK that shows the page as it is now.
// Such a screenshot is what the window last received, which may be a frame
// or more behind the page, or blank white before the first one arrives (as
// just after a MiniBrowser's first load): so the page's corner is marked,
// and shots are taken until one shows the mark, then unmarked, and shots
// are taken until one does not. Frames come in order: the last shot shows
// every change made before it, and no mark.
async function currentShot(session) {
  const marked = (shot) => decodePng(shot).at(0, 0).every((value, i) => Math.abs(value - MARK[i]) <= 8);
  const shot = (mark) =>
    until(async () => {
      await session.evaluate(framePainted.toString());
      const taken = await session.screenshot();
      return marked(taken) === mark && taken;
    }, `a WebKit screenshot ${mark ? 'with' : 'without'} the mark in its corner`);
  await session.evaluate(markCorner.toString(), `rgb(${MARK})`);
  await shot(true);
  await session.evaluate(markCorner.toString(), null);
  return shot(false);
}

// WebDriver has no script that runs before the page's: the watch starts as
// each load completes, over errors, console errors and policy violations,
// and the Reporting API adds the violations reported before it. Xvfb has no
// window manager: a window has the keyboard focus (and its page :focus)
// only while it lies under the pointer, which stays at the screen's centre,
// so each window is placed over it. MiniBrowser is no narrower than about
// 450 px.
async function webkitEngine({ scheme = 'light' } = {}) {
  const xvfb = await startXvfb();
  let driver;
  try {
    driver = await startWebKit(xvfb.display);
  } catch (error) {
    await xvfb.close();
    throw error;
  }
  const KEYS = { Enter: '\uE007', Tab: '\uE004' };
  return {
    name: 'WebKit',
    async visitor(viewport = { width: 1280, height: 800 }) {
      const args = scheme === 'dark' ? ['--dark-mode'] : [];
      let session;
      try {
        session = await driver.session(args);
      } catch (error) {
        // Now and then, on a busy machine, MiniBrowser never connects to
        // the driver: that start alone is tried again, with a new driver.
        if (!error.message.startsWith(NO_SESSION)) throw error;
        console.log(`# WebKit: ${error.message}; starting WebKitWebDriver again`);
        await driver.close();
        driver = await startWebKit(xvfb.display);
        session = await driver.session(args);
      }
      const { width, height } = viewport;
      await session.call('POST', '/window/rect', {
        x: Math.max(0, 640 - Math.round(width / 2)),
        y: Math.max(0, 512 - Math.round(height / 2)),
        width,
        height,
      });
      return {
        session,
        goto: async (url) => {
          await session.goto(url);
          await session.evaluate(watchPage.toString());
        },
        reload: async () => {
          await session.reload();
          await session.evaluate(watchPage.toString());
        },
        evaluate: (fn, arg) => session.evaluate(fn.toString(), arg),
        type: (text) => session.keys([...text]),
        press: (key) => (key === 'ctrl-d' ? session.keys(['\uE009', 'd'], true) : session.keys([KEYS[key] ?? key])),
        click: (selector) => session.click(selector),
        screenshot: async (path) => {
          const shot = await currentShot(session);
          if (path) await writeFile(path, shot);
          return shot;
        },
        faults: async () => {
          const reported = await session.evaluate(
            (() =>
              new Promise((resolve) => {
                if (typeof ReportingObserver !== 'function') return resolve([]);
                const found = [];
                const observer = new ReportingObserver(
                  (reports) => found.push(...reports.map((r) => `policy violation: ${r.body.effectiveDirective} blocked ${r.body.blockedURL}`)),
                  { types: ['csp-violation'], buffered: true },
                );
                observer.observe();
                setTimeout(() => resolve(found), 200);
              })).toString(),
          );
          const watched = await session.evaluate((() => globalThis.rpsFaults ?? []).toString());
          return [...new Set([...watched, ...reported])];
        },
        close: () => session.close(),
      };
    },
    close: () => closeAll(() => driver.close(), () => xvfb.close()),
  };
}

export const engines = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine };

// Polls `fn(arg)` in the page until it gives a truthy value, as long as a
// machine ten times slower needs at most; gives that value, or the last one
// when time runs out.
export async function waitFor(visitor, fn, arg, timeout = PATIENCE) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await visitor.evaluate(fn, arg).catch(() => undefined);
    if (value || Date.now() > until) return value;
    await new Promise((wait) => setTimeout(wait, 50));
  }
}

const logText = () => document.getElementById('log')?.textContent ?? null;

// Waits until the log holds `expected`, and fails with both texts if it
// does not.
export async function logShows(visitor, expected) {
  await waitFor(visitor, (text) => document.getElementById('log')?.textContent === text, expected);
  assert.equal(await visitor.evaluate(logText), expected, 'the log shows other text');
}

// Plays a session of sessions.mjs, by keyboard: after each step the log
// holds the console's text byte for byte.
export async function playSession(visitor, origin, steps, screenshot) {
  let expected = '';
  for (const [what, text = '', reply = ''] of steps) {
    switch (what) {
      case 'start':
        await visitor.goto(`${origin}/`);
        break;
      case 'answer':
        await visitor.type(text);
        await visitor.press('Enter');
        expected += text + '\n';
        break;
      case 'send':
        assert.equal(await visitor.evaluate(() => document.getElementById('answer').value), text);
        await visitor.press('Enter');
        expected += text + '\n';
        break;
      case 'paste':
        if (visitor.paste) await visitor.paste(text);
        else await visitor.evaluate((block) => {
          const data = new DataTransfer();
          data.setData('text/plain', block);
          document
            .getElementById('answer')
            .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        }, text);
        expected += text.slice(0, text.lastIndexOf('\n') + 1);
        break;
      case 'end':
      case 'ctrl-d':
        await visitor.type(text);
        if (what === 'end') await visitor.click('#end-input');
        else await visitor.press('ctrl-d');
        expected += text;
        break;
      case 'ended': {
        const state = () => ({
          status: document.getElementById('status').textContent,
          focus: document.activeElement.id,
          form: getComputedStyle(document.getElementById('play')).visibility,
        });
        await waitFor(visitor, (said) => document.getElementById('status').textContent === said, text);
        assert.deepEqual(await visitor.evaluate(state), { status: text, focus: 'new-game', form: 'hidden' });
        continue;
      }
      case 'new-game':
        await visitor.click('#new-game');
        expected = '';
        break;
      case 'reload':
        await visitor.reload();
        expected = '';
        break;
      case 'axe':
        continue;
      case 'screenshot':
        if (screenshot) await visitor.screenshot(screenshot);
        continue;
      default:
        throw new Error(`no such step: ${what}`);
    }
    expected += reply;
    await logShows(visitor, expected);
    if (what === 'start' || what === 'new-game' || what === 'reload') {
      const fresh = () => [document.activeElement.id, document.getElementById('status').textContent];
      await waitFor(visitor, () => document.activeElement.id === 'answer');
      assert.deepEqual(await visitor.evaluate(fresh), ['answer', ''], 'a fresh game has the answer in focus');
    }
  }
}
