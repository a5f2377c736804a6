// page.test.mjs: both programs on the web page, driven in a real headless
// Chromium with real key presses, against the desktop build of the same
// sources. Needs the page (./scripts/web --build) and the native reference
// programs (build/release/tests/web/*_surface).

import assert from 'node:assert/strict';
import {cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  HEIGHT, PALETTE, SITE, WIDTH, canvasColours, desktopRun, openBrowser, openPage, type,
  waitForExit, waitForOutput,
} from './browser.mjs';
import {serve} from '../../scripts/serve.mjs';
import {readPng} from './png.mjs';

const PROMPTS = ['inserire xp', 'inserire yp', 'inserire nmax'];
const AGAIN = 'ancora? s/n';
const CTRL_D = '\x04';
// Each test's own limit, so that a page that never answers fails the test.
const LIMIT = {timeout: 180000};

let session;
before(async () => {
  session = await openBrowser();
});
after(async () => {
  await session.close();
});

// Answers the prompts one by one, each after its prompt has appeared, as a
// person would; `answers` are whole lines (Ctrl-D stands alone).
async function converse(page, answers) {
  const prompts = [...PROMPTS, AGAIN];
  for (let n = 0; n < answers.length; ++n) {
    await waitForOutput(page, prompts[n % prompts.length] + '\r\n');
    await type(page, answers[n] === CTRL_D ? CTRL_D : answers[n] + '\n');
  }
}

// The typed input the desktop program reads for the same answers.
function typedInput(answers) {
  return answers.map((a) => (a === CTRL_D ? '' : a + '\n')).join('');
}

function countDifferent(a, b) {
  assert.equal(a.length, b.length);
  let n = 0;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++n;
  return n;
}

const REPORT = /^Runtime error 106 at 0x[0-9A-F]{8}\r\n(  0x[0-9A-F]{8}\r\n)+\r\n$/;

describe('the dialogue', () => {
  const cases = [
    {program: 'chaos_points', answers: ['100', '100', '50', 'n'], status: 0},
    {program: 'chaos_lines', answers: ['100', '100', '50', 's', '7', '8', '20', 'n'], status: 0},
    {program: 'chaos_points', answers: ['  $1F', '%101 rest', '-3', CTRL_D], status: 0},
    {program: 'chaos_lines', answers: ['abc'], status: 106},
    {program: 'chaos_points', answers: ['100', '2147483648'], status: 106},
    {program: 'chaos_lines', answers: ['100', '100', CTRL_D], status: 106},
  ];
  for (const {program, answers, status} of cases) {
    test(`${program}: ${JSON.stringify(answers)} -> status ${status}`, LIMIT, async () => {
      const page = await openPage(session, program);
      await converse(page, answers);
      assert.equal(await waitForExit(page), status);
      const output = await page.evaluate(() => window.chaos.output());
      const desktop = desktopRun(program, typedInput(answers));
      assert.equal(desktop.status, status);
      if (status === 106) {
        // Everything up to the report byte for byte; the report's addresses
        // are the build's own.
        const at = desktop.output.indexOf('Runtime error');
        assert.equal(output.slice(0, at), desktop.output.slice(0, at));
        assert.match(output.slice(at), REPORT);
        assert.match(desktop.output.slice(at), REPORT);
      } else {
        assert.equal(output, desktop.output);
      }
      // The terminal shows each prompt on its own line and echoes each answer
      // on the next one.
      const screen = await page.evaluate(() => window.chaos.screen());
      const prompts = [...PROMPTS, AGAIN];
      const typed = answers.filter((a) => a !== CTRL_D);
      for (let n = 0; n < typed.length; ++n) {
        assert.equal(screen[2 * n], prompts[n % prompts.length]);
        assert.equal(screen[2 * n + 1], typed[n].trimEnd());
      }
      assert.ok(
        screen.some((line) => line.includes(`exit status ${status}`)),
        `no exit status in ${JSON.stringify(screen)}`,
      );
      await page.close();
    });
  }

  test('Run again starts the program anew, and the other program when picked', LIMIT, async () => {
    const page = await openPage(session, 'chaos_points');
    await converse(page, ['xyz']);
    assert.equal(await waitForExit(page), 106);
    await page.click('#restart');
    assert.equal(await waitForOutput(page, 'inserire xp\r\n'), 'inserire xp\r\n');
    await page.select('#program', 'chaos_lines');
    await waitForOutput(page, 'inserire xp\r\n');
    await converse(page, ['100', '100', '300', 'n']);
    assert.equal(await waitForExit(page), 0);
    const expected = desktopRun('chaos_lines', typedInput(['100', '100', '300', 'n']));
    assert.equal(countDifferent(await canvasColours(page), expected.colours), 0);
    await page.close();
  });
});

