// web_pass.mjs: whole passes of 2147483647 jumps of each program on the web
// page in headless Chromium: with the walk on one thread (?threads=1) and
// split over two (?threads=2), their ratio, against the native window-less
// program on one thread, and how the page's own thread fared meanwhile (its
// longest gap between two animation frames); each side the fastest of three
// passes. Needs the page (./scripts/web --build) and the Release build; run
// by scripts/bench, which pins the browser and the native program to the
// same three cores (two for the walk's threads, one for the page's own and
// the browser's), with the programs of cmake/programs.cmake:
//   taskset -c 1-3 node bench/web_pass.mjs PROGRAM...
import {execFileSync} from 'node:child_process';
import {join} from 'node:path';

import {NATIVE, openBrowser, openPage, type, waitForOutput} from '../tests/web/browser.mjs';

const input = ['100', '100', '2147483647'];
const onePass = 'inserire xp\r\ninserire yp\r\ninserire nmax\r\nancora? s/n\r\n';

// Answers the prompts of one pass and times it from the Enter on nmax to
// the again prompt; the page's animation frames are timed meanwhile.
async function timedPass(tab, expectedOutput) {
  await type(tab, `${input[0]}\n`);
  await waitForOutput(tab, 'inserire yp\r\n');
  await type(tab, `${input[1]}\n`);
  await waitForOutput(tab, 'inserire nmax\r\n');
  await type(tab, input[2]);
  await tab.evaluate(() => {
    window.benchFrames = [];
    const tick = (t) => {
      window.benchFrames.push(t);
      if (!window.chaos.output().endsWith('ancora? s/n\r\n')) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const start = process.hrtime.bigint();
  await tab.press('Enter');
  await tab.page.waitForFunction(
    (n) => window.chaos.output().length === n,
    {timeout: 600000, polling: 20},
    expectedOutput.length,
  );
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const gap = await tab.evaluate(() => {
    const t = window.benchFrames;
    let gap = 0;
    for (let i = 1; i < t.length; ++i) gap = Math.max(gap, t[i] - t[i - 1]);
    return gap;
  });
  return {seconds, gap};
}

// One pass on a new page whose walks run on `threads` threads.
async function pagePass(session, program, threads) {
  const tab = await openPage(session, program, {threads});
  const pass = await timedPass(tab, onePass);
  await tab.close();
  return pass;
}

// The fastest of kTries passes on each side, the sides taking turns: a pass
// is seconds long, one that a busy machine stalled says nothing about the
// page, and a busy spell then falls on both sides alike.
const kTries = 3;
async function sidesByTurns(session, program) {
  const best = {1: null, 2: null};
  for (let n = 0; n < kTries; ++n) {
    for (const threads of [1, 2]) {
      const pass = await pagePass(session, program, threads);
      if (best[threads] === null || pass.seconds < best[threads].seconds) best[threads] = pass;
    }
  }
  return best;
}

function nativePass(program) {
  const start = process.hrtime.bigint();
  execFileSync(join(NATIVE, `bench/${program}_headless`), {
    input: [...input, 'n'].join('\n') + '\n',
    env: {...process.env, CHAOS_THREADS: '1'},
  });
  return Number(process.hrtime.bigint() - start) / 1e9;
}

const session = await openBrowser();
try {
  for (const program of process.argv.slice(2)) {
    const {1: one, 2: two} = await sidesByTurns(session, program);
    const native = nativePass(program);
    for (const [name, pass] of [
      ['1 thread ', one],
      ['2 threads', two],
    ]) {
      console.log(
        `${program} on the page, ${name}: ${pass.seconds.toFixed(2)} s ` +
          `(native, window-less, 1 thread: ${native.toFixed(2)} s: ${(pass.seconds / native).toFixed(2)}); ` +
          `longest gap between the page's animation frames: ${pass.gap.toFixed(1)} ms`,
      );
    }
    console.log(
      `${program} on the page, 2 threads against 1: ${(two.seconds / one.seconds).toFixed(2)}`,
    );
  }
} finally {
  await session.close();
}
