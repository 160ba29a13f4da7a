// The dialogue that the page must show, read from the sessions recorded in
// tests/transcripts/ rather than written out here, and the sessions that
// every browser engine plays with it.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const transcripts = join(root, 'tests', 'transcripts');
const lines = (text) => text.split('\n').slice(0, text.endsWith('\n') ? -1 : undefined);
const recorded = (name, file) => readFileSync(join(transcripts, name, file), 'utf8');

// The lines after which the game reads an answer: those that the README's
// sample of play, a terminal's view of the one-game session (which the C++
// suite holds to its record), follows with an answer the session typed.
function promptLines() {
  const section = readFileSync(join(root, 'README.md'), 'utf8').split(/^## /m).find((s) => s.startsWith('How to play\n'));
  const sample = lines(section.match(/^```text\n([\s\S]*?)^```/m)[1]);
  const output = lines(recorded('one-game', 'glibc.out'));
  const answers = lines(recorded('one-game', 'input'));
  const prompts = new Set();
  let next = 0;
  for (const [i, line] of sample.entries()) {
    if (line === output[next]) {
      next++;
    } else if (i > 0 && line === answers[0]) {
      prompts.add(sample[i - 1]);
      answers.shift();
    } else {
      throw new Error(`README.md's sample of play, line ${i + 1}, is neither the one-game session's output nor its answer`);
    }
  }
  if (next !== output.length || answers.length) throw new Error("README.md's sample of play is not the whole one-game session");
  return prompts;
}

// A recorded session as the game's module plays it: its answers, and the
// game's replies split where it reads each answer, replies[0] before the
// first answer and replies[i] after answers[i - 1]. The module is built
// against wasi-libc, whose rand() is musl's.
function session(name, library = 'musl') {
  const answers = lines(recorded(name, 'input'));
  const prompts = promptLines();
  const replies = [''];
  for (const line of lines(recorded(name, `${library}.out`))) {
    replies[replies.length - 1] += line + '\n';
    if (prompts.has(line) && replies.length <= answers.length) replies.push('');
  }
  while (replies.length <= answers.length) replies.push('');
  return { answers, replies, status: Number(recorded(name, 'status')) };
}

// The four games of tests/transcripts/four-games: a draw, a loss, a draw
// and a win, each followed by the answer to play again, then the one to
// quit, after which the game writes nothing and ends with status 0.
export const played = session('four-games');
export const { answers, replies } = played;
export const MENU = replies[0];
// The answer that quits at the prompt to play again: the session's last.
export const QUIT = answers.at(-1);
// The game asks for a word again with the line that asked for it: the
// last line of what it wrote.
export const askAgain = (text) => text.slice(text.lastIndexOf('\n', text.length - 2) + 1);
// The answers from `from` up to `to`, each with the reply it brings, as
// [answer, reply] turns; the text before them is that of `turnsText(0, from)`.
export const turns = (from, to = answers.length) => answers.slice(from, to).map((answer, i) => [answer, replies[from + i + 1]]);
export const turnsText = (from, to) => MENU + turns(from, to).map(([answer, reply]) => `${answer}\n${reply}`).join('');

export const ENDED = 'The game has ended.';

// Each session is a list of steps over the recorded one, which each start,
// new-game and reload begins afresh: answer: the next recorded answer (or
// `text`, which means the same to the game), sent as the device sends it;
// word: `text`, which the game asks again for; send: Enter on the next
// answer, which the field holds already; paste: a block of the next
// `count` answers, each on its line, and (`keep` true) the one after them
// left in the field; end: with `typed` true the next answer typed, then End
// input, which sends it without a newline, or ends the input on an empty
// field (ctrl-d: the same with Ctrl-D); ended: the status once the game is
// over; axe: no accessibility violation at that point.
export const sessions = [
  {
    name: 'the recorded games, a word asked again, a number too large to read playing again, Ctrl-D and New game',
    steps: [
      ['start'],
      ['axe'],
      ['word', 'rock'],
      ['answer'],
      // The answer that plays again: any number but the one that quits.
      ['answer', '99999999999'],
      ['answer'],
      ['answer'],
      ['axe'],
      ['answer'],
      ['answer'],
      ['ctrl-d'],
      ['ended', ENDED],
      ['axe'],
      ['screenshot'],
      // A fresh run, whose computer starts its draws again.
      ['new-game'],
      ...answers.map(() => ['answer']),
      ['ended', ENDED],
    ],
  },
  {
    // With text, End input sends it without a newline, so the game's reply
    // follows it on its line; on an empty field it ends the input, and the
    // next prompt then quits.
    name: 'End input after text and on an empty field',
    steps: [['start'], ['end', true], ['end'], ['ended', ENDED]],
  },
  {
    name: 'Ctrl-D after text',
    steps: [['start'], ['answer'], ['ctrl-d', true], ['ctrl-d'], ['ended', ENDED]],
  },
  {
    // Each whole line of a paste is sent; the part after its last newline
    // stays in the field, to be sent with the next Enter.
    name: 'a pasted block of lines',
    steps: [
      ['start'],
      ['paste', 2, true],
      ['send'],
      ['paste', answers.length - 3],
      ['ended', ENDED],
    ],
  },
  {
    name: 'a reload in the middle of a game starts a fresh one',
    steps: [
      ['start'],
      ['answer'],
      ['answer'],
      ['reload'],
      ...answers.map(() => ['answer']),
      ['ended', ENDED],
    ],
  },
];
