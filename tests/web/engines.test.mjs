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
          const tab = await openPage(session, 'chaos_points', {threads: 2});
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

    test('Save picture downloads the surface as a 640 x 480 PNG', LIMIT, async () => {
      const answers = ['100', '100', '300'];
      const tab = await openPage(session, 'chaos_lines');
      await converse(tab, answers);
      await waitForOutput(tab, AGAIN + '\r\n');
      await tab.click('#save');
      const png = readPng(await downloaded(session, 'chaos_lines-001.png'));
      assert.equal(png.width, WIDTH);
      assert.equal(png.height, HEIGHT);
      const desktop = desktopRun('chaos_lines', typedInput([...answers, 'n']));
      assert.equal(countDifferent(png.colours, desktop.colours), 0);
      // The keyboard is the terminal's again: the answer ends the program.
      await waitForOutput(tab, AGAIN + '\r\n');
      await tab.type('n');
      await tab.press('Enter');
      assert.equal(await waitForExit(tab), 0);
      await tab.close();
    });
  });
}
