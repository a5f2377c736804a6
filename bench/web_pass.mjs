// web_pass.mjs: whole passes of 2147483647 jumps of each program on the web
// page in headless Chromium, on the module the page runs in an engine with
// SIMD (PROGRAM_simd128) and on the plain one it runs elsewhere (the page
// made to see an engine without SIMD), each with the walk on one thread
// (?threads=1) and on every core (the page's own choice); the ratios SIMD
// against plain, every core against one thread, the one-thread page against
// the native window-less program on one thread, and how the page's own
// thread fared meanwhile (its longest gap between two animation frames).
// Each side is the fastest of three passes, the sides taking turns. Needs
// the page (./scripts/web --build) and the Release build; run by
// scripts/bench, with the programs of cmake/programs.cmake:
//   node bench/web_pass.mjs PROGRAM...
import {execFileSync} from 'node:child_process';
import {join} from 'node:path';

import {NATIVE, openBrowser, type, waitForOutput} from '../tests/web/browser.mjs';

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

// The sides: which module, how many threads (null: the page's own choice,
// every core).
const SIDES = [
  {name: 'plain, 1 thread', simd: false, threads: 1},
  {name: 'SIMD, 1 thread', simd: true, threads: 1},
  {name: 'plain, every core', simd: false, threads: null},
  {name: 'SIMD, every core', simd: true, threads: null},
];

// One pass on a new page. Without `simd` the page is made to see an engine
// without SIMD, which validates no SIMD module.
async function pagePass(session, program, {simd, threads}) {
  const tab = await session.newTab();
  if (!simd) {
    await tab.page.evaluateOnNewDocument(() => {
      WebAssembly.validate = () => false;
    });
  }
  await tab.goto(
    `${session.url}?program=${program}${threads === null ? '' : `&threads=${threads}`}`,
  );
  await waitForOutput(tab, 'inserire xp\r\n');
  const module = await tab.evaluate(() => window.chaos.module());
  if (module !== (simd ? `${program}_simd128` : program)) {
    throw new Error(`${program} ran on ${module}`);
  }
  const pass = await timedPass(tab, onePass);
  pass.threads = await tab.evaluate(() => window.chaos.threads());
  await tab.close();
  return pass;
}

// The fastest of kTries passes on each side, the sides taking turns: a pass
// is seconds long, one that a busy machine stalled says nothing about the
// page, and a busy spell then falls on all sides alike.
const kTries = 3;
async function sidesByTurns(session, program) {
  const best = SIDES.map(() => null);
  for (let n = 0; n < kTries; ++n) {
    for (const [s, side] of SIDES.entries()) {
      const pass = await pagePass(session, program, side);
      if (best[s] === null || pass.seconds < best[s].seconds) best[s] = pass;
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
    const [plainOne, simdOne, plainAll, simdAll] = await sidesByTurns(session, program);
    const native = nativePass(program);
    for (const [s, pass] of [plainOne, simdOne, plainAll, simdAll].entries()) {
      console.log(
        `${program} on the page, ${SIDES[s].name} (${pass.threads}): ${pass.seconds.toFixed(2)} s; ` +
          `longest gap between the page's animation frames: ${pass.gap.toFixed(1)} ms`,
      );
    }
    const ratio = (a, b) => (a.seconds / b.seconds).toFixed(2);
    console.log(
      `${program}: SIMD against plain, 1 thread ${ratio(simdOne, plainOne)}, every core ` +
        `${ratio(simdAll, plainAll)}; every core against 1 thread, plain ${ratio(plainAll, plainOne)}, ` +
        `SIMD ${ratio(simdAll, simdOne)}; 1 thread against native (window-less, 1 thread, ` +
        `${native.toFixed(2)} s), plain ${(plainOne.seconds / native).toFixed(2)}, ` +
        `SIMD ${(simdOne.seconds / native).toFixed(2)}`,
    );
  }
} finally {
  await session.close();
}
