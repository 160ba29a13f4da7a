// The page with a real screen reader: Debian's Orca under Xvfb, on an
// AT-SPI bus of its own in a D-Bus session of its own, and what it speaks
// read from its debug file's SPEECH OUTPUT entries. In Chromium and in
// Firefox, each answer makes Orca speak that turn's lines once, in order,
// and nothing of the earlier turns; the end of the game makes it speak the
// status.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PATIENCE, closeAll, sleep, start, stop, until, which } from '../browse.mjs';
import { engines, logShows } from './engines.mjs';
import { hostSites, site, startSessionBus, startXvfb } from './harness.mjs';
import { ENDED, MENU, QUIT, answers, turns } from './sessions.mjs';

// The recorded session's answers but the last, which quits, and the lines
// that each brings.
const TURNS = turns(0, answers.length - 1);

// What Orca says of the page around the log when a window or the field
// gains focus (late, on a busy machine; the field with what it holds by
// then): no part of any turn.
const AROUND = /^(main content|form|Focus mode|Browse mode|Your answer entry( [^\n]*)?\.?|Type 0 for rock, .*)$/s;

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

// What Orca took as its focus, in order: the object that each change of
// its locus of focus in its debug file names ("Changing locus of focus
// from A to B. Notify: ...", "locusOfFocus" in Orca 43), which it may make
// without a word.
export function foci(debug) {
  return [...debug.matchAll(/Changing (?:locus of focus|locusOfFocus) from .* to (.*)\. Notify:/g)].map((match) => match[1]);
}

// Xvfb, a D-Bus session with the AT-SPI bus, and Orca writing its debug
// file; env is what a browser needs to be read by it.
async function startOrca() {
  const home = await mkdtemp(join(tmpdir(), 'rps-orca-'));
  const started = [];
  const close = async () => {
    for (const part of started.reverse()) await part();
    await rm(home, { recursive: true, force: true });
  };
  try {
    return await startOrcaIn(home, started, close);
  } catch (error) {
    await close();
    throw error;
  }
}

// Starts each part in `home`, and puts what stops it on `started`.
async function startOrcaIn(home, started, close) {
  const xvfb = await startXvfb();
  started.push(xvfb.close);
  const bus = await startSessionBus();
  started.push(bus.close);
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
  const launcher = start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env, stdio: 'ignore' });
  started.push(() => stop(launcher));
  // The AT-SPI bus is up once its launcher holds its name on the session bus.
  const owned = () =>
    promisify(execFile)(
      'dbus-send',
      ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.a11y.Bus'],
      { env },
    ).then(({ stdout }) => stdout.includes('boolean true'));
  await until(() => {
    if (launcher.exitCode !== null) throw new Error(`the AT-SPI bus launcher ended with exit status ${launcher.exitCode}`);
    return owned();
  }, 'the AT-SPI bus (Debian: apt-get install at-spi2-core)');
  // Orca will not start while pgrep finds another Orca of this user's, as
  // another run's would be: the pgrep it finds first looks in its own
  // session alone, which start() made for this run.
  const bin = join(home, 'bin');
  await mkdir(bin);
  const pgrep = which('pgrep');
  await writeFile(join(bin, 'pgrep'), `#!/bin/sh\nexec ${pgrep} -s 0 "$@"\n`, { mode: 0o755 });
  // Orca buffers its debug file unless it is a terminal: script(1) gives it
  // one, and writes what it gets to the file as it comes.
  const file = join(home, 'orca.txt');
  const orca = start('script', ['--quiet', '--flush', '--command', 'exec orca --debug-file /dev/tty', file], {
    env: { ...env, PATH: `${bin}:${env.PATH}` },
    stdio: 'ignore',
  });
  started.push(() => stop(orca));
  const debug = async () => (await readFile(file, 'utf8').catch(() => '')).replace(/\r\n/g, '\n');
  const spoken = async () => utterances(await debug());
  const focused = async () => foci(await debug());
  // Orca is ready once it has said so.
  try {
    await until(async () => {
      if (orca.exitCode !== null) throw new Error(`it ended with exit status ${orca.exitCode}`);
      return (await spoken()).includes('Screen reader on.');
    }, 'Orca saying "Screen reader on."');
  } catch (error) {
    const debug = await readFile(file, 'utf8').catch(() => 'no debug file');
    throw new Error(`Orca did not start (Debian: apt-get install orca at-spi2-core dbus xvfb): ${error.message}: ${debug.slice(-2000)}`, { cause: error });
  }
  return { env, spoken, focused, close };
}

// Resolves once Orca has said nothing new for a second.
async function quiet(orca) {
  let count = -1;
  let since = Date.now();
  await until(async () => {
    const now = (await orca.spoken()).length;
    if (now !== count) [count, since] = [now, Date.now()];
    return Date.now() - since >= 1000;
  }, 'Orca falling quiet for a second');
}

// Each browser as the desktop a screen reader user has: a window on
// Orca's display, with accessibility on.
const browsers = {
  chromium: (env) => engines.chromium({ headless: false, env, args: ['--force-renderer-accessibility'] }),
  firefox: (env) => engines.firefox({ headless: false, env }),
};

