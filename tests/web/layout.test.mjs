// layout.test.mjs: the page as a visitor finds it: a second visit without
// the network, a hard reload on a plain static host, failures said in
// words, the layouts of a phone with its keyboard open, a short landscape
// window, 400 % zoom and a large screen, what screen readers get (the
// languages, the heading, each event announced once and at once), the
// cursor in forced colours, the program picker, the page's own words, its
// address, its icon, the run-time error's chain of calls. What Chromium
// alone can do (viewports with touch, the accessibility tree, forced
// colours, downloads) runs there; the rest in all three engines. Needs the
// page (./scripts/web --build) and, for the error report, the native
// reference programs (build/release/tests/web/*_surface).

import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  ENGINES,
  HEIGHT,
  SITE,
  SLOW,
  WIDTH,
  downloaded,
  openBrowser,
  openPage,
  type,
  waitForExit,
  waitForOutput,
  waitForStill,
} from './browser.mjs';
import {AGAIN, LIMIT, REPORT, converse} from './dialogue.mjs';
import {readPng} from './png.mjs';
import {serve} from '../../scripts/serve.mjs';

// A copy of the page served on its own (headers or none), so that a test
// may take its server away or leave files out.
async function ownSite({isolationHeaders = true, without = []} = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'chaos-site-'));
  cpSync(SITE, folder, {recursive: true});
  for (const file of without) rmSync(join(folder, file));
  const {server, url} = await serve(folder, {isolationHeaders});
  let closed = false;
  return {
    url,
    // Takes the server away: every later request fails to connect.
    stop: () => {
      if (closed) return;
      closed = true;
      server.close();
      server.closeAllConnections();
    },
    remove: () => rmSync(folder, {recursive: true, force: true}),
  };
}

const stateLine = () => document.getElementById('state').textContent;

// Opens `address` and waits until its run has failed. Firefox driven
// through WebDriver BiDi now and then never finishes making a program's
// walk-thread workers (docs/testing.md), and then says nothing at all; such
// a browser is started again, at most twice, each said on the output.
async function openFailing(session, address) {
  for (let attempt = 0; ; ++attempt) {
    const tab = await session.newTab();
    await tab.goto(address);
    const deadline = Date.now() + 20000;
    for (;;) {
      if (await tab.evaluate(() => / failed: /.test(document.getElementById('state').textContent)))
        return tab;
      if (Date.now() > deadline) break;
      await new Promise((done) => setTimeout(done, 50));
    }
    if (session.engine !== 'firefox' || attempt >= 2) {
      throw new Error(
        `no failure reported in 20 s: ${await tab.evaluate(() => document.getElementById('state').textContent)}`,
      );
    }
    await session.restart();
    console.log('Firefox started again: the program had said nothing in 20 s');
  }
}

