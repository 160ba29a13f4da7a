// The three browser engines behind one small interface, which every page
// test drives: Chromium (Playwright), Firefox ESR (puppeteer over WebDriver
// BiDi) and WebKitGTK (WebDriver, MiniBrowser under Xvfb); and the one
// session player and log reader that they share.
//
// engines[name](options) starts an engine: `scheme` light or dark,
// `fontSize` the browser's default font size in px (as a player sets it in
// the browser's settings), `javaScript` and `serviceWorkers` off when
// false, and for the Orca test `headless`, `env` and Chromium's `args`;
// Chromium's `profile` keeps a real profile, as an installation needs. Its
// visitor({ viewport, device, scale, beforeLoad }) gives a fresh browsing
// profile with one page, as a desktop or (Chromium) a phone of that pixel
// ratio sees it, with
// `beforeLoad` run in the page before its own scripts: goto, reload,
// evaluate(fn, arg), type, insert (a phone keyboard's text), press (Enter,
// Tab, Shift+Tab, ctrl-d), click, tap, focus, screenshot(path) (gives the
// PNG of the viewport, and saves it when a path is named), faults() (page
// errors, console errors, policy violations, HTTP errors, requests to
// another origin) and close.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, devices } from 'playwright-core';
import { AxeBuilder } from '@axe-core/playwright';
import { PATIENCE, chromiumPath, closeAll, launch, quiet, until } from '../browse.mjs';
import { NO_SESSION, hostSites, launchFirefox, site, startWebKit, startXvfb } from './harness.mjs';
import { decodePng } from './png.mjs';
import { askAgain } from './sessions.mjs';

