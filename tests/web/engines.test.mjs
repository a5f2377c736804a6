// engines.test.mjs: the cases every browser engine must pass, one table run
// in Chromium, Firefox and WebKit (CHAOS_WEB_ENGINES picks some): the
// dialogue byte for byte against the desktop build, errors and the end of
// input at each prompt, passes whose canvas is the desktop program's surface,
// walks split over two threads whose canvas is the one-thread picture (both
// on the SIMD module, which every engine driven here validates), no
// thread left running after Stop or a switch to the other program, and a
// saved picture. Needs the page (./scripts/web --build) and the native
// reference programs (build/release/tests/web/*_surface).

import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {
  ENGINES,
  HEIGHT,
  PALETTE,
  SLOW,
  WIDTH,
  canvasColours,
  desktopRun,
  downloaded,
  openBrowser,
  openPage,
  type,
  waitForExit,
  waitForOutput,
  waitForStill,
  waitForStillMemory,
} from './browser.mjs';
import {
  AGAIN,
  CTRL_D,
  LIMIT,
  PROMPTS,
  assertSameOutput,
  converse,
  countDifferent,
  typedInput,
} from './dialogue.mjs';
import {readPng} from './png.mjs';

const DIALOGUES = [
  {program: 'chaos_points', answers: ['100', '100', '50', 'n'], status: 0},
  {program: 'chaos_lines', answers: ['100', '100', '50', 's', '7', '8', '20', 'n'], status: 0},
  {
    program: 'chaos_points',
    answers: ['  $1F', '%101 rest', '-3', 'N', '5', '0', '0', 'nx'],
    status: 0,
  },
  {program: 'chaos_lines', answers: ['abc'], status: 106},
  {program: 'chaos_points', answers: ['100', '2147483648'], status: 106},
  // The end of input at each prompt: a failed read at a number, "n" at the
  // again question.
  {program: 'chaos_lines', answers: [CTRL_D], status: 106},
  {program: 'chaos_points', answers: ['100', CTRL_D], status: 106},
  {program: 'chaos_lines', answers: ['100', '100', CTRL_D], status: 106},
  {program: 'chaos_points', answers: ['100', '100', '10', CTRL_D], status: 0},
];

const PASSES = [
  {program: 'chaos_points', answers: ['100', '100', '5000']},
  {program: 'chaos_lines', answers: ['-20', '400', '1000', '', '100', '100', '77']},
];

// Walks long enough to be split over the page's threads, several rounds
// each (walk/split_walk.h).
const SPLIT_PASSES = [
  {program: 'chaos_points', answers: ['100', '100', '60000000']},
  {program: 'chaos_lines', answers: ['-20', '400', '60000000']},
];

// Ways to end a walk running on two threads: the page's Stop (Ctrl-C), and
// picking the other program, which starts it in a new worker.
const ENDINGS = [
  {name: 'Ctrl-C', end: (tab) => type(tab, '\x03')},
  {
    name: 'switching to chaos_lines',
    end: (tab) =>
      tab.evaluate(() => {
        const select = document.getElementById('program');
        select.value = 'chaos_lines';
        select.dispatchEvent(new Event('change'));
        document.getElementById('restart').click();
      }),
  },
];

// Runs whose answers a link types again (Copy link): numbers in each of
// the reader's forms, replies that start another pass, and the next prompt
// left to the visitor.
const LINKS = [
  {program: 'chaos_points', answers: ['100', '100', '5000']},
  {
    program: 'chaos_lines',
    answers: ['-20', '+400', '300', 's', '$1F', '%101', '50', 'N', '0', '007', '10'],
  },
];