// The WCAG contrast ratio of two 0xRRGGBB colours.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = [c >> 16, (c >> 8) & 255, c & 255].map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The colours of one element on the screen, in any engine (WebKitGTK's
// screenshots of one element come out black: its box is cut from the
// window's).
async function elementColours(tab, selector) {
  if (tab.page)
    return readPng(Buffer.from(await (await tab.page.$(selector)).screenshot())).colours;
  const shot = readPng(Buffer.from(await tab.driver.takeScreenshot(), 'base64'));
  const box = await tab.evaluate(
    (s) => document.querySelector(s).getBoundingClientRect().toJSON(),
    selector,
  );
  const colours = [];
  for (let y = Math.ceil(box.top); y < Math.floor(box.bottom); ++y) {
    for (let x = Math.ceil(box.left); x < Math.floor(box.right); ++x)
      colours.push(shot.colours[y * shot.width + x]);
  }
  return colours;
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

    test(
      'a second visit works with the server gone, and a file not kept is said to be offline',
      LIMIT,
      async () => {
        const site = await ownSite({isolationHeaders: false});
        try {
          let tab = await openPage(session, 'chaos_points', {url: site.url});
          // The worker copies the page's files once it is installed.
          await tab.waitFor(async () => {
            const cache = await caches.open('chaos-page');
            const names = (await cache.keys()).map((r) => new URL(r.url).pathname.split('/').pop());
            return [
              'chaos_lines.wasm',
              'chaos_lines_simd128.wasm',
              'chaos_lines_simd128.worker.js',
              'xterm.mjs',
              'page.js',
            ].every((n) => names.includes(n));
          });
          await tab.close();
          site.stop();
          tab = await openPage(session, 'chaos_lines', {url: site.url});
          assert.equal(await tab.evaluate(() => window.crossOriginIsolated), true);
          await converse(tab, ['100', '100', '300', 'n']);
          assert.equal(await waitForExit(tab), 0);
          // A file the device has no copy of: the points' wasm, of either
          // module.
          await tab.evaluate(async () => {
            const cache = await caches.open('chaos-page');
            for (const file of ['chaos_points.wasm', 'chaos_points_simd128.wasm'])
              await cache.delete(new URL(file, location.href).href);
          });
          const module = (await tab.evaluate(() => window.chaos.module())).replace(
            'chaos_lines',
            'chaos_points',
          );
          // The points, opened anew through openFailing: a Firefox whose
          // program never begins is started again.
          await tab.close();
          tab = await openFailing(session, `${site.url}?program=chaos_points`);
          assert.equal(
            await tab.evaluate(stateLine),
            `chaos_points failed: ${module}.wasm could not be loaded: ` +
              'this device is offline and the file is not saved on it',
          );
          await tab.close();
        } finally {
          site.stop();
          site.remove();
        }
      },
    );

    // Files a host may lose, and what the page then says (`module`, the
    // module the page runs chaos_lines with).
    const LOST = [
      {
        name: 'chaos_lines.wasm',
        files: ['chaos_lines.wasm', 'chaos_lines_simd128.wasm'],
        said: (module) =>
          `chaos_lines failed: ${module}.wasm could not be loaded: ` +
          'the server answered 404 Not Found',
      },
      {
        name: 'worker.js',
        files: ['worker.js'],
        said: () =>
          'chaos_lines failed: worker.js could not be loaded: the server answered 404 Not Found',
      },
    ];
    // A file of the page itself: the page cannot run, and says which.
    test('a host without xterm/xterm.mjs: the page says so in words', LIMIT, async () => {
      const site = await ownSite({without: ['xterm/xterm.mjs']});
      try {
        const tab = await session.newTab();
        await tab.goto(`${site.url}?program=chaos_points`);
        await tab.waitFor(() =>
          /could not load/.test(document.getElementById('state').textContent),
        );
        assert.equal(
          await tab.evaluate(stateLine),
          'The page could not load xterm/xterm.mjs: the server answered 404 Not Found.',
        );
        await tab.close();
      } finally {
        site.stop();
        site.remove();
      }
    });

    for (const {name, files, said: saying} of LOST) {
      test(`a host without ${name}: the page says so in words`, LIMIT, async () => {
        const site = await ownSite({without: files});
        try {
          const tab = await openFailing(session, `${site.url}?program=chaos_lines`);
          const said = saying(await tab.evaluate(() => window.chaos.module()));
          assert.equal(await tab.evaluate(stateLine), said);
          // The terminal's rows, joined where a long line wrapped.
          const screen = (await tab.evaluate(() => window.chaos.screen())).join('');
          assert.ok(screen.includes(said), screen);
          assert.equal(await tab.evaluate(() => window.chaos.running()), false);
          await tab.close();
        } finally {
          site.stop();
          site.remove();
        }
      });
    }

    test(
      'the program picker changes program only on Run or Enter, and keeps the focus',
      LIMIT,
      async () => {
        const tab = await openPage(session, 'chaos_points');
        await type(tab, '12');
        await tab.focus('#program');
        await tab.press('ArrowDown');
        await tab.waitFor(() => document.getElementById('program').value === 'chaos_lines');
        // Still the same run, the typed line kept, the focus on the picker.
        assert.equal(await tab.evaluate(() => window.chaos.running()), true);
        assert.equal(await tab.evaluate(() => window.chaos.line()), '12');
        assert.equal(await tab.evaluate(() => document.activeElement.id), 'program');
        assert.match(await tab.evaluate(() => location.search), /program=chaos_points/);
        assert.equal(
          await tab.evaluate(() => document.getElementById('restart').textContent),
          'Run chaos_lines',
        );
        await tab.press('Enter');
        // The other program's run has begun (its first words are left out
        // here: Firefox now and then never starts a program's threads in a
        // tab, see openPage).
        await tab.waitFor(
          () =>
            /program=chaos_lines/.test(location.search) &&
            document.title === 'chaos_lines' &&
            window.chaos.running() &&
            window.chaos.line() === '',
        );
        assert.equal(
          await tab.evaluate(() => document.getElementById('restart').textContent),
          'Restart',
        );
        // The address keeps the program: a reload brings it back.
        await tab.goto(await tab.evaluate(() => location.href));
        await tab.waitFor(
          () => window.chaos && window.chaos.running() && document.title === 'chaos_lines',
        );
        assert.equal(
          await tab.evaluate(() => document.getElementById('program').value),
          'chaos_lines',
        );
        assert.match(
          await tab.evaluate(() => document.getElementById('favicon').getAttribute('href')),
          /chaos_lines-32\.png$/,
        );
        await tab.close();
      },
    );

    test(
      'what screen readers get: languages, a heading, each event once and at once',
      LIMIT,
      async () => {
        const tab = await openPage(session, 'chaos_points');
        assert.deepEqual(
          await tab.evaluate(() => ({
            page: document.documentElement.lang,
            terminal: document.getElementById('terminal').lang,
            said: document.getElementById('said').lang,
            heading: [...document.querySelectorAll('h1')].map((h) => h.textContent),
          })),
          {page: 'en', terminal: 'it', said: 'it', heading: ['The chaos game']},
        );
        // A prompt is in the live region in the same task as it reaches the page.
        const sameTask = () =>
          new Promise((done) => {
            const check = () => {
              const out = window.chaos.output();
              if (out.endsWith('inserire yp\r\n')) {
                done(document.getElementById('said').lastElementChild.textContent);
              } else {
                setTimeout(check, 0);
              }
            };
            check();
          });
        const pending = tab.evaluate(sameTask);
        await type(tab, '100\n');
        assert.equal(await pending, 'inserire yp');
        await converse(tab, ['100', '10', 'n'], {from: 1});
        assert.equal(await waitForExit(tab), 0);
        // The end is said once, by the status line; xterm.js's own region is quiet.
        const regions = await tab.evaluate(() =>
          [...document.querySelectorAll('[aria-live], [role=status], [role=log], [role=alert]')]
            .filter((e) => e.getAttribute('aria-live') !== 'off')
            .map((e) => e.textContent),
        );
        const ends = regions.join('\n').split('chaos_points ended: exit status 0').length - 1;
        assert.equal(ends, 1, JSON.stringify(regions));
        await tab.close();
      },
    );

    // The text's own colour against the colour the engine really paints
    // most of the box in (WebKitGTK paints a native light box under the
    // page's light text unless told otherwise).
    test(
      'the picker and the buttons are readable: text against their background',
      LIMIT,
      async () => {
        const tab = await openPage(session, 'chaos_points');
        for (const selector of ['#program', '#restart']) {
          const counts = new Map();
          for (const c of await elementColours(tab, selector))
            counts.set(c, (counts.get(c) || 0) + 1);
          const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
          const text = await tab.evaluate((s) => {
            const [r, g, b] = getComputedStyle(document.querySelector(s))
              .color.match(/\d+/g)
              .map(Number);
            return (r << 16) | (g << 8) | b;
          }, selector);
          const ratio = contrast(text, background);
          assert.ok(
            ratio >= 4.5,
            `${selector}: text 0x${text.toString(16)} on 0x${background.toString(16)}, ` +
              `contrast ${ratio.toFixed(2)}`,
          );
        }
        await tab.close();
      },
    );

    test('a run-time error reports the chain of calls', LIMIT, async () => {
      const tab = await openPage(session, 'chaos_points');
      await converse(tab, ['abc']);
      assert.equal(await waitForExit(tab), 106);
      const output = await tab.evaluate(() => window.chaos.output());
      const report = output.slice(output.indexOf('Runtime error'));
      assert.match(report, REPORT);
      // Each address is an offset in the program's code, in the wasm file:
      // the failing read's place, then the chain of calls from there out to
      // main (docs/web.md), none of them unknown.
      const addresses = [...report.matchAll(/0x([0-9A-F]{8})/g)].map((m) => parseInt(m[1], 16));
      const size = await tab.evaluate(
        async () => (await (await fetch(`${window.chaos.module()}.wasm`)).arrayBuffer()).byteLength,
      );
      assert.ok(addresses.length >= 2, report);
      assert.ok(
        addresses.every((a) => a > 0 && a < size),
        `${report} (the wasm file is ${size} bytes)`,
      );
      assert.equal(addresses[0], addresses[1], report);
      await tab.close();
    });
  });
}