describe('the window', () => {
  const passes = [
    {program: 'chaos_points', answers: ['100', '100', '5000']},
    {program: 'chaos_lines', answers: ['100', '100', '300']},
    {program: 'chaos_lines', answers: ['-20', '400', '1000', '', '100', '100', '77']},
  ];
  for (const {program, answers} of passes) {
    test(`${program} ${JSON.stringify(answers)}: the canvas is the desktop's surface`, LIMIT, async () => {
      const page = await openPage(session, program);
      await converse(page, answers);
      await waitForOutput(page, AGAIN + '\r\n');
      await page.waitForFunction(() => window.chaos.frames() > 0);
      // A paint may still be one animation frame away.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const desktop = desktopRun(program, typedInput([...answers, 'n']));
      assert.equal(countDifferent(await canvasColours(page), desktop.colours), 0);
      assert.equal(await page.evaluate(() => document.title), program);
      await page.close();
    });
  }

  test('a long walk shows live, in the programs colours, with its progress', LIMIT, async () => {
    const page = await openPage(session, 'chaos_points');
    await converse(page, ['100', '100', '2147483647']);
    await page.waitForFunction(() => / of 2 147 483 647 jumps \(\d+ %\)$/.test(document.title));
    assert.match(await page.$eval('#title', (e) => e.textContent), /^chaos_points: [\d ]+ of 2 147 483 647 jumps/);
    const allowed = new Set([PALETTE[0], PALETTE[14], PALETTE[15]]);
    // Black pixels well inside the frame's triangle, (0, 0), (400, 0), (200, 346).
    const blackInside = (colours) => {
      let n = 0;
      for (let y = 5; y < 330; ++y) {
        const left = Math.ceil((y * 200) / 346) + 5;
        for (let x = left; x < 400 - left; ++x) if (colours[y * WIDTH + x] === PALETTE[0]) ++n;
      }
      return n;
    };
    // The white triangle is solid before the walk: black inside it is the
    // walk's dots, read while the walk still runs.
    const during = await canvasColours(page);
    assert.ok([...during].every((c) => allowed.has(c)));
    assert.ok(blackInside(during) > 1000, `${blackInside(during)} dots`);
    const output = await page.evaluate(() => window.chaos.output());
    assert.ok(!output.includes(AGAIN), 'the walk ended before the canvas was read');
    assert.equal(await page.evaluate(() => window.chaos.running()), true);
    await page.click('#restart');
    await waitForOutput(page, 'inserire xp\r\n');
    await page.close();
  });

  test('an idle program costs no painting', LIMIT, async () => {
    const page = await openPage(session, 'chaos_lines');
    await converse(page, ['100', '100', '300']);
    await waitForOutput(page, AGAIN + '\r\n');
    const frames = () =>
      page.evaluate(async () => {
        for (let n = 0; n < 10; ++n) await new Promise((done) => requestAnimationFrame(done));
        return window.chaos.frames();
      });
    const settled = await frames();
    assert.ok(settled > 0);
    assert.equal(await frames(), settled);
    await type(page, 's\n');
    await converse(page, ['5', '5', '100']);
    await waitForOutput(page, AGAIN + '\r\n');
    assert.ok((await frames()) > settled);
    await page.close();
  });

  test('a screenshot of the canvas is the surface at a whole scale, crisp', LIMIT, async () => {
    const answers = ['100', '100', '50000'];
    const page = await openPage(session, 'chaos_points');
    await converse(page, answers);
    await waitForOutput(page, AGAIN + '\r\n');
    await page.waitForFunction(() => window.chaos.frames() > 0);
    const scale = Number(await page.$eval('#canvas', (c) => c.dataset.scale));
    assert.ok(scale >= 2, `scale ${scale}`);
    const canvas = await page.$('#canvas');
    const box = await canvas.boundingBox();
    assert.equal(box.width, WIDTH * scale);
    assert.equal(box.height, HEIGHT * scale);
    const shot = readPng(await canvas.screenshot());
    assert.equal(shot.width, WIDTH * scale);
    const desktop = desktopRun('chaos_points', typedInput([...answers, 'n']));
    let wrong = 0;
    for (let y = 0; y < shot.height; ++y) {
      for (let x = 0; x < shot.width; ++x) {
        if (shot.colours[y * shot.width + x] !== desktop.colours[Math.floor(y / scale) * WIDTH + Math.floor(x / scale)]) ++wrong;
      }
    }
    assert.equal(wrong, 0);
    if (process.env.CHAOS_WEB_SCREENSHOT) {
      writeFileSync(process.env.CHAOS_WEB_SCREENSHOT, await page.screenshot());
    }
    await page.close();
  });

  test('the picture saves as PNG, by the button and by the S key', LIMIT, async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'chaos-downloads-'));
    const cdp = await session.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    const answers = ['100', '100', '300'];
    const page = await openPage(session, 'chaos_lines');
    await converse(page, answers);
    await waitForOutput(page, AGAIN + '\r\n');
    const desktop = desktopRun('chaos_lines', typedInput([...answers, 'n']));
    const saves = [
      ['chaos_lines-001.png', () => page.click('#save')],
      ['chaos_lines-002.png', async () => {
        await page.focus('#canvas');
        await page.keyboard.press('s');
      }],
    ];
    for (const [name, save] of saves) {
      await save();
      const file = join(downloads, name);
      while (!existsSync(file)) await new Promise((done) => setTimeout(done, 50));
      const png = readPng(readFileSync(file));
      assert.equal(png.width, WIDTH);
      assert.equal(png.height, HEIGHT);
      assert.equal(countDifferent(png.colours, desktop.colours), 0);
    }
    await page.close();
    rmSync(downloads, {recursive: true, force: true});
  });
});