// Links whose answers must not be typed, none of them: the address's query
// after the page's own, and the line that says why.
const MARKUP = '<img src=x onerror="window.markup=1">';
const HOSTILE = [
  {
    name: 'a word at a number',
    query: 'program=chaos_points&answers=100,100,abc',
    why: /answer 3, "abc", is not a number the program reads/,
  },
  {
    name: 'a number the reader cannot hold',
    query: 'program=chaos_points&answers=100,2147483648,10',
    why: /answer 2, "2147483648", is not a number/,
  },
  {
    name: 'a line break inside an answer',
    query: 'program=chaos_lines&answers=100%0A100,100,10',
    why: /answer 1, "100\\u\{a\}100", is not a number/,
  },
  {
    name: 'markup',
    query: `program=chaos_points&answers=${encodeURIComponent(MARKUP)}`,
    why: /answer 1, "<img src=x onerror="…", is not a number/,
  },
  {
    name: 'a reply that is not a word',
    query: 'program=chaos_points&answers=100,100,10,s!,1',
    why: /answer 4, "s!", is no reply to "ancora\? s\/n"/,
  },
  {
    name: 'an answer after n',
    query: 'program=chaos_points&answers=100,100,10,n,1',
    why: /answer 5 comes after "n", which ends the program/,
  },
  {
    name: 'too many answers',
    query: `program=chaos_points&answers=${Array(101).fill('1').join(',')}`,
    why: /there are 101, and a link holds 100 at most/,
  },
  // As long as an address reaching the page's server may be (16 KiB of
  // request head); a megabyte is refused the same way (link.test.mjs).
  {
    name: 'ten thousand characters of answers',
    query: `program=chaos_points&answers=${'1,'.repeat(5000)}1`,
    why: /the list is longer than 2000 characters/,
  },
];

// Ways to drive the walk's pace: the keys on the canvas, as in the desktop
// window, and the page's controls (the slider by its keys, Pause, Step).
const PACERS = [
  {
    name: 'the keys on the canvas',
    slowest: (tab) => canvasKeys(tab, '1'),
    pause: (tab) => canvasKeys(tab, ' '),
    step: (tab, n) => canvasKeys(tab, n % 2 ? '.' : 'ArrowRight'),
    faster: (tab) => canvasKeys(tab, '+'),
    full: (tab) => canvasKeys(tab, '0'),
  },
  {
    name: 'the pace control',
    slowest: async (tab) => {
      await tab.focus('#pace');
      await tab.press('Home');
    },
    pause: (tab) => tab.click('#pause'),
    step: (tab) => tab.click('#step'),
    faster: async (tab) => {
      await tab.focus('#pace');
      await tab.press('ArrowRight');
    },
    full: async (tab) => {
      await tab.focus('#pace');
      await tab.press('End');
    },
  },
];

// Presses `key` on the canvas: a character typed, or a key by name.
async function canvasKeys(tab, key) {
  await tab.focus('#canvas');
  if (key.length === 1) await tab.type(key);
  else await tab.press(key);
}

// The jumps the title says the walk has made.
async function jumpsShown(tab) {
  const title = await tab.evaluate(() => document.title);
  const match = /: ([\d ]+) of /.exec(title);
  return match ? Number(match[1].replace(/ /g, '')) : null;
}

// How many of the canvas's pixels are in the marker's colour, which the
// programs never draw in.
async function markerPixels(tab) {
  const marker = PALETTE[13];
  return (await canvasColours(tab)).filter((c) => c === marker).length;
}

// The prompt the program shows after `count` answers.
function promptAfter(count) {
  return [...PROMPTS, AGAIN][count % 4] + '\r\n';
}