// Records what the page's own script cannot miss: policy violations, and
// (where the engine reports none of them itself) errors and console errors.
const watchPage = (all) => {
  if (globalThis.rpsFaults) return;
  globalThis.rpsFaults = [];
  const fault = (text) => globalThis.rpsFaults.push(text);
  document.addEventListener('securitypolicyviolation', (event) =>
    fault(`policy violation: ${event.violatedDirective} blocked ${event.blockedURI}`),
  );
  if (!all) return;
  window.addEventListener('error', (event) => fault(`page error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => fault(`page error: ${event.reason}`));
  const error = console.error;
  console.error = (...args) => {
    fault(`console error: ${args.join(' ')}`);
    error.apply(console, args);
  };
};

// Records in `faults` a page's uncaught errors, console errors, failed
// responses and requests to an origin that the visitor was not sent to;
// Playwright's and Puppeteer's pages report them alike.
function watchFaults(page, faults, origins) {
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) faults.push(`${response.status()}: ${response.url()}`);
  });
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (/^https?:$/.test(url.protocol) && !origins.has(url.origin)) faults.push(`request outside: ${url}`);
  });
}

// Presses `key`, with any modifiers before a +, on a Playwright or a
// Puppeteer keyboard; ctrl-d is Control+d.
async function pressOn(keyboard, key) {
  const keys = (key === 'ctrl-d' ? 'Control+d' : key).split('+');
  const last = keys.pop();
  for (const modifier of keys) await keyboard.down(modifier);
  await keyboard.press(last);
  for (const modifier of keys.reverse()) await keyboard.up(modifier);
}

// A visitor over a Playwright or a Puppeteer page, whose calls are alike;
// `own` holds what the engine does its own way.
function pageVisitor(page, close, faults, origins, device, own) {
  return {
    page,
    device,
    goto: (url) => {
      origins.add(new URL(url).origin);
      return page.goto(url);
    },
    reload: () => page.reload(),
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    type: (text) => page.keyboard.type(text, { delay: 5 }),
    press: (key) => pressOn(page.keyboard, key),
    click: (selector) => page.click(selector),
    focus: (selector) => page.focus(selector),
    screenshot: async (path) => Buffer.from(await page.screenshot({ path })),
    faults: async () => [...faults, ...(await page.evaluate(() => globalThis.rpsFaults ?? []).catch(() => []))],
    close,
    ...own,
  };
}

async function chromiumEngine(options = {}) {
  const { scheme = 'light', fontSize, javaScript = true, serviceWorkers = true, headless = true, env, args = [], profile } = options;
  const shared = {
    colorScheme: scheme,
    javaScriptEnabled: javaScript,
    serviceWorkers: serviceWorkers ? 'allow' : 'block',
  };
  // A profile of its own, for the one visitor that installability needs
  // (a fresh context is incognito); otherwise a fresh context each visitor.
  let browser;
  let folder;
  if (profile) {
    folder = await mkdtemp(join(tmpdir(), 'rps-profile-'));
    browser = await chromium.launchPersistentContext(folder, {
      executablePath: chromiumPath(),
      args: [...quiet, ...args],
      timeout: PATIENCE,
      headless,
      env,
      ...shared,
    });
  } else {
    browser = await launch(args, { headless, env });
  }
  return {
    name: 'chromium',
    async visitor({ viewport = { width: 1280, height: 800 }, device = 'desktop', scale, beforeLoad } = {}) {
      const phone = device === 'phone' ? devices['Pixel 7'] : {};
      const context = profile
        ? browser
        : await browser.newContext({ ...phone, ...shared, viewport, ...(scale ? { deviceScaleFactor: scale } : {}) });
      const page = await context.newPage();
      if (profile) await page.setViewportSize(viewport);
      const faults = [];
      const origins = new Set();
      if (beforeLoad) await page.addInitScript(beforeLoad);
      await page.addInitScript(watchPage, false);
      watchFaults(page, faults, origins);
      // The browser's default font size, as its settings set it, for as
      // long as the session that set it lasts.
      if (fontSize) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Page.setFontSizes', { fontSizes: { standard: fontSize } });
      }
      // A phone keyboard sends its answers three ways in turn: Enter, the
      // Send button, and (Android) key 229 while composing, the committed
      // text, and Enter straight after.
      let sends = 0;
      const compose = async (text) => {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' });
        await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        await cdp.send('Input.insertText', { text });
        await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
        await page.keyboard.press('Enter');
        await cdp.detach();
      };
      return pageVisitor(page, () => (profile ? page.close() : context.close()), faults, origins, device, {
        insert: (text) => page.keyboard.insertText(text),
        tap: (selector) => page.tap(selector),
        nextSend: () => ['enter', 'tap', compose][sends++ % 3],
        axe: async () => {
          const { violations } = await new AxeBuilder({ page }).analyze();
          return violations.map((v) => `${v.id}: ${v.nodes.map((node) => node.target.join(' ')).join(', ')}`);
        },
      });
    },
    close: async () => {
      await browser.close();
      if (folder) await rm(folder, { recursive: true, force: true });
    },
  };
}

async function firefoxEngine(options = {}) {
  const { scheme = 'light', fontSize, javaScript = true, serviceWorkers = true, headless = true, env } = options;
  const browser = await launchFirefox({
    headless,
    env,
    extraPrefsFirefox: {
      'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1,
      'javascript.enabled': javaScript,
      'dom.serviceWorkers.enabled': serviceWorkers,
      // The size that Settings, Fonts, Size sets.
      ...(fontSize ? { 'font.size.variable.x-western': fontSize } : {}),
    },
  });
  return {
    name: 'firefox',
    async visitor({ viewport = { width: 1280, height: 800 }, device = 'desktop', beforeLoad } = {}) {
      if (device !== 'desktop') throw new Error(`Firefox plays on a desktop only, not on a ${device}`);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      const faults = [];
      const origins = new Set();
      if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
      await page.evaluateOnNewDocument(watchPage, false);
      watchFaults(page, faults, origins);
      return pageVisitor(page, () => context.close(), faults, origins, device, {
        // Firefox gives a page's own paste event no data: the text goes
        // through the clipboard, written while a click's activation lasts,
        // and Ctrl+V pastes it.
        paste: async (text) => {
          await page.click('#answer');
          await page.evaluate((block) => navigator.clipboard.writeText(block), text);
          await pressOn(page.keyboard, 'Control+v');
        },
      });
    },
    close: () => browser.close(),
  };
}

// Resolves once the page has drawn a frame since the call: the second
// animation frame comes only after the first was painted.
export const framePainted = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));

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

// The policy violations that the Reporting API holds for the page, which
// include those reported before the watch started.
const reportedViolations = () => {
  if (typeof ReportingObserver !== 'function') return [];
  const observer = new ReportingObserver(() => {}, { types: ['csp-violation'], buffered: true });
  observer.observe();
  const reports = observer.takeRecords();
  observer.disconnect();
  return reports.map((r) => `policy violation: ${r.body.effectiveDirective} blocked ${r.body.blockedURL}`);
};

// WebDriver has no script that runs before the page's: the watch starts as
// each load completes, over errors, console errors and policy violations,
// and the Reporting API adds the violations reported before it. Xvfb has no
// window manager: a window has the keyboard focus (and its page :focus)
// only while it lies under the pointer, which stays at the screen's centre,
// so each window is placed over it. MiniBrowser is no narrower than about
// 450 px, and takes no default font size.
async function webkitEngine(options = {}) {
  const { scheme = 'light', fontSize, javaScript = true, serviceWorkers = true } = options;
  if (fontSize) throw new Error('MiniBrowser has no setting for the default font size');
  if (!serviceWorkers) throw new Error('MiniBrowser has no setting that turns service workers off');
  const xvfb = await startXvfb();
  let driver;
  try {
    driver = await startWebKit(xvfb.display);
  } catch (error) {
    await xvfb.close();
    throw error;
  }
  const KEYS = { Enter: '\uE007', Tab: '\uE004', Shift: '\uE008', Control: '\uE009', ctrl: '\uE009' };
  const args = [...(scheme === 'dark' ? ['--dark-mode'] : []), ...(javaScript ? [] : ['--enable-javascript=false'])];
  return {
    name: 'webkit',
    minWidth: 450,
    async visitor({ viewport = { width: 1280, height: 800 }, device = 'desktop', beforeLoad } = {}) {
      if (device !== 'desktop') throw new Error(`WebKit plays on a desktop only, not on a ${device}`);
      if (beforeLoad) throw new Error('WebDriver runs no script before the page');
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
      const watch = () => javaScript && session.evaluate(watchPage.toString(), true);
      const evaluate = (fn, arg) => session.evaluate(fn.toString(), arg);
      return {
        session,
        device,
        goto: async (url) => {
          await session.goto(url);
          await watch();
        },
        reload: async () => {
          await session.reload();
          await watch();
        },
        evaluate,
        type: (text) => session.keys([...text]),
        // ctrl-d and Shift+Tab as chords: all held, then let go.
        press: (key) => {
          const keys = key.split(/[+-]/).map((k) => KEYS[k] ?? k);
          return session.keys(keys, keys.length > 1);
        },
        click: (selector) => session.click(selector),
        focus: (selector) => evaluate((s) => document.querySelector(s).focus(), selector),
        screenshot: async (path) => {
          const shot = await currentShot(session);
          if (path) await writeFile(path, shot);
          return shot;
        },
        faults: async () => {
          const reported = await evaluate(reportedViolations);
          const watched = await evaluate(() => globalThis.rpsFaults ?? []);
          return [...new Set([...watched, ...reported])];
        },
        close: () => session.close(),
      };
    },
    close: () => closeAll(() => driver.close(), () => xvfb.close()),
  };
}

export const engines = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine };

// A suite named `title` whose tests, which `body(the)` declares, share
// engine `name`, started with `options`, and a host of the site at the
// origin's root: the.engine and the.host, once the suite has started.
export function describeIn(title, name, options, body) {
  describe(title, () => {
    const the = {};
    before(async () => {
      the.engine = await engines[name](options);
      the.host = await hostSites({ '/': site });
    });
    after(() => closeAll(() => the.engine?.close(), () => the.host?.close()));
    body(the);
  });
}

// Starts engine `name` with `options` and a host of the site, runs
// `body(visitor, origin)` on a visitor of the engine, fails on any fault
// the page had, and closes them all whatever happens.
export async function withEngine(name, options, visitorOptions, body) {
  const host = await hostSites({ '/': site });
  let engine;
  try {
    engine = await engines[name](options);
    await withVisitor(engine, visitorOptions, (visitor) => body(visitor, host.origin));
  } finally {
    await closeAll(() => engine?.close(), () => host.close());
  }
}

// Gives a fresh visitor of `engine` to `body`, then fails on any fault the
// page had but those that `allow` matches, which the test brought about;
// the visitor is closed whatever happens.
export async function withVisitor(engine, { allow, ...options }, body) {
  const visitor = await engine.visitor(options);
  try {
    await body(visitor);
    const faults = (await visitor.faults()).filter((fault) => !allow?.test(fault));
    assert.deepEqual(faults, [], 'the page had faults');
  } finally {
    await visitor.close();
  }
}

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

// Waits until the status says `text`, and fails with what it says if it
// does not.
export async function statusSays(visitor, text) {
  await waitFor(visitor, (said) => document.getElementById('status').textContent === said, text);
  assert.equal(await visitor.evaluate(() => document.getElementById('status').textContent), text, 'the status says other text');
}

// How the visitor's device puts text in the field and sends it: a desktop
// types keys and presses Enter; a phone's keyboard inserts text, and sends
// in each of its ways in turn.
const ways = {
  desktop: {
    fill: (visitor, text) => visitor.type(text),
    activate: (visitor, selector) => visitor.click(selector),
    enter: (visitor) => visitor.press('Enter'),
    send: async (visitor, text) => {
      await visitor.type(text);
      await visitor.press('Enter');
    },
  },
  phone: {
    fill: (visitor, text) => visitor.insert(text),
    activate: (visitor, selector) => visitor.tap(selector),
    enter: (visitor) => visitor.tap('#send'),
    send: async (visitor, text) => {
      const way = visitor.nextSend();
      if (typeof way === 'function') return way(text);
      await visitor.insert(text);
      if (way === 'enter') await visitor.press('Enter');
      else await visitor.tap('#send');
    },
  },
};

// Sends `text` as one answer, as the visitor's device does.
export const sendAnswer = (visitor, text) => ways[visitor.device].send(visitor, text);

// Sends each answer of `turns` ([answer, the game's reply]) after the
// menu, and waits for the log to show each turn; gives the log's text.
export async function playTurns(visitor, turns, expected) {
  for (const [answer, reply] of turns) {
    await sendAnswer(visitor, answer);
    expected += `${answer}\n${reply}`;
    await logShows(visitor, expected);
  }
  return expected;
}

// Plays a session of sessions.mjs over `played` (its recorded answers and
// replies) as the visitor's device does: after each step the log holds the
// console's text byte for byte. The axe step runs where the engine has axe;
// the screenshot step saves one at `screenshot`.
export async function playSession(visitor, origin, { answers, replies }, steps, screenshot) {
  const device = ways[visitor.device];
  let expected = '';
  // The next recorded answer, and whether it was sent without a newline.
  let next = 0;
  let typed = false;
  const reply = (count = 1) => replies.slice(next + 1, (next += count) + 1).join('');
  for (const [what, ...args] of steps) {
    switch (what) {
      case 'start':
      case 'new-game':
      case 'reload':
        if (what === 'start') await visitor.goto(`${origin}/`);
        else if (what === 'reload') await visitor.reload();
        else await device.activate(visitor, '#new-game');
        [expected, next, typed] = [replies[0], 0, false];
        break;
      case 'answer': {
        const [text = answers[next]] = args;
        await device.send(visitor, text);
        expected += `${text}\n${reply()}`;
        break;
      }
      case 'word':
        await device.send(visitor, args[0]);
        expected += `${args[0]}\n${askAgain(expected)}`;
        break;
      case 'send':
        assert.equal(await visitor.evaluate(() => document.getElementById('answer').value), answers[next]);
        await device.enter(visitor);
        expected += `${answers[next]}\n${reply()}`;
        break;
      case 'paste': {
        const [count, keep] = args;
        const block = answers.slice(next, next + count).map((answer) => `${answer}\n`).join('');
        const text = block + (keep ? answers[next + count] : '');
        if (visitor.paste) await visitor.paste(text);
        else await visitor.evaluate((pasted) => {
          const data = new DataTransfer();
          data.setData('text/plain', pasted);
          document
            .getElementById('answer')
            .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        }, text);
        expected += block + reply(count);
        break;
      }
      case 'end':
      case 'ctrl-d': {
        // Typed text goes without a newline, and the game replies to it
        // only once the input ends; the input's end then quits at the
        // next prompt.
        const text = args[0] ? answers[next] : '';
        await device.fill(visitor, text);
        if (what === 'end') await device.activate(visitor, '#end-input');
        else await visitor.press('ctrl-d');
        expected += text;
        if (!text && typed) expected += reply();
        typed = Boolean(text);
        break;
      }
      case 'ended': {
        const state = () => ({
          focus: document.activeElement.id,
          form: getComputedStyle(document.getElementById('play')).visibility,
          'answer disabled': document.getElementById('answer').disabled,
        });
        await statusSays(visitor, args[0]);
        assert.deepEqual(await visitor.evaluate(state), { focus: 'new-game', form: 'hidden', 'answer disabled': true });
        continue;
      }
      case 'axe':
        if (visitor.axe) assert.deepEqual(await visitor.axe(), [], 'axe found accessibility violations');
        continue;
      case 'screenshot':
        if (screenshot) await visitor.screenshot(screenshot);
        continue;
      default:
        throw new Error(`no such step: ${what}`);
    }
    await logShows(visitor, expected);
    // Every game starts with the answer in focus, and the status empty.
    if (what === 'start' || what === 'new-game' || what === 'reload') {
      const fresh = () => [document.activeElement.id, document.getElementById('status').textContent];
      await waitFor(visitor, () => document.activeElement.id === 'answer');
      assert.deepEqual(await visitor.evaluate(fresh), ['answer', ''], 'a fresh game has the answer in focus');
    }
  }
}
