// The page with a real screen reader: Debian's Orca under Xvfb, on an
// AT-SPI bus of its own in a D-Bus session of its own, and what it speaks
// read from its debug file's SPEECH OUTPUT entries. In Chromium and in
// Firefox, each answer makes Orca speak that turn's lines once, in order,
// and nothing of the earlier turns; the end of the game makes it speak the
// status.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { hostSites, launch, launchFirefox, site, startSessionBus, startXvfb } from './harness.mjs';
import { AGAIN, ENDED, MENU, PAPER_LOSES, PAPER_WINS, ROCK_WINS } from './sessions.mjs';

// The answers of a game, and the lines that each brings.
const TURNS = [
  ['1', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
  ['0', MENU],
  ['0', ROCK_WINS + 'User has won 2 games\nUser has won 1 matches\n' + AGAIN],
  ['0', MENU],
  ['1', PAPER_LOSES + 'Computer has won 1 games\n' + AGAIN],
  ['0', MENU],
  ['1', PAPER_LOSES + 'Computer has won 2 games\nComputer has won 1 matches\n' + AGAIN],
];

// What Orca says of the page around the log when a window or the field
// gains focus (late, on a busy machine): no part of any turn.
const AROUND = /^(main content|form|Focus mode|Browse mode|Your answer entry\.?|Type 0 for rock, .*)$/s;

const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));
const flat = (text) => text.replace(/\s+/g, ' ').trim();

// What Orca reads of the log, each message once. Orca 51 presents each
// addition to a live region twice, once as it is and once after the
// region's name ("Game. ..."), in either order: its debug file shows one
// children-changed event, and its live-region queue holding both. A bare
// page with one <div> added to a role=log is read the same way, so that
// pair is taken as one message; the same text twice in any other way is
// still a turn read twice.
export function messages(spoken) {
  const out = [];
  let last = null;
  for (const text of spoken) {
    const named = /^Game\.\s/.test(text);
    const bare = named ? text.replace(/^Game\.\s+/, '') : text;
    if (last && last.bare === bare && last.named !== named && !last.paired) {
      last.paired = true;
      continue;
    }
    last = { bare, named, paired: false };
    out.push(text);
  }
  return out;
}

async function stop(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  const ended = once(child, 'exit');
  if (await Promise.race([ended.then(() => true), sleep(3000)])) return;
  child.kill('SIGKILL');
  await ended;
}

// Orca's utterances in the order spoken: each entry of its debug file
// starts with a time, and a SPEECH OUTPUT entry holds the text in quotes,
// its further lines indented, and then the voice (after a space since
// Orca 48).
export function utterances(debug) {
  return debug
    .split(/^\d\d:\d\d:\d\d\.\d+ - /m)
    .map((entry) => entry.match(/^SPEECH OUTPUT: '([\s\S]*?)'(?:\s*\{[\s\S]*\})?\s*$/))
    .filter(Boolean)
    .map((match) => match[1].replace(/\n {18}/g, '\n'));
}

// Xvfb, a D-Bus session with the AT-SPI bus, and Orca writing its debug
// file; env is what a browser needs to be read by it.
async function startOrca() {
  const home = await mkdtemp(join(tmpdir(), 'rps-orca-'));
  const xvfb = await startXvfb();
  const bus = await startSessionBus();
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    HOME: home,
    XDG_RUNTIME_DIR: home,
    GNOME_ACCESSIBILITY: '1',
    ACCESSIBILITY_ENABLED: '1',
  };
  // Speech Dispatcher, which Orca starts, speaks through a module that runs
  // `true` into ALSA's null device: this machine has no sound, and without a
  // speech server Orca stops as it starts.
  const config = join(home, '.config', 'speech-dispatcher');
  await mkdir(join(config, 'modules'), { recursive: true });
  await writeFile(
    join(config, 'speechd.conf'),
    'AudioOutputMethod "alsa"\nAddModule "silent" "sd_generic" "silent.conf"\nDefaultModule silent\nTimeout 5\n',
  );
  await writeFile(join(config, 'modules', 'silent.conf'), 'GenericExecuteSynth "true"\nAddVoice "en" "MALE1" "default"\n');
  await writeFile(join(home, '.asoundrc'), 'pcm.!default { type null }\n');
  const launcher = spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env, stdio: 'ignore' });
  await sleep(500);
  // Orca buffers its debug file unless it is a terminal: script(1) gives it
  // one, and writes what it gets to the file as it comes.
  const file = join(home, 'orca.txt');
  const orca = spawn('script', ['--quiet', '--flush', '--command', 'exec orca --debug-file /dev/tty', file], {
    env,
    stdio: 'ignore',
  });
  const spoken = async () => utterances((await readFile(file, 'utf8').catch(() => '')).replace(/\r\n/g, '\n'));
  const close = async () => {
    await stop(orca);
    await stop(launcher);
    await bus.close();
    await xvfb.close();
    await rm(home, { recursive: true, force: true });
  };
  for (let waited = 0; !(await spoken()).includes('Screen reader on.'); waited += 100) {
    if (waited > 30000) {
      const debug = await readFile(file, 'utf8').catch(() => 'no debug file');
      await close();
      throw new Error(`Orca did not start (Debian: apt-get install orca at-spi2-core dbus xvfb): ${debug.slice(-2000)}`);
    }
    await sleep(100);
  }
  return { env, spoken, close };
}