// What the page shows of a run that waits at the prompt after `answers`:
// the program's output, the terminal's lines and the transcript.
async function dialogueShown(tab, answers) {
  await waitForOutput(tab, promptAfter(answers.length));
  await tab.waitFor(() => !window.chaos.replaying());
  await waitForStill(tab);
  return tab.evaluate(async () => ({
    output: window.chaos.output(),
    screen: await window.chaos.screen(),
    transcript: window.chaos.transcript(),
  }));
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let session;
    before(async () => {
      session = await openBrowser(engine);
    });
    after(async () => {
      if (session) await session.close();
    });

    for (const {program, answers, status} of DIALOGUES) {
      test(`${program}: ${JSON.stringify(answers)} -> status ${status}`, LIMIT, async () => {
        const tab = await openPage(session, program);
        await converse(tab, answers);
        assert.equal(await waitForExit(tab), status);
        const desktop = desktopRun(program, typedInput(answers));
        assert.equal(desktop.status, status);
        assertSameOutput(await tab.evaluate(() => window.chaos.output()), desktop);
        // The terminal shows each prompt on its own line, each answer on the
        // next one, and how the program ended; the title is its name again.
        const screen = await tab.evaluate(() => window.chaos.screen());
        const prompts = [...PROMPTS, AGAIN];
        let row = 0;
        for (let n = 0; n < answers.length; ++n) {
          assert.equal(screen[row++], prompts[n % prompts.length]);
          if (answers[n] !== CTRL_D) assert.equal(screen[row++], answers[n].trimEnd());
        }
        assert.ok(
          screen.some((line) => line.includes(`exit status ${status}`)),
          JSON.stringify(screen),
        );
        assert.equal(await tab.evaluate(() => document.title), program);
        await tab.close();
      });
    }

    for (const {program, answers} of PASSES) {
      test(
        `${program} ${JSON.stringify(answers)}: the canvas is the desktop's surface`,
        LIMIT,
        async () => {
          const tab = await openPage(session, program);
          assert.equal(await tab.evaluate(() => window.chaos.module()), `${program}_simd128`);
          await converse(tab, answers);
          await waitForOutput(tab, AGAIN + '\r\n');
          await waitForStill(tab);
          const desktop = desktopRun(program, typedInput([...answers, 'n']));
          assert.equal(countDifferent(await canvasColours(tab), desktop.colours), 0);
          await tab.close();
        },
      );
    }

    for (const {program, answers} of SPLIT_PASSES) {
      test(
        `${program} ${JSON.stringify(answers)} on two threads: the canvas is the one-thread picture`,
        LIMIT,
        async () => {
          const tab = await openPage(session, program, {threads: 2});
          assert.equal(await tab.evaluate(() => window.chaos.threads()), 2);
          assert.equal(await tab.evaluate(() => window.chaos.module()), `${program}_simd128`);
          await converse(tab, answers);
          await waitForOutput(tab, AGAIN + '\r\n');
          await waitForStill(tab);
          const desktop = desktopRun(program, typedInput([...answers, 'n']), {threads: 1});
          assert.equal(countDifferent(await canvasColours(tab), desktop.colours), 0);
          await tab.close();
        },
      );
    }

    for (const {name, end} of ENDINGS) {
      test(
        `${name} during a walk on two threads leaves none of its threads running`,
        LIMIT,
        async () => {
          // Every jump made, so that the walk is still running at the end.
          const tab = await openPage(session, 'chaos_points', {threads: 2, query: SLOW});
          await converse(tab, ['100', '100', '2147483647']);
          await tab.waitFor(() => / jumps \(\d+ %\)$/.test(document.title));
          await tab.evaluate(() => {
            window.walkMemory = window.chaos.memory();
          });
          // Seconds of the walk are left after its first progress report.
          assert.ok(
            !(await tab.evaluate(() => window.chaos.output())).includes(AGAIN),
            'the walk ended first',
          );
          await end(tab);
          await waitForStillMemory(tab, 'walkMemory');
          await tab.close();
        },
      );
    }

    for (const {name, slowest, pause, step, faster, full} of PACERS) {
      test(`${name}: a slow pace, a pause, single jumps, full speed`, LIMIT, async () => {
        const answers = ['100', '100', '50000'];
        const tab = await openPage(session, 'chaos_points');
        // Set before the walk, the pace holds for the walks that follow.
        await slowest(tab);
        await converse(tab, answers);
        await tab.waitFor(() => /: [\d ]+ of 50 000 jumps, 10 jumps\/s$/.test(document.title));
        assert.equal(
          await tab.evaluate(() => document.getElementById('pace').getAttribute('aria-valuetext')),
          '10 jumps/s',
        );
        // Slow enough to follow: the point and its corner over the picture.
        await tab.waitFor(() => window.chaos.frames() > 0);
        await tab.waitFor(async (marker) => {
          const canvas = document.getElementById('canvas');
          const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          for (let i = 0; i < data.length; i += 4) {
            if (((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) === marker) return true;
          }
          return false;
        }, PALETTE[13]);
        await pause(tab);
        await tab.waitFor(() => / jumps\/s, paused$/.test(document.title));
        assert.equal(
          await tab.evaluate(() => document.getElementById('pause').getAttribute('aria-pressed')),
          'true',
        );
        // Paused, the page stops painting, and each step is one jump.
        await waitForStill(tab);
        for (let n = 0; n < 2; ++n) {
          const before = await jumpsShown(tab);
          await step(tab, n);
          await tab.waitFor((want) => document.title.includes(`: ${want} of `), String(before + 1));
        }
        await faster(tab);
        await tab.waitFor(() => / 30 jumps\/s, paused$/.test(document.title));
        await full(tab);
        await tab.waitFor(() => / of 50 000 jumps, paused$/.test(document.title));
        await pause(tab);
        await waitForOutput(tab, AGAIN + '\r\n');
        await waitForStill(tab);
        // The walk's picture is the full-speed one, and the marker is gone.
        const desktop = desktopRun('chaos_points', typedInput([...answers, 'n']));
        assert.equal(countDifferent(await canvasColours(tab), desktop.colours), 0);
        assert.equal(await markerPixels(tab), 0);
        assert.equal(await tab.evaluate(() => document.title), 'chaos_points');
        await tab.close();
      });
    }

    for (const {program, answers} of LINKS) {
      test(
        `${program} ${JSON.stringify(answers)}: Copy link, and the link types the same dialogue`,
        LIMIT,
        async () => {
          const tab = await openPage(session, program);
          await converse(tab, answers);
          const typed = await dialogueShown(tab, answers);
          const typedCanvas = await canvasColours(tab);
          await tab.click('#copy-link');
          const link = await tab.evaluate(() => window.chaos.link());
          const encoded = answers.map(encodeURIComponent).join(',');
          assert.equal(link, `${session.url}?program=${program}&answers=${encoded}`);
          await tab.close();
          // The link opened as a visitor opens it, in a tab of its own
          // (through openPage, which starts a Firefox again whose program
          // never began), until its answers are typed.
          const opened = await openPage(session, program, {
            query: `&answers=${encoded}`,
            waitFor: promptAfter(answers.length),
          });
          const replayed = await dialogueShown(opened, answers);
          assert.deepEqual(replayed, typed);
          assert.equal(countDifferent(await canvasColours(opened), typedCanvas), 0);
          // The address names the run alone; the next answer is the visitor's.
          assert.doesNotMatch(await opened.evaluate(() => location.search), /answers/);
          await type(opened, answers.length % 4 === 3 ? 'n\n' : '\x04');
          await waitForExit(opened);
          await opened.close();
        },
      );
    }

    for (const {name, query, why} of HOSTILE) {
      test(`a link with ${name} types none of its answers`, LIMIT, async () => {
        const tab = await openPage(session, query.replace(/^program=|&.*$/g, ''), {
          query: query.replace(/^[^&]*/, ''),
        });
        await waitForStill(tab);
        const seen = await tab.evaluate(() => {
          const line = document.getElementById('notice');
          return {
            text: line.textContent,
            shown: !line.hidden,
            elements: line.children.length + document.querySelectorAll('#said img, img').length,
            markup: window.markup || 0,
            output: window.chaos.output(),
            line: window.chaos.line(),
          };
        });
        assert.match(seen.text, why);
        assert.equal(seen.shown, true);
        assert.equal(seen.elements, 0);
        assert.equal(seen.markup, 0);
        assert.equal(seen.output, 'inserire xp\r\n');
        assert.equal(seen.line, '');
        await tab.close();
      });
    }

    for (const scale of [1, 2, 4]) {
      test(
        `Save picture at ${scale}x downloads the surface, each pixel a ${scale} x ${scale} square`,
        LIMIT,
        async () => {
          const answers = ['100', '100', '300'];
          const tab = await openPage(session, 'chaos_lines');
          await converse(tab, answers);
          await waitForOutput(tab, AGAIN + '\r\n');
          // The name goes on from the pictures this browser saved before.
          const number = await tab.evaluate((s) => {
            const picker = document.getElementById('save-scale');
            picker.value = String(s);
            picker.dispatchEvent(new Event('change'));
            return Number(localStorage.getItem('chaos-saved-chaos_lines')) + 1;
          }, scale);
          await tab.click('#save');
          const name = `chaos_lines-${String(number).padStart(3, '0')}.png`;
          const png = readPng(await downloaded(session, name));
          assert.equal(png.width, WIDTH * scale);
          assert.equal(png.height, HEIGHT * scale);
          const desktop = desktopRun('chaos_lines', typedInput([...answers, 'n']));
          let wrong = 0;
          for (let y = 0; y < png.height; ++y) {
            for (let x = 0; x < png.width; ++x) {
              const surface =
                desktop.colours[Math.floor(y / scale) * WIDTH + Math.floor(x / scale)];
              if (png.colours[y * png.width + x] !== surface) ++wrong;
            }
          }
          assert.equal(wrong, 0);
          // The keyboard is the terminal's again: the answer ends the program.
          await waitForOutput(tab, AGAIN + '\r\n');
          await tab.type('n');
          await tab.press('Enter');
          assert.equal(await waitForExit(tab), 0);
          await tab.close();
        },
      );
    }
  });
}