describe('chromium alone', () => {
  let session;
  before(async () => {
    session = await openBrowser('chromium');
  });
  after(async () => {
    await session.close();
  });

  test('a hard reload on a plain host loads the page under its worker again', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points', {url: session.plainUrl});
    for (let n = 0; n < 2; ++n) {
      await tab.page.reload({ignoreCache: true});
      // The page loads once more by itself: waits through that load.
      const deadline = Date.now() + 60000;
      for (;;) {
        const out = await tab
          .evaluate(() => window.chaos && window.chaos.output())
          .catch(() => null);
        if (out === 'inserire xp\r\n') break;
        if (Date.now() > deadline) {
          const state = await tab
            .evaluate(() => document.getElementById('state').textContent)
            .catch((e) => String(e));
          assert.fail(
            `the page did not start its program after a hard reload: ${JSON.stringify(out)}, ${state}`,
          );
        }
        await new Promise((done) => setTimeout(done, 100));
      }
      assert.equal(await tab.evaluate(() => window.crossOriginIsolated), true);
      assert.equal(await tab.evaluate(() => window.chaos.unsupported), undefined);
    }
    await converse(tab, ['100', '100', '10', 'n']);
    assert.equal(await waitForExit(tab), 0);
    await tab.close();
  });

  // ?threads= as typed into the address, the count used, and the line said.
  const THREADS = [
    {asked: '0', threads: 1, notice: '?threads=0 is less than 1: the walks run on 1 thread.'},
    {asked: '-1', threads: 1, notice: '?threads=-1 is less than 1: the walks run on 1 thread.'},
    {asked: '65', threads: 64, notice: '?threads=65 is more than 64: the walks run on 64 threads.'},
    {
      asked: '1e9',
      threads: 64,
      notice: '?threads=1e9 is more than 64: the walks run on 64 threads.',
    },
    {
      asked: '2.5',
      threads: 2,
      notice: '?threads=2.5 is not a whole number: the walks run on 2 threads.',
    },
    {
      asked: 'abc',
      threads: null,
      notice: /^\?threads=abc is not a number: the walks run on \d+ threads, /,
    },
    {asked: '3', threads: 3, notice: ''},
  ];
  for (const {asked, threads, notice} of THREADS) {
    test(`?threads=${asked}`, LIMIT, async () => {
      const tab = await session.newTab();
      await tab.goto(`${session.url}?program=chaos_points&threads=${encodeURIComponent(asked)}`);
      await tab.waitFor(() => window.chaos && window.chaos.running());
      const shown = await tab.evaluate(() => {
        const line = document.getElementById('notice');
        return {
          text: line.textContent,
          visible: !line.hidden && line.getClientRects().length > 0,
          threads: window.chaos.threads(),
          search: location.search,
        };
      });
      const expected =
        threads === null
          ? await tab.evaluate(() => Math.max(1, Math.min(navigator.hardwareConcurrency, 16)))
          : threads;
      assert.equal(shown.threads, expected);
      if (notice instanceof RegExp) assert.match(shown.text, notice);
      else assert.equal(shown.text, notice);
      assert.equal(shown.visible, notice !== '');
      assert.match(shown.search, new RegExp(`threads=${expected}$`));
      await tab.close();
    });
  }

  test('the save counter goes on after a reload', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_lines');
    await converse(tab, ['100', '100', '300']);
    await waitForOutput(tab, AGAIN + '\r\n');
    await tab.click('#save');
    await downloaded(session, 'chaos_lines-001.png');
    await tab.goto(`${session.url}?program=chaos_lines`);
    await converse(tab, ['100', '100', '300']);
    await waitForOutput(tab, AGAIN + '\r\n');
    await tab.click('#save');
    await downloaded(session, 'chaos_lines-002.png');
    await tab.evaluate(() => localStorage.clear());
    await tab.close();
  });

  test("the icon is the program's, in the tab and in the manifest", LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    const icons = await tab.evaluate(async () => {
      const manifest = await (
        await fetch(document.querySelector('link[rel=manifest]').href)
      ).json();
      const sizes = [];
      for (const src of [
        document.getElementById('favicon').href,
        ...manifest.icons.map((i) => i.src),
      ]) {
        const image = new Image();
        image.src = new URL(src, location.href).href;
        await image.decode();
        sizes.push(`${image.naturalWidth}x${image.naturalHeight}`);
      }
      return {sizes, declared: manifest.icons.map((i) => i.sizes)};
    });
    assert.deepEqual(icons.sizes, ['32x32', ...icons.declared]);
    await tab.close();
  });

  test(
    "in forced colours the terminal's cursor is drawn in the system's highlight",
    LIMIT,
    async () => {
      const tab = await openPage(session, 'chaos_points');
      const cdp = await tab.page.createCDPSession();
      await cdp.send('Emulation.setEmulatedMedia', {
        features: [{name: 'forced-colors', value: 'active'}],
      });
      await type(tab, '1');
      const look = await tab.evaluate(() => {
        const cursor = document.querySelector('#terminal .xterm-cursor');
        const style = getComputedStyle(cursor);
        const screen = getComputedStyle(document.querySelector('#terminal .xterm-viewport'));
        return {
          forced: matchMedia('(forced-colors: active)').matches,
          cursor: style.backgroundColor,
          outline: style.outlineStyle,
          around: screen.backgroundColor,
        };
      });
      assert.equal(look.forced, true);
      assert.notEqual(look.cursor, look.around, JSON.stringify(look));
      assert.notEqual(look.outline, 'none');
      await tab.close();
    },
  );

  // The layouts: the viewport (CSS pixels; `zoom` as device pixels per CSS
  // pixel, 4 for 400 %), and what each must hold.
  const LAYOUTS = [
    {
      name: 'a phone with its keyboard open',
      width: 360,
      height: 350,
      touch: true,
      shot: 'web_phone_keyboard.png',
    },
    {name: 'a short landscape window', width: 844, height: 190, touch: true},
    {name: '400 % zoom', width: 320, height: 256, zoom: 4},
    {name: 'a large screen', width: 1366, height: 768, shot: 'web_1366.png'},
  ];
  for (const {name, width, height, touch = false, zoom = 1, shot} of LAYOUTS) {
    test(`${name}: ${width}x${height}`, LIMIT, async () => {
      const tab = await session.newTab();
      await tab.page.setViewport({
        width,
        height,
        deviceScaleFactor: zoom,
        hasTouch: touch,
        isMobile: touch,
      });
      // The walk at 844 x 190 runs long enough to show its progress: every
      // jump made, none skipped once the picture is complete.
      await tab.goto(`${session.url}?program=chaos_points&threads=2${SLOW}`);
      await waitForOutput(tab, 'inserire xp\r\n');
      const layout = () =>
        tab.evaluate(() => {
          const box = (s) => document.querySelector(s).getBoundingClientRect().toJSON();
          const title = document.getElementById('title');
          return {
            canvas: box('#canvas'),
            header: box('header'),
            title: box('#title'),
            terminal: box('#terminal'),
            titleFits: title.scrollWidth <= title.clientWidth,
            titleText: title.textContent,
            scale: Number(document.getElementById('canvas').dataset.scale),
            side: document.querySelector('main').classList.contains('side'),
            columns: window.chaos.columns(),
            scrollWidth: document.documentElement.scrollWidth,
            scrollHeight: document.documentElement.scrollHeight,
            helpShown: document.getElementById('help').getClientRects().length > 0,
          };
        });
      let seen = await layout();
      assert.ok(seen.scrollWidth <= width, `page ${seen.scrollWidth} px wide`);
      assert.ok(
        Math.abs(seen.canvas.width * HEIGHT - seen.canvas.height * WIDTH) <= WIDTH,
        JSON.stringify(seen.canvas),
      );
      assert.ok(seen.title.height >= 14, `title ${seen.title.height} px high`);
      if (width === 360) {
        assert.ok(seen.canvas.width >= width / 2, `canvas ${seen.canvas.width} px wide`);
        assert.ok(seen.header.height <= 60, `header ${seen.header.height} px high`);
        assert.ok(
          seen.canvas.bottom <= height && seen.scrollHeight <= height,
          JSON.stringify(seen),
        );
        // A tap on the picture leaves the keyboard closed.
        await tab.evaluate(() => document.activeElement.blur());
        await tab.page.touchscreen.tap(
          seen.canvas.x + seen.canvas.width / 2,
          seen.canvas.y + seen.canvas.height / 2,
        );
        await tab.page.touchscreen.tap(seen.canvas.x + 3, seen.canvas.y + 3);
        assert.notEqual(await tab.evaluate(() => document.activeElement.tagName), 'TEXTAREA');
        // The controls unfold, reachable, and fold again.
        await tab.page.touchscreen.tap(
          ...Object.values(
            await tab.evaluate(() => {
              const r = document.getElementById('controls').getBoundingClientRect();
              return {x: r.x + r.width / 2, y: r.y + r.height / 2};
            }),
          ),
        );
        assert.equal(
          await tab.evaluate(() => document.getElementById('restart').getClientRects().length > 0),
          true,
        );
        await tab.click('#controls');
        assert.equal(
          await tab.evaluate(() => document.getElementById('restart').getClientRects().length),
          0,
        );
      }
      if (width === 844) {
        assert.ok(
          seen.canvas.bottom <= height && seen.scrollHeight <= height,
          JSON.stringify(seen),
        );
        await tab.focus('#terminal textarea');
        await converse(tab, ['100', '100', '2147483647']);
        await tab.waitFor(() => / jumps \(\d+ %\)$/.test(document.title));
        seen = await layout();
        assert.match(seen.titleText, /\d+ %$/);
        assert.ok(seen.titleFits, JSON.stringify(seen));
        await type(tab, '\x03');
      }
      if (zoom === 4) {
        // The picture visible, and every control reachable by scrolling.
        assert.ok(seen.canvas.width >= (width - 20) / 2, `canvas ${seen.canvas.width} px wide`);
        await tab.press('Digit5');
        await tab.evaluate(() => document.getElementById('controls').click());
        const unreachable = await tab.evaluate(() =>
          [...document.querySelectorAll('button, select, input, #canvas, #terminal')]
            .filter((e) => e.getClientRects().length > 0)
            .filter((e) => {
              e.scrollIntoView({block: 'nearest', inline: 'nearest'});
              const r = e.getBoundingClientRect();
              return (
                r.top < 0 || r.left < 0 || r.bottom > innerHeight + 1 || r.right > innerWidth + 1
              );
            })
            .map((e) => e.id),
        );
        assert.deepEqual(unreachable, []);
        // After the key, the top of the page is there to scroll back to.
        await tab.evaluate(() => window.scrollTo(0, 0));
        assert.ok(
          await tab.evaluate(
            () => document.querySelector('header').getBoundingClientRect().top >= 0,
          ),
        );
        const canvas = await tab.evaluate(() => {
          document.getElementById('canvas').scrollIntoView();
          const r = document.getElementById('canvas').getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight;
        });
        assert.ok(canvas, 'the canvas does not fit the window once scrolled to');
      }
      if (width === 1366) {
        // The largest whole scale: twice the surface would not fit in height.
        assert.equal(seen.scale, 1);
        assert.equal(seen.side, true);
        assert.ok(seen.canvas.top + HEIGHT * 2 > height);
        assert.ok(seen.columns >= 60 && seen.columns <= 100, `${seen.columns} columns`);
        assert.ok(seen.helpShown, 'the words about the programs are out of sight');
        assert.ok(seen.scrollHeight <= height, `page ${seen.scrollHeight} px high`);
      }
      if (shot && process.env.CHAOS_WEB_SCREENSHOTS) {
        await tab.focus('#terminal textarea');
        if (width !== 844) await converse(tab, ['100', '100', '20000']);
        await waitForOutput(tab, AGAIN + '\r\n');
        await waitForStill(tab);
        writeFileSync(join(process.env.CHAOS_WEB_SCREENSHOTS, shot), await tab.page.screenshot());
      }
      await tab.close();
    });
  }
});
