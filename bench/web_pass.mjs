// web_pass.mjs: whole passes of 2147483647 jumps of chaos_points on the web
// page in headless Chromium, against the native window-less program, and
// how the page's own thread fared meanwhile (its longest gap between two
// animation frames). Needs the page (./scripts/web --build) and the Release
// build; run by scripts/bench:
//   node bench/web_pass.mjs
import {execFileSync} from 'node:child_process';
import {join} from 'node:path';

import {NATIVE, openBrowser, openPage, type, waitForOutput} from '../tests/web/browser.mjs';

const input = ['100', '100', '2147483647'];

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
  await tab.page.waitForFunction((n) => window.chaos.output().length === n, {timeout: 600000, polling: 20},
                             expectedOutput.length);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const gap = await tab.evaluate(() => {
    const t = window.benchFrames;
    let gap = 0;
    for (let i = 1; i < t.length; ++i) gap = Math.max(gap, t[i] - t[i - 1]);
    return gap;
  });
  return {seconds, gap};
}

const session = await openBrowser();
try {
  const tab = await openPage(session, 'chaos_points');
  const onePass = 'inserire xp\r\ninserire yp\r\ninserire nmax\r\nancora? s/n\r\n';
  const first = await timedPass(tab, onePass);
  await type(tab, 's\n');
  await waitForOutput(tab, 'inserire xp\r\n');
  const second = await timedPass(tab, onePass + onePass);

  const native = process.hrtime.bigint();
  execFileSync(join(NATIVE, 'bench/chaos_points_headless'), {input: [...input, 'n'].join('\n') + '\n'});
  const nativeSeconds = Number(process.hrtime.bigint() - native) / 1e9;

  for (const [name, pass] of [['first pass', first], ['second pass', second]]) {
    console.log(`${name} in the page: ${pass.seconds.toFixed(2)} s against ${nativeSeconds.toFixed(2)} s native ` +
                `(window-less): ${(pass.seconds / nativeSeconds).toFixed(2)}; ` +
                `longest gap between the page's animation frames: ${pass.gap.toFixed(1)} ms`);
  }
} finally {
  await session.close();
}
