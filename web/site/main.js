// The page: the game's console in plain HTML. The log shows what a terminal
// would: the game's output, and each line the player sends echoed where a
// terminal echoes it. The form sends a line at Enter or Send; End input and
// Ctrl-D send what is typed without a newline, or end the input when nothing
// is, as a terminal's line discipline does.
import { run } from './wasi.js';

// The game's module; the site's build puts the name that carries its hash.
const MODULE = 'rps.wasm';

const game = document.getElementById('game');
const log = document.getElementById('log');
const form = document.getElementById('play');
const answer = document.getElementById('answer');
const controls = form.querySelectorAll('input, button');
const endInput = document.getElementById('end-input');
const status = document.getElementById('status');
const newGame = document.getElementById('new-game');
const retry = document.getElementById('retry');

document.getElementById('not-started').remove();
game.hidden = false;

// The page's height follows the visual viewport, which a phone's keyboard
// shrinks where the layout viewport stays (Safari).
function fitViewport() {
  document.documentElement.style.setProperty('--viewport', `${window.visualViewport.height}px`);
  toEnd();
}
const short = window.matchMedia('(max-height: 32rem)');

const encoder = new TextEncoder();

// The running game's standard input: what was sent and not yet read, and
// the read that waits for the next line.
let sent = [];
let waiting = null;
let playing = false;

// The log holds one element per turn, opened where an echoed answer starts
// a line, so that a screen reader reads each turn as it comes, once; the
// log's text stays the console's, since the turns break only at line ends.
let turn = null;
let atLineStart = true;

// Keeps the log's end in view, also when the log changes size (a phone's
// keyboard opens, a window is zoomed); on a short screen, the game too.
function toEnd() {
  log.scrollTop = log.scrollHeight;
  if (short.matches) game.scrollIntoView({ block: 'center' });
}
new ResizeObserver(toEnd).observe(log);
window.visualViewport?.addEventListener('resize', fitViewport);
if (window.visualViewport) fitViewport();

function show(text, opensTurn = false) {
  if (text === '') return;
  if (!turn || (opensTurn && atLineStart)) {
    turn = document.createElement('div');
    log.append(turn);
  }
  turn.append(text);
  atLineStart = text.endsWith('\n');
  toEnd();
}

// Sends text to the game and echoes it; '' is the end of the input.
function send(text) {
  if (!playing) return;
  show(text, true);
  const bytes = encoder.encode(text);
  if (waiting) {
    waiting(bytes);
    waiting = null;
  } else {
    sent.push(bytes);
  }
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  send(answer.value + '\n');
  answer.value = '';
});

function end() {
  send(answer.value);
  answer.value = '';
  answer.focus();
}
endInput.addEventListener('click', end);
answer.addEventListener('keydown', (event) => {
  if (event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'd') {
    event.preventDefault();
    end();
  }
});

// A pasted block goes as its lines, each with its newline; what follows the
// last newline stays in the field, as it would on a terminal's line.
answer.addEventListener('paste', (event) => {
  const text = event.clipboardData?.getData('text/plain') ?? '';
  if (!/[\r\n]/.test(text)) return;
  event.preventDefault();
  const { value, selectionStart: from, selectionEnd: to } = answer;
  const lines = (value.slice(0, from) + text + value.slice(to)).split(/\r\n|\r|\n/);
  const rest = lines.pop();
  for (const line of lines) send(line + '\n');
  answer.value = rest;
});

// While a game runs the form shows; after it, in the same place, the
// status and the button that `next` names.
function setPlaying(on, next = newGame) {
  playing = on;
  for (const control of controls) control.disabled = !on;
  form.classList.toggle('over', !on);
  newGame.hidden = on || next !== newGame;
  retry.hidden = on || next !== retry;
}

// Says `text` in the status once the focus has moved to `button`, so that
// a screen reader announces the button first and then the status, rather
// than dropping the status for the button. Orca passes over a text change
// that comes within a tenth of a second of another one in the same
// browser (outside a live log), as the button's appearing is: the status
// comes well after that.
let rounds = 0;
function finish(text, button) {
  const round = rounds;
  button.focus();
  setTimeout(() => {
    if (round === rounds) status.textContent = text;
  }, 400);
}