describe('Orca', () => {
  let orca;
  let host;
  before(async () => {
    orca = await startOrca();
    host = await hostSites({ '/': site });
  });
  after(() => closeAll(() => orca?.close(), () => host?.close()));

  for (const [name, launchBrowser] of Object.entries(browsers)) {
    test(`in ${name}, each answer's turn is spoken once, in order, and the end's status`, async () => {
      const engine = await launchBrowser(orca.env);
      const visitor = await engine.visitor();
      try {
        const [before, beforeFocus] = [(await orca.spoken()).length, (await orca.focused()).length];
        await visitor.goto(`${host.origin}/`);
        await logShows(visitor, MENU);
        await visitor.focus('#answer');
        // Orca presents the page and takes the focused field as its focus
        // (Orca 48 in Chromium at times without a word: when the field had
        // the focus before Orca handled the document's, or Chromium
        // reported the caret in the field before its focus; in Firefox it
        // names the page, not the field), or at least reads the log's
        // first lines, which it does only once it has handled the
        // document's focus.
        const welcome = MENU.split('\n')[0];
        const since = async () => (await orca.spoken()).slice(before);
        const presented = async () =>
          (await since()).some((text) => /^(Your answer|Finished loading)/.test(text) || text.includes(welcome)) ||
          (await orca.focused()).slice(beforeFocus).some((object) => /\bYour answer\b/.test(object));
        await until(presented, "Orca presenting the page: the field, or the game's first lines");
        // When Orca handled the page's load before the field's focus (on a
        // busy machine), Orca 51 in Firefox and in Chromium reads the whole
        // page, moving the focus along the controls to the page's end as it
        // reads, and passes over focus changes meanwhile. So the game starts
        // once Orca has fallen quiet for a second with the field holding the
        // focus, the page's and Orca's own. Until then the focus goes to
        // Send and, once Orca has fallen quiet, back to the field, as a
        // player's would: a focus that has moved on by the time Orca reads
        // it is one that Orca passes over, and a focus that leaves and comes
        // back at once is none in Chromium.
        const onField = async () =>
          (await visitor.evaluate(() => document.activeElement?.id)) === 'answer' &&
          /\bentry\b.*\bYour answer\b/.test((await orca.focused()).at(-1) ?? '');
        // Each answer waits for this too, so that a reading of Orca's or a
        // move of the focus that comes late does not meet the answer (on a
        // busy machine, Orca 48 in Firefox once spoke nothing of the first).
        const settle = () =>
          until(async () => {
            await quiet(orca);
            if (await onField()) return true;
            await visitor.focus('#send');
            await quiet(orca);
            await visitor.focus('#answer');
            return false;
          }, "the field holding the focus, the page's and Orca's, with Orca quiet");
        const said = [];
        // What Orca says after `answer` is sent, once it has said `expected`
        // (or as long as a slow machine needs has passed) and then a
        // moment's quiet; the keys' echo and the page around the log left out.
        const after = async (answer, expected) => {
          await settle();
          const heard = (await orca.spoken()).length;
          await visitor.type(answer);
          await visitor.press('Enter');
          let now = [];
          for (let waited = 0; waited < PATIENCE && !flat(now.join(' ')).includes(flat(expected)); waited += 100) {
            await sleep(100);
            now = (await orca.spoken()).slice(heard).filter((text) => text !== answer && !AROUND.test(text));
          }
          await sleep(700);
          return (await orca.spoken()).slice(heard).filter((text) => text !== answer && !AROUND.test(text));
        };
        // Where the page's focus is and Orca's last words, unfiltered: what
        // a failure needs to be told apart from another.
        const state = async () =>
          `the focus on #${await visitor.evaluate(() => document.activeElement?.id)}; Orca's last words: ${JSON.stringify((await orca.spoken()).slice(-8))}`;
        for (const [index, [answer, lines]] of TURNS.entries()) {
          const turn = `${answer}\n${lines}`;
          const spoken = messages(await after(answer, turn));
          // Orca may name the log ("Game", "Game.") before what it reads of it.
          let heardTurn = flat(spoken.join(' ')).replace(/^Game\.? /, '');
          // On a busy machine Orca, after a pause longer than the quiet
          // waited for, may still read the page's first lines as it presents
          // the page, just before the first turn: that once, and only those
          // lines, are not the turn's. A log that read itself again at each
          // addition would still fail at the turns after it.
          if (index === 0 && heardTurn.startsWith(`${flat(MENU)} `)) {
            heardTurn = heardTurn.slice(flat(MENU).length + 1).replace(/^Game\.? /, '');
          }
          said.push(heardTurn.length);
          if (heardTurn !== flat(turn)) {
            assert.equal(heardTurn, flat(turn), `after the answer ${answer}, Orca said other than the turn (${await state()})`);
          }
        }
        const end = await after(QUIT, ENDED);
        if (!end.includes(ENDED)) assert.fail(`at the end Orca did not say the status: ${JSON.stringify(end)} (${await state()})`);
        console.log(`# Orca in ${name}, characters spoken per answer: ${said.join(', ')}`);
        assert.deepEqual(await visitor.faults(), [], 'the page had faults');
      } finally {
        await closeAll(() => visitor.close(), () => engine.close());
      }
    });
  }
});
