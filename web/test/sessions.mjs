// The sessions that every browser engine plays, and the game's texts that
// they expect.
export const MENU = `WELCOME TO ROCK PAPER SCISSORS GAME

{0} ROCK
{1} PAPER
{2} SCISSORS

ENTER YOUR CHOICE
`;
export const AGAIN = `DO U WANNA QUIT OR PLAY AGAIN
press 1 to quit
press 0 to play agin
Enter Ur Choice
`;
// The games that the computer's first draws (rock, then scissors) allow.
export const PAPER_WINS = 'Computer chooses rock\nUser chooses paper\nPaper covers the rock\nUser has won this game\n';
export const ROCK_WINS = 'computer chooses scissors\nuser chooses rock\nRock blunts the scissors\nuser has won this game\n';
export const PAPER_LOSES =
  'computer chooses scissors\nuser chooses paper\nscissor cuts the paper\nComputer has won this game\n';
export const SCISSORS_LOSE =
  'Computer chooses rock\nUser chooses scissors\nRock blunts the scissors\nComputer has won this game\n';
export const ENDED = 'The game has ended.';

// Each session is a list of steps: [what, text, what the game then writes].
// answer: the text and Enter, sent as the device sends it; send: Enter on
// what the field holds already; paste: a block of lines pasted into the
// field; end: text typed, then End input (or
// ctrl-d: Ctrl-D); ended: the status once the game is over; new-game and
// reload start again; axe: no accessibility violation at that point.
export const sessions = [
  {
    name: 'a word, a too large number, a match won by each side, Ctrl-D and New game',
    steps: [
      ['start', '', MENU],
      ['axe'],
      ['answer', 'rock', 'ENTER YOUR CHOICE\n'],
      ['answer', '1', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
      ['answer', '99999999999', MENU],
      ['answer', '0', ROCK_WINS + 'User has won 2 games\nUser has won 1 matches\n' + AGAIN],
      ['axe'],
      ['answer', '0', MENU],
      ['answer', '1', PAPER_LOSES + 'Computer has won 1 games\n' + AGAIN],
      ['answer', '0', MENU],
      ['answer', '1', PAPER_LOSES + 'Computer has won 2 games\nComputer has won 1 matches\n' + AGAIN],
      ['answer', '0', MENU],
      ['ctrl-d', '', ''],
      ['ended', ENDED],
      ['axe'],
      ['screenshot'],
      // A fresh run, whose computer starts its draws again.
      ['new-game', '', MENU],
      ['answer', '2', SCISSORS_LOSE + 'Computer has won 1 games\n' + AGAIN],
      ['answer', '1', ''],
      ['ended', ENDED],
    ],
  },
  {
    // With text, End input sends it without a newline, so the game's reply
    // follows it on its line; on an empty field it ends the input, and the
    // play-again prompt then quits.
    name: 'End input after text and on an empty field',
    steps: [
      ['start', '', MENU],
      ['end', '1', ''],
      ['end', '', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
      ['ended', ENDED],
    ],
  },
  {
    name: 'Ctrl-D after text',
    steps: [
      ['start', '', MENU],
      ['answer', '1', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
      ['ctrl-d', '1', ''],
      ['ctrl-d', '', ''],
      ['ended', ENDED],
    ],
  },
  {
    // Each whole line of a paste is sent; the part after its last newline
    // stays in the field, to be sent with the next Enter.
    name: 'a pasted block of lines',
    steps: [
      ['start', '', MENU],
      ['paste', '1\n0\n0', PAPER_WINS + 'User has won 1 games\n' + AGAIN + MENU],
      ['send', '0', ROCK_WINS + 'User has won 2 games\nUser has won 1 matches\n' + AGAIN],
      ['paste', '1\n', ''],
      ['ended', ENDED],
    ],
  },
  {
    name: 'a reload in the middle of a game starts a fresh one',
    steps: [
      ['start', '', MENU],
      ['answer', '1', PAPER_WINS + 'User has won 1 games\n' + AGAIN],
      ['answer', '0', MENU],
      ['reload', '', MENU],
      ['answer', '2', SCISSORS_LOSE + 'Computer has won 1 games\n' + AGAIN],
      ['answer', '1', ''],
      ['ended', ENDED],
    ],
  },
];