// What the status says once the game has ended, in a player's words.
function ending(exitStatus, errors) {
  if (exitStatus === 0) return 'The game has ended.';
  const reason = errors.trim().split('\n').pop();
  return reason
    ? `The game stopped on an error: ${reason}`
    : `The game stopped on an error, number ${exitStatus}.`;
}

async function play(module) {
  rounds++;
  log.textContent = '';
  turn = null;
  atLineStart = true;
  status.textContent = '';
  sent = [];
  waiting = null;
  setPlaying(true);
  answer.focus();
  const decoder = new TextDecoder();
  let errors = '';
  const io = {
    read: () =>
      sent.length > 0 ? Promise.resolve(sent.shift()) : new Promise((resolve) => (waiting = resolve)),
    write: (fd, bytes) => {
      const text = decoder.decode(bytes, { stream: true });
      if (fd === 2) errors += text;
      show(text);
    },
  };
  let said;
  try {
    said = ending(await run(module, io), errors);
  } catch (error) {
    said = `The game stopped: ${error.message}`;
  }
  setPlaying(false);
  finish(said, newGame);
}

// Offline play and installation: the service worker keeps the site. Its
// URL is the one script URL the page makes, so it goes through the one
// Trusted Types policy that the page's Content-Security-Policy allows. The
// browser asks the server for the worker itself on every check, never its
// HTTP cache, so that a new version is seen at once.
async function keepOffline() {
  if (!('serviceWorker' in navigator)) return;
  try {
    const policy = globalThis.trustedTypes?.createPolicy('rps-service-worker', {
      createScriptURL: (url) => {
        if (url !== 'sw.js') throw new TypeError(`not the service worker: ${url}`);
        return url;
      },
    });
    await navigator.serviceWorker.register(policy ? policy.createScriptURL('sw.js') : 'sw.js', {
      updateViaCache: 'none',
    });
  } catch (error) {
    console.warn(`The game will not be kept for offline play: ${error.message}`);
  }
}

// Fetches and compiles the game; null, with the reason in the status and
// Try again in focus, when that fails.
async function load() {
  let response;
  try {
    response = await fetch(MODULE);
  } catch {
    return failed('The game could not be loaded: the connection failed. Check that you are online, then try again.');
  }
  if (!response.ok) {
    const answered = `${response.status} ${response.statusText}`.trim();
    // A file that is not there will not come by asking again: an update of
    // the site since this page loaded renames it, and a reload finds the new name.
    if (response.status === 404 || response.status === 410) {
      reloadToRetry = true;
      return failed(
        `The game could not be loaded: the server has no file of it (${answered}), as when the site was updated after this page loaded. Try again reloads the page; if the game still does not load, the site lacks its file: tell whoever runs it.`,
      );
    }
    if (response.status < 500) {
      return failed(
        `The game could not be loaded: the server refused it (${answered}). Tell whoever runs the site; trying again will not help until they mend it.`,
      );
    }
    return failed(`The game could not be loaded: the server failed (${answered}). Try again in a moment.`);
  }
  try {
    return await WebAssembly.compile(await response.arrayBuffer());
  } catch {
    return failed('The game could not be loaded: it arrived incomplete. Try again.');
  }
}

function failed(text) {
  setPlaying(false, retry);
  finish(text, retry);
  return null;
}

let module = null;
let reloadToRetry = false;
async function start() {
  if (reloadToRetry) return location.reload();
  rounds++;
  status.textContent = '';
  setPlaying(false, null);
  module = await load();
  if (module) await play(module);
}

if (typeof WebAssembly !== 'object') {
  setPlaying(false, null);
  status.textContent = 'This game needs a browser that runs WebAssembly.';
} else {
  newGame.addEventListener('click', () => play(module));
  retry.addEventListener('click', start);
  keepOffline();
  start();
}
