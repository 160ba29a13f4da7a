// The page: the game's console in plain HTML. The log shows what a terminal
// would: the game's output, and each line the player sends echoed where a
// terminal echoes it. The form sends a line at Enter or Send; End input and
// Ctrl-D send what is typed without a newline, or end the input when nothing
// is, as a terminal's line discipline does.
import { run } from './wasi.js';

const log = document.getElementById('log');
const form = document.getElementById('play');
const answer = document.getElementById('answer');
const controls = form.querySelectorAll('input, button');
const endInput = document.getElementById('end-input');
const status = document.getElementById('status');
const newGame = document.getElementById('new-game');

const encoder = new TextEncoder();

// The running game's standard input: what was sent and not yet read, and
// the read that waits for the next line.
let sent = [];
let waiting = null;
let playing = false;

// Adds text to the log and keeps the log's end in view, also when the log
// changes size (a phone's keyboard opens, the status line fills).
const toEnd = () => {
  log.scrollTop = log.scrollHeight;
};
new ResizeObserver(toEnd).observe(log);
function show(text) {
  log.append(text);
  toEnd();
}

// Sends text to the game and echoes it; '' is the end of the input.
function send(text) {
  if (!playing) return;
  show(text);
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

function setPlaying(on) {
  playing = on;
  for (const control of controls) control.disabled = !on;
  newGame.hidden = on;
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
  log.textContent = '';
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
  status.textContent = said;
  newGame.focus();
}

// Offline play and installation: the service worker keeps the site. Its
// URL is the one script URL the page makes, so it goes through the one
// Trusted Types policy that the page's Content-Security-Policy allows.
async function keepOffline() {
  if (!('serviceWorker' in navigator)) return;
  try {
    const policy = globalThis.trustedTypes?.createPolicy('rps-service-worker', {
      createScriptURL: (url) => {
        if (url !== 'sw.js') throw new TypeError(`not the service worker: ${url}`);
        return url;
      },
    });
    await navigator.serviceWorker.register(policy ? policy.createScriptURL('sw.js') : 'sw.js');
  } catch (error) {
    console.warn(`The game will not be kept for offline play: ${error.message}`);
  }
}

async function start() {
  if (typeof WebAssembly !== 'object') {
    status.textContent = 'This game needs a browser that runs WebAssembly.';
    return;
  }
  const response = await fetch('rps.wasm');
  if (!response.ok) {
    status.textContent = `The game could not be loaded: the server answered ${response.status} ${response.statusText}.`;
    return;
  }
  const module = await WebAssembly.compile(await response.arrayBuffer());
  newGame.addEventListener('click', () => play(module));
  const game = play(module);
  keepOffline();
  await game;
}

start().catch((error) => {
  setPlaying(false);
  newGame.hidden = true;
  status.textContent = `The game could not start: ${error.message}`;
});