describe('hosting', () => {
  test('on a host without isolation headers the service worker isolates the page', LIMIT, async () => {
    const page = await openPage(session, 'chaos_points', {url: session.plainUrl});
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await converse(page, ['100', '100', '10', 'n']);
    assert.equal(await waitForExit(page), 0);
    await page.close();
  });

  test('a program that cannot start is reported on the page', LIMIT, async () => {
    // The page without one program's wasm, as a host that lost a file.
    const broken = mkdtempSync(join(tmpdir(), 'chaos-site-'));
    cpSync(SITE, broken, {recursive: true});
    rmSync(join(broken, 'chaos_lines.wasm'));
    const {server, url} = await serve(broken);
    const page = await session.browser.newPage();
    await page.goto(`${url}?program=chaos_lines`);
    await page.waitForFunction(() => /^chaos_lines failed: /.test(document.getElementById('state').textContent));
    const screen = await page.evaluate(() => window.chaos.screen());
    assert.ok(screen.some((line) => line.startsWith('chaos_lines failed: ')), JSON.stringify(screen));
    assert.equal(await page.evaluate(() => window.chaos.running()), false);
    await page.close();
    server.close();
    server.closeAllConnections();
    rmSync(broken, {recursive: true, force: true});
  });

  test('without shared memory the page says so in the terminal', LIMIT, async () => {
    const page = await session.browser.newPage();
    await page.setBypassServiceWorker(true);
    await page.goto(`${session.plainUrl}?program=chaos_points`);
    await page.waitForFunction(() => window.chaos && window.chaos.unsupported === true);
    const screen = await page.evaluate(() => window.chaos.screen());
    assert.match(screen.join('\n'), /no shared memory/);
    assert.equal(await page.evaluate(() => window.chaos.running()), false);
    await page.close();
  });
});
