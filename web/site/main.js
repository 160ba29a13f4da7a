// The page: the game in a terminal. Keys are echoed and edited here, as a
// terminal's line discipline does, and each line goes to the game's
// standard input at Enter.
import { Terminal } from './xterm.mjs';
import { run } from './wasi.js';

const status = document.getElementById('status');
const newGame = document.getElementById('new-game');

const terminal = new Terminal({ convertEol: true, cursorBlink: true, scrollback: 5000 });
terminal.open(document.getElementById('terminal'));
terminal.focus();

// What the terminal shows, line by line, for tests and the curious.
window.rpsScreen = () => {
  const buffer = terminal.buffer.active;
  let text = '';
  for (let i = 0; i < buffer.length; i++) {
    const line = buffer.getLine(i);
    text += (i > 0 && !line.isWrapped ? '\n' : '') + line.translateToString(true);
  }
  return text.replace(/\n+$/, '');
};

// The game's standard input: lines sent and not yet read, and the read
// that waits for the next one.
let sent = [];
let waiting = null;
let line = '';
let playing = false;

function send(bytes) {
  if (waiting) {
    waiting(bytes);
    waiting = null;
  } else {
    sent.push(bytes);
  }
}

const encoder = new TextEncoder();

terminal.onData((data) => {
  if (!playing || data.startsWith('\x1b')) return; // no game, or a cursor key
  for (const key of data) {
    if (key === '\r') {
      terminal.write('\r\n');
      send(encoder.encode(line + '\n'));
      line = '';
    } else if (key === '\x7f' || key === '\b') {
      if (line.length > 0) {
        line = [...line].slice(0, -1).join('');
        terminal.write('\b\x1b[K'); // back one place and clear to the line's end
      }
    } else if (key === '\x04') {
      // Ctrl-D sends what is typed; on an empty line that is the end of input.
      send(encoder.encode(line));
      line = '';
    } else if (key >= ' ') {
      line += key;
      terminal.write(key);
    }
  }
});

const io = {
  read: () =>
    sent.length > 0 ? Promise.resolve(sent.shift()) : new Promise((resolve) => (waiting = resolve)),
  write: (fd, bytes) => terminal.write(bytes),
};

async function play(module) {
  terminal.reset();
  sent = [];
  waiting = null;
  line = '';
  status.textContent = '';
  newGame.hidden = true;
  playing = true;
  let ended;
  try {
    ended = `The game ended with exit status ${await run(module, io)}.`;
  } catch (error) {
    ended = `The game stopped: ${error.message}`;
  }
  playing = false;
  terminal.write('\x1b[?25l'); // no cursor once nothing more can be typed
  status.textContent = ended;
  newGame.hidden = false;
  newGame.focus();
}

async function start() {
  if (typeof WebAssembly !== 'object') {
    status.textContent = 'This game needs a browser that runs WebAssembly.';
    return;
  }
  const response = await fetch('rps.wasm');
  if (!response.ok) {
    status.textContent = `The game could not be loaded: ${response.status} ${response.statusText}`;
    return;
  }
  const module = await WebAssembly.compile(await response.arrayBuffer());
  newGame.addEventListener('click', () => {
    play(module);
    terminal.focus();
  });
  play(module);
}

start().catch((error) => {
  status.textContent = `The game could not start: ${error.message}`;
});