const browsers = {
  chromium: async (env) => {
    const browser = await launch(['--force-renderer-accessibility'], { headless: false, env });
    const page = await browser.newPage();
    return { page, close: () => browser.close() };
  },
  firefox: async (env) => {
    const browser = await launchFirefox({ headless: false, env });
    const page = await browser.newPage();
    return { page, close: () => browser.close() };
  },
};

describe('Orca', () => {
  let orca;
  let host;
  before(async () => {
    orca = await startOrca();
    host = await hostSites({ '/': site });
  });
  after(async () => {
    await orca?.close();
    await host?.close();
  });

  for (const [name, open] of Object.entries(browsers)) {
    test(`in ${name}, each answer's turn is spoken once, in order, and the end's status`, async () => {
      const { page, close } = await open(orca.env);
      try {
        const before = (await orca.spoken()).length;
        await page.goto(`${host.origin}/`);
        for (let waited = 0; (await page.evaluate(() => document.getElementById('log').textContent)) !== MENU; waited += 100) {
          assert.ok(waited < 10000, 'the game did not start');
          await sleep(100);
        }
        await page.focus('#answer');
        // Orca presents the page and the focused field first (Orca 48 in
        // Firefox the page and the log, not the field): the game starts
        // once it has and then fallen quiet for a second.
        for (let waited = 0, count = -1, still = 0; still < 1000; waited += 100) {
          assert.ok(waited < 20000, 'Orca did not fall quiet after the page loaded');
          await sleep(100);
          const spoken = await orca.spoken();
          const presented = spoken.slice(before).some((text) => /^(Your answer|Finished loading)/.test(text));
          still = presented && spoken.length === count ? still + 100 : 0;
          count = spoken.length;
        }
        const said = [];
        let heard = (await orca.spoken()).length;
        // What Orca says after `answer` is sent, once it has said `expected`
        // (or ten seconds have passed) and then a moment's quiet; the keys'
        // echo and the page around the log left out.
        const after = async (answer, expected) => {
          await page.keyboard.type(answer);
          await page.keyboard.press('Enter');
          let now = [];
          for (let waited = 0; waited < 10000 && !flat(now.join(' ')).includes(flat(expected)); waited += 100) {
            await sleep(100);
            now = (await orca.spoken()).slice(heard).filter((text) => text !== answer && !AROUND.test(text));
          }
          await sleep(700);
          const all = await orca.spoken();
          now = all.slice(heard).filter((text) => text !== answer && !AROUND.test(text));
          heard = all.length;
          return now;
        };
        for (const [answer, lines] of TURNS) {
          const turn = `${answer}\n${lines}`;
          const spoken = messages(await after(answer, turn));
          // Orca may name the log ("Game", "Game.") before what it reads of it.
          const heardTurn = flat(spoken.join(' ')).replace(/^Game\.? /, '');
          said.push(heardTurn.length);
          assert.equal(heardTurn, flat(turn), `after the answer ${answer}, Orca said other than the turn`);
        }
        const end = await after('1', ENDED);
        assert.ok(end.includes(ENDED), `at the end Orca did not say the status: ${JSON.stringify(end)}`);
        console.log(`# Orca in ${name}, characters spoken per answer: ${said.join(', ')}`);
      } finally {
        await close();
      }
    });
  }
});
