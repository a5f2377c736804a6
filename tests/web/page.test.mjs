// page.test.mjs: the page's own behaviour, in headless Chromium with real
// key presses, against the desktop build of the same sources: the line
// discipline's keys, the focus, every window size, screen readers, the cost
// of a still page, the live picture, saving, and hosting. What every engine
// must do is in engines.test.mjs. Needs the page (./scripts/web --build) and
// the native reference programs (build/release/tests/web/*_surface).

import assert from 'node:assert/strict';
import {cpSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  HEIGHT,
  PALETTE,
  SITE,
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
} from './browser.mjs';
import {AGAIN, LIMIT, assertSameOutput, converse, countDifferent, typedInput} from './dialogue.mjs';
import {readPng} from './png.mjs';
import {serve} from '../../scripts/serve.mjs';

let session;
before(async () => {
  session = await openBrowser('chromium');
});
after(async () => {
  await session.close();
});

// Steps of a key table: a string is typed, [key, ...modifiers] pressed, and
// {paste: text} pasted as from the clipboard.
async function act(tab, steps) {
  await tab.focus('#terminal textarea');
  for (const step of steps) {
    if (typeof step === 'string') {
      await tab.type(step);
    } else if (Array.isArray(step)) {
      await tab.press(...step);
    } else {
      await tab.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document
          .querySelector('#terminal textarea')
          .dispatchEvent(
            new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}),
          );
      }, step.paste);
    }
  }
}

const focusedInTerminal = () =>
  document.activeElement === document.querySelector('#terminal textarea');

describe('the line discipline', () => {
  const LEFT = ['ArrowLeft'],
    RIGHT = ['ArrowRight'],
    HOME = ['Home'],
    END = ['End'];
  // Keys typed at the first prompt, and the line the program must read.
  const keys = [
    {name: 'Left moves back', steps: ['10', LEFT, '5'], line: '150'},
    {name: 'Left twice, Right once', steps: ['10', LEFT, LEFT, RIGHT, '2'], line: '120'},
    {name: 'Right at the end stays', steps: ['1', RIGHT, '2'], line: '12'},
    {name: 'Home jumps to the start', steps: ['123', HOME, '9'], line: '9123'},
    {name: 'End jumps to the end', steps: ['123', HOME, END, '4'], line: '1234'},
    {
      name: 'Ctrl-A and Ctrl-E',
      steps: ['12', ['KeyA', 'Control'], '-', ['KeyE', 'Control'], '3'],
      line: '-123',
    },
    {name: 'Backspace erases before the cursor', steps: ['123', LEFT, ['Backspace']], line: '13'},
    {name: 'Delete erases at the cursor', steps: ['123', HOME, ['Delete']], line: '23'},
    {name: 'Delete at the end erases nothing', steps: ['12', ['Delete']], line: '12'},
    {
      name: 'Up and Down with no earlier line keep the line',
      steps: ['7', ['ArrowUp'], ['ArrowDown']],
      line: '7',
    },
    {
      name: 'function keys are dropped whole',
      steps: ['1', ['F1'], ['F12'], ['Insert'], ['PageUp'], '2'],
      line: '12',
    },
    {
      name: 'Escape and Alt combinations are dropped whole',
      steps: ['1', ['Escape'], ['KeyX', 'Alt'], '2'],
      line: '12',
    },
    {
      name: 'Ctrl with another key is dropped',
      steps: ['1', ['KeyG', 'Control'], ['KeyL', 'Control'], '2'],
      line: '12',
    },
    {name: 'Ctrl-Left jumps a word', steps: ['1 2', ['ArrowLeft', 'Control'], '3'], line: '1 32'},
    {name: 'Ctrl-W erases a word', steps: ['12 34', ['KeyW', 'Control'], '5'], line: '12 5'},
    {name: 'Ctrl-U erases to the start', steps: ['99', LEFT, ['KeyU', 'Control'], '5'], line: '59'},
    {
      name: 'Ctrl-K erases to the end',
      steps: ['1234', LEFT, LEFT, ['KeyK', 'Control']],
      line: '12',
    },
    {
      name: 'paste inserts at the cursor, a tab as a blank',
      steps: ['1', LEFT, {paste: '2\t'}],
      line: '2 1',
    },
    {
      name: 'a wide character counts two cells',
      steps: ['1 ', {paste: '\u4e00'}, LEFT, LEFT, LEFT, '2'],
      line: '21 \u4e00',
    },
  ];
  for (const {name, steps, line} of keys) {
    test(`${name}: ${JSON.stringify(line)}`, LIMIT, async () => {
      const tab = await openPage(session, 'chaos_points');
      await act(tab, steps);
      assert.equal(await tab.evaluate(() => window.chaos.line()), line);
      await tab.press('Enter');
      await converse(tab, ['100', '10', 'n'], {from: 1});
      assert.equal(await waitForExit(tab), 0);
      const answers = [line, '100', '10', 'n'];
      const desktop = desktopRun('chaos_points', typedInput(answers));
      assertSameOutput(await tab.evaluate(() => window.chaos.output()), desktop);
      // What the terminal shows is what the program read.
      const screen = await tab.evaluate(() => window.chaos.screen());
      assert.equal(screen[1], line);
      await tab.close();
    });
  }

  test('Up and Down recall the lines sent before, on this page', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, ['42', '100', '10', 's']);
    const recalls = [
      [['ArrowUp'], ['ArrowUp'], ['ArrowUp'], ['ArrowUp']], // 42
      [['ArrowUp'], ['ArrowUp'], ['ArrowUp'], ['ArrowUp'], ['ArrowUp'], ['ArrowDown']], // 100
      ['9', ['ArrowUp'], ['ArrowDown']], // the line typed before
    ];
    const expected = ['42', '100', '9'];
    const prompts = ['inserire xp', 'inserire yp', 'inserire nmax'];
    for (let n = 0; n < recalls.length; ++n) {
      await waitForOutput(tab, prompts[n] + '\r\n');
      await act(tab, recalls[n]);
      assert.equal(await tab.evaluate(() => window.chaos.line()), expected[n]);
      await tab.press('Enter');
    }
    await converse(tab, ['n'], {from: 3});
    assert.equal(await waitForExit(tab), 0);
    const desktop = desktopRun(
      'chaos_points',
      typedInput(['42', '100', '10', 's', ...expected, 'n']),
    );
    assertSameOutput(await tab.evaluate(() => window.chaos.output()), desktop);
    await tab.close();
  });

  test('a pasted block sends its lines, the last one stays to be edited', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_lines');
    await act(tab, ['1', {paste: '2\r\n100\n3'}, '0']);
    assert.equal(await tab.evaluate(() => window.chaos.line()), '30');
    await tab.press('Enter');
    await converse(tab, ['n'], {from: 3});
    assert.equal(await waitForExit(tab), 0);
    const desktop = desktopRun('chaos_lines', typedInput(['12', '100', '30', 'n']));
    assertSameOutput(await tab.evaluate(() => window.chaos.output()), desktop);
    await tab.close();
  });

  test('a line longer than the terminal is wide is edited in place', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await tab.page.setViewport({width: 320, height: 568, deviceScaleFactor: 1});
    const long = '1' + ' '.repeat(60) + 'tail';
    await act(tab, [long, HOME, '2', END, 'x']);
    assert.equal(await tab.evaluate(() => window.chaos.line()), '2' + long + 'x');
    // The terminal shows the line once, over its rows, with nothing left over.
    const shown = (await tab.evaluate(() => window.chaos.screen())).slice(1).join('');
    assert.equal(shown.trimEnd(), '2' + long + 'x');
    await tab.press('Enter');
    await converse(tab, ['100', '10', 'n'], {from: 1});
    assert.equal(await waitForExit(tab), 0);
    await tab.close();
  });

  test('output that comes while a line is typed goes above it', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, ['100', '100']);
    await waitForOutput(tab, 'inserire nmax\r\n');
    await type(tab, '5000\n12');
    // The line was typed ahead, before the again prompt came.
    await waitForOutput(tab, AGAIN + '\r\n');
    const screen = await tab.evaluate(() => window.chaos.screen());
    assert.deepEqual(screen.slice(-2), [AGAIN, '12']);
    await tab.close();
  });
});

describe('the focus', () => {
  // Each action at the again prompt must leave the keyboard with the
  // terminal: "n" and Enter then end the program.
  const actions = [
    {name: 'Save picture', run: (tab) => tab.click('#save')},
    {name: 'a click on the canvas', run: (tab) => tab.click('#canvas')},
    {
      name: 'the S key on the canvas',
      run: async (tab) => {
        await tab.focus('#canvas');
        await tab.press('KeyS');
      },
    },
    {name: 'the screen reader toggle', run: (tab) => tab.click('#reader')},
    {name: 'a click beside the controls', run: (tab) => tab.page.mouse.click(5, 5)},
    {name: 'a click on the title line', run: (tab) => tab.click('#title')},
  ];
  for (const {name, run} of actions) {
    test(`after ${name}, the answer goes to the terminal`, LIMIT, async () => {
      const tab = await openPage(session, 'chaos_lines');
      await converse(tab, ['100', '100', '30']);
      await waitForOutput(tab, AGAIN + '\r\n');
      await run(tab);
      await tab.waitFor(focusedInTerminal);
      await tab.type('n');
      await tab.press('Enter');
      assert.equal(await waitForExit(tab), 0);
      // The page remembers the screen reader toggle; the next test starts afresh.
      await tab.evaluate(() => localStorage.clear());
      await tab.close();
    });
  }

  // Controls that start or end a run: the keyboard is the terminal's after.
  const runs = [
    {
      name: 'Run again',
      run: (tab) => tab.click('#restart'),
      then: ['100', '100', '10', 'n'],
      status: 0,
    },
    {
      name: 'the program picker and Run',
      run: async (tab) => {
        await tab.page.select('#program', 'chaos_lines');
        await tab.click('#restart');
      },
      then: ['100', '100', '10', 'n'],
      status: 0,
    },
    {name: 'End input', run: (tab) => tab.click('#end-input'), then: [], status: 106},
  ];
  for (const {name, run, then, status} of runs) {
    test(`after ${name}, typing goes to the terminal`, LIMIT, async () => {
      const tab = await openPage(session, 'chaos_points');
      await run(tab);
      await tab.waitFor(focusedInTerminal);
      if (then.length) {
        await tab.waitFor(() => window.chaos.output() === 'inserire xp\r\n');
        for (const answer of then) {
          await tab.type(answer);
          await tab.press('Enter');
        }
      }
      assert.equal(await waitForExit(tab), status);
      await tab.close();
    });
  }

  test('Stop ends a walk, and the title is the program name again', LIMIT, async () => {
    for (const how of ['button', 'Ctrl-C']) {
      // Every jump made, so that the walk is still running when stopped.
      const tab = await openPage(session, 'chaos_points', {query: SLOW});
      await converse(tab, ['100', '100', '2147483647']);
      await tab.waitFor(() => / jumps \(\d+ %\)$/.test(document.title));
      if (how === 'button') await tab.click('#stop');
      else await type(tab, '\x03');
      await tab.waitFor(() => !window.chaos.running());
      assert.equal(await tab.evaluate(() => document.title), 'chaos_points');
      assert.equal(
        await tab.evaluate(() => document.getElementById('title').textContent),
        'chaos_points',
      );
      assert.equal(
        await tab.evaluate(() => document.getElementById('state').textContent),
        'chaos_points stopped',
      );
      assert.equal(await tab.evaluate(focusedInTerminal), true);
      await tab.close();
    }
  });

  test('Tab and Shift+Tab leave the terminal, and the line keeps no trace', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await act(tab, ['12', ['Tab']]);
    assert.equal(await tab.evaluate(focusedInTerminal), false);
    await tab.focus('#terminal textarea');
    await tab.press('Tab', 'Shift');
    assert.equal(await tab.evaluate(focusedInTerminal), false);
    assert.equal(await tab.evaluate(() => document.activeElement.id), 'canvas');
    await tab.focus('#terminal textarea');
    await tab.type('3');
    assert.equal(await tab.evaluate(() => window.chaos.line()), '123');
    await tab.close();
  });

  test('Shift+Tab walks back through every control, each with a focus ring', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, ['100', '100', '10']);
    await waitForOutput(tab, AGAIN + '\r\n');
    const ring = (selector) =>
      tab.evaluate((selector) => {
        const style = getComputedStyle(document.querySelector(selector));
        return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
      }, selector);
    assert.equal(await ring('#terminal'), true);
    for (const id of [
      'canvas',
      'step',
      'pause',
      'pace',
      'reader',
      'copy-link',
      'copy',
      'stop',
      'end-input',
      'save-scale',
      'save',
      'restart',
      'program',
    ]) {
      await tab.press('Tab', 'Shift');
      assert.equal(await tab.evaluate(() => document.activeElement.id), id);
      assert.equal(await ring(`#${id}`), true, id);
    }
    await tab.close();
  });
});

describe('every window size', () => {
  const sizes = [
    {width: 320, height: 568, touch: true},
    {width: 568, height: 320, touch: true},
    {width: 390, height: 844, touch: true},
    {width: 844, height: 390, touch: true},
    {width: 768, height: 1024, touch: true},
    {width: 1366, height: 657, scale: 1, side: true},
    {width: 1280, height: 800, scale: 1},
    {width: 1920, height: 1080, scale: 2, side: true},
    {width: 3840, height: 2160, scale: 4, side: true},
  ];
  // The pictures of the page in docs/, taken here when asked for:
  // CHAOS_WEB_SCREENSHOTS=docs node --test tests/web/page.test.mjs
  const SHOTS = {'390x844': 'web_phone.png', '1920x1080': 'web_wide.png'};
  for (const {width, height, touch = false, scale, side} of sizes) {
    test(`${width}x${height}${touch ? ' (touch)' : ''}`, LIMIT, async () => {
      const tab = await session.newTab();
      await tab.page.setViewport({
        width,
        height,
        deviceScaleFactor: 1,
        hasTouch: touch,
        isMobile: touch,
      });
      await tab.goto(`${session.url}?program=chaos_points`);
      await waitForOutput(tab, 'inserire xp\r\n');
      if (touch) {
        // A tap on the terminal gives it the keyboard (a phone then shows its own).
        await tab.evaluate(() => document.activeElement.blur());
        const box = await tab.page.$eval('#terminal', (e) => {
          const r = e.getBoundingClientRect();
          return {x: r.x + r.width / 2, y: r.y + r.height / 2};
        });
        await tab.page.touchscreen.tap(box.x, box.y);
        await tab.waitFor(focusedInTerminal);
      }
      for (let pass = 0; pass < 3; ++pass) {
        await converse(tab, ['100', '100', '20000']);
        await waitForOutput(tab, AGAIN + '\r\n');
        await tab.type('s');
        const layout = await tab.evaluate(() => {
          const canvas = document.getElementById('canvas').getBoundingClientRect();
          return {
            scrollWidth: document.documentElement.scrollWidth,
            scrollHeight: document.documentElement.scrollHeight,
            innerWidth,
            innerHeight,
            canvas: canvas.toJSON(),
            scale: Number(document.getElementById('canvas').dataset.scale),
            side: document.querySelector('main').classList.contains('side'),
          };
        });
        assert.ok(layout.scrollWidth <= layout.innerWidth, `page ${layout.scrollWidth} px wide`);
        assert.ok(layout.scrollHeight <= layout.innerHeight, `page ${layout.scrollHeight} px high`);
        assert.ok(
          layout.canvas.left >= 0 &&
            layout.canvas.top >= 0 &&
            layout.canvas.right <= width &&
            layout.canvas.bottom <= height,
          JSON.stringify(layout.canvas),
        );
        assert.ok(
          Math.abs(layout.canvas.width * HEIGHT - layout.canvas.height * WIDTH) <= WIDTH,
          `canvas ${layout.canvas.width}x${layout.canvas.height}`,
        );
        if (scale !== undefined) assert.equal(layout.scale, scale);
        if (side !== undefined) assert.equal(layout.side, side);
        const cursor = await tab.evaluate(() => window.chaos.cursor());
        assert.ok(
          cursor.top >= 0 && cursor.bottom <= height && cursor.right <= width,
          JSON.stringify(cursor),
        );
        assert.equal(cursor.row, 's');
        const shot = SHOTS[`${width}x${height}`];
        if (pass === 2 && shot && process.env.CHAOS_WEB_SCREENSHOTS) {
          await waitForStill(tab);
          writeFileSync(join(process.env.CHAOS_WEB_SCREENSHOTS, shot), await tab.page.screenshot());
        }
        await tab.press('Enter');
      }
      assert.ok((await tab.evaluate(() => window.chaos.columns())) >= 20);
      // Touch targets of 44 x 44 CSS pixels at least (of the controls in
      // sight: a short window folds them behind the Controls button), the
      // pace control's among them.
      const small = await tab.evaluate(() =>
        [
          ...document.querySelectorAll(
            'header button, header select, header .field, header summary, #window button, #window .field',
          ),
        ]
          .filter((e) => e.getClientRects().length > 0)
          .map((e) => ({id: e.id || e.textContent.trim(), box: e.getBoundingClientRect()}))
          .filter(({box}) => box.width < 44 || box.height < 44)
          .map(({id}) => id),
      );
      assert.deepEqual(small, []);
      await tab.close();
    });
  }
});

describe('screen readers', () => {
  test(
    'the terminal text is in the accessibility tree, the canvas is a named image',
    LIMIT,
    async () => {
      const tab = await openPage(session, 'chaos_points');
      const texts = async () => {
        const tree = await tab.page.accessibility.snapshot({interestingOnly: true});
        const found = {texts: [], images: [], status: []};
        const walk = (node) => {
          if (node.role === 'StaticText') found.texts.push(node.name);
          if (node.role === 'image') found.images.push(node.name);
          if (node.role === 'status') found.status.push(node.live);
          (node.children || []).forEach(walk);
        };
        walk(tree);
        return found;
      };
      await converse(tab, ['100', '100', '300']);
      await waitForOutput(tab, AGAIN + '\r\n');
      await tab.waitFor(() =>
        [...document.querySelectorAll('.xterm-accessibility-tree > div')].some(
          (row) => row.textContent === 'ancora? s/n',
        ),
      );
      let found = await texts();
      for (const line of ['inserire xp', '100', 'inserire nmax', '300', AGAIN]) {
        assert.ok(found.texts.includes(line), `${line} in ${JSON.stringify(found.texts)}`);
      }
      assert.deepEqual(found.images, [
        "chaos_points: the chaos game's picture of 300 jumps from (100, 100)",
      ]);
      assert.deepEqual(found.status, ['polite']);
      await type(tab, 's\n');
      await converse(tab, ['-5', '7', '0']);
      await waitForOutput(tab, AGAIN + '\r\n');
      found = await texts();
      assert.deepEqual(found.images, [
        "chaos_points: the chaos game's picture of 0 jumps from (-5, 7)",
      ]);
      await tab.close();
    },
  );

  test(
    'the screen reader mode can be turned off, and stays off on the next visit',
    LIMIT,
    async () => {
      const tab = await openPage(session, 'chaos_points');
      assert.equal(await tab.evaluate(() => document.getElementById('reader').checked), true);
      assert.equal(
        await tab.evaluate(() => document.querySelector('.xterm-accessibility-tree') !== null),
        true,
      );
      await tab.click('#reader');
      await tab.waitFor(() => document.querySelector('.xterm-accessibility-tree') === null);
      await tab.goto(`${session.url}?program=chaos_points`);
      await waitForOutput(tab, 'inserire xp\r\n');
      assert.equal(await tab.evaluate(() => document.getElementById('reader').checked), false);
      assert.equal(
        await tab.evaluate(() => document.querySelector('.xterm-accessibility-tree')),
        null,
      );
      await tab.click('#reader');
      await tab.waitFor(() => document.querySelector('.xterm-accessibility-tree') !== null);
      await tab.close();
    },
  );
});

describe('a still page', () => {
  // Main-thread task time over 10 s, in seconds.
  async function busy(tab) {
    const before = (await tab.page.metrics()).TaskDuration;
    await new Promise((done) => setTimeout(done, 10000));
    return (await tab.page.metrics()).TaskDuration - before;
  }

  // The browser blinks the text caret of whatever text field has the focus
  // (the terminal's, while it waits for typing) on its own; what the page
  // adds is measured against an empty page with a text field in the same
  // state.
  test(
    'costs the main thread what an empty page costs, within 1 % of the time',
    {timeout: 300000},
    async (t) => {
      const baseline = {};
      for (const focused of [false, true]) {
        const empty = await session.newTab();
        await empty.goto('data:text/html,<!doctype html><title>empty</title><textarea></textarea>');
        if (focused) await empty.focus('textarea');
        baseline[focused] = await busy(empty);
        await empty.close();
      }
      const states = [
        ['waiting at the first prompt', [], true],
        ['waiting at the again prompt after a pass', ['100', '100', '5000'], true],
        ['waiting at the again prompt, the focus elsewhere', ['100', '100', '5000'], false],
        ['after the program ended', ['100', '100', '5000', 'n'], true],
      ];
      for (const [name, answers, focused] of states) {
        const tab = await openPage(session, 'chaos_points');
        await converse(tab, answers);
        if (answers.length === 4) await waitForExit(tab);
        else await waitForOutput(tab, answers.length ? AGAIN + '\r\n' : 'inserire xp\r\n');
        if (!focused) await tab.evaluate(() => document.activeElement.blur());
        await waitForStill(tab);
        const pageBusy = await busy(tab);
        const emptyBusy = baseline[focused];
        t.diagnostic(
          `${name}: ${pageBusy.toFixed(3)} s busy in 10 s, an empty page ${emptyBusy.toFixed(3)} s`,
        );
        assert.ok(
          pageBusy - emptyBusy <= 0.1,
          `${name}: ${pageBusy.toFixed(3)} s busy, an empty page ${emptyBusy.toFixed(3)} s`,
        );
        assert.equal(await tab.evaluate(() => window.chaos.painting()), false);
        await tab.close();
      }
    },
  );

  test('paints nothing while the program waits, and again when it draws', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_lines');
    await converse(tab, ['100', '100', '300']);
    await waitForOutput(tab, AGAIN + '\r\n');
    await waitForStill(tab);
    const frames = () =>
      tab.evaluate(async () => {
        for (let n = 0; n < 10; ++n) await new Promise((done) => requestAnimationFrame(done));
        return window.chaos.frames();
      });
    const settled = await frames();
    assert.ok(settled > 0);
    assert.equal(await frames(), settled);
    await type(tab, 's\n');
    await converse(tab, ['5', '5', '100']);
    await waitForOutput(tab, AGAIN + '\r\n');
    await waitForStill(tab);
    assert.ok((await frames()) > settled);
    await tab.close();
  });
});

describe('the window', () => {
  test('Run again starts the program anew, and the other program when picked', LIMIT, async () => {
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, ['xyz']);
    assert.equal(await waitForExit(tab), 106);
    await tab.click('#restart');
    assert.equal(await waitForOutput(tab, 'inserire xp\r\n'), 'inserire xp\r\n');
    await tab.page.select('#program', 'chaos_lines');
    await tab.click('#restart');
    await waitForOutput(tab, 'inserire xp\r\n');
    await converse(tab, ['100', '100', '300', 'n']);
    assert.equal(await waitForExit(tab), 0);
    const expected = desktopRun('chaos_lines', typedInput(['100', '100', '300', 'n']));
    assert.equal(countDifferent(await canvasColours(tab), expected.colours), 0);
    await tab.close();
  });

  test('an engine without SIMD runs the plain module, and draws the same', LIMIT, async () => {
    // Such an engine refuses every module with a SIMD instruction, the
    // page's probe among them.
    const tab = await session.newTab();
    await tab.page.evaluateOnNewDocument(() => {
      WebAssembly.validate = () => false;
    });
    await tab.goto(`${session.url}?program=chaos_lines`);
    await waitForOutput(tab, 'inserire xp\r\n');
    assert.equal(await tab.evaluate(() => window.chaos.module()), 'chaos_lines');
    const answers = ['100', '100', '5000', 'n'];
    await converse(tab, answers);
    assert.equal(await waitForExit(tab), 0);
    const expected = desktopRun('chaos_lines', typedInput(answers));
    assert.equal(countDifferent(await canvasColours(tab), expected.colours), 0);
    await tab.close();
  });

  test('a long walk shows live, in the programs colours, with its progress', LIMIT, async () => {
    // Split, but over two threads only: on every core the walk could end
    // before the canvas is read.
    const tab = await openPage(session, 'chaos_points', {threads: 2, query: SLOW});
    await converse(tab, ['100', '100', '2147483647']);
    await tab.waitFor(() => / of 2 147 483 647 jumps \(\d+ %\)$/.test(document.title));
    assert.match(
      await tab.evaluate(() => document.getElementById('title').textContent),
      /^chaos_points: [\d ]+ of 2 147 483 647 jumps/,
    );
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
    const during = await canvasColours(tab);
    assert.ok([...during].every((c) => allowed.has(c)));
    assert.ok(blackInside(during) > 1000, `${blackInside(during)} dots`);
    const output = await tab.evaluate(() => window.chaos.output());
    assert.ok(!output.includes(AGAIN), 'the walk ended before the canvas was read');
    assert.equal(await tab.evaluate(() => window.chaos.running()), true);
    await tab.click('#restart');
    await waitForOutput(tab, 'inserire xp\r\n');
    await tab.close();
  });

  test('a screenshot of the canvas is the surface at a whole scale, crisp', LIMIT, async () => {
    const answers = ['100', '100', '50000'];
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, answers);
    await waitForOutput(tab, AGAIN + '\r\n');
    await waitForStill(tab);
    const scale = Number(await tab.evaluate(() => document.getElementById('canvas').dataset.scale));
    assert.ok(scale >= 2, `scale ${scale}`);
    const canvas = await tab.page.$('#canvas');
    const box = await canvas.boundingBox();
    assert.equal(box.width, WIDTH * scale);
    assert.equal(box.height, HEIGHT * scale);
    const shot = readPng(await canvas.screenshot());
    assert.equal(shot.width, WIDTH * scale);
    const desktop = desktopRun('chaos_points', typedInput([...answers, 'n']));
    let wrong = 0;
    for (let y = 0; y < shot.height; ++y) {
      for (let x = 0; x < shot.width; ++x) {
        if (
          shot.colours[y * shot.width + x] !==
          desktop.colours[Math.floor(y / scale) * WIDTH + Math.floor(x / scale)]
        )
          ++wrong;
      }
    }
    assert.equal(wrong, 0);
    await tab.close();
  });

  test('the S key on the canvas saves the next picture under the next number', LIMIT, async () => {
    const answers = ['100', '100', '300'];
    const tab = await openPage(session, 'chaos_points');
    await converse(tab, answers);
    await waitForOutput(tab, AGAIN + '\r\n');
    const desktop = desktopRun('chaos_points', typedInput([...answers, 'n']));
    for (const name of ['chaos_points-001.png', 'chaos_points-002.png']) {
      await tab.focus('#canvas');
      await tab.press('KeyS');
      const png = readPng(await downloaded(session, name));
      assert.equal(countDifferent(png.colours, desktop.colours), 0);
    }
    await tab.close();
  });
});

describe('hosting', () => {
  test(
    'on a host without isolation headers the service worker isolates the page',
    LIMIT,
    async () => {
      const tab = await openPage(session, 'chaos_points', {url: session.plainUrl});
      assert.equal(await tab.evaluate(() => window.crossOriginIsolated), true);
      assert.equal(await tab.evaluate(() => navigator.serviceWorker.controller !== null), true);
      await converse(tab, ['100', '100', '10', 'n']);
      assert.equal(await waitForExit(tab), 0);
      await tab.close();
    },
  );

  test('a program that cannot start is reported on the page', LIMIT, async () => {
    // The page without one program's wasm, as a host that lost a file.
    const broken = mkdtempSync(join(tmpdir(), 'chaos-site-'));
    cpSync(SITE, broken, {recursive: true});
    rmSync(join(broken, 'chaos_lines.wasm'));
    rmSync(join(broken, 'chaos_lines_simd128.wasm'));
    const {server, url} = await serve(broken);
    const tab = await session.newTab();
    await tab.goto(`${url}?program=chaos_lines`);
    await tab.waitFor(() =>
      /^chaos_lines failed: /.test(document.getElementById('state').textContent),
    );
    const screen = await tab.evaluate(() => window.chaos.screen());
    assert.ok(
      screen.some((line) => line.startsWith('chaos_lines failed: ')),
      JSON.stringify(screen),
    );
    assert.equal(await tab.evaluate(() => window.chaos.running()), false);
    await tab.close();
    server.close();
    server.closeAllConnections();
    rmSync(broken, {recursive: true, force: true});
  });

  test('without shared memory the page tells the visitor which browser to use', LIMIT, async () => {
    const tab = await session.newTab();
    await tab.page.setBypassServiceWorker(true);
    await tab.goto(`${session.plainUrl}?program=chaos_points`);
    await tab.waitFor(() => window.chaos && window.chaos.unsupported === true);
    const screen = (await tab.evaluate(() => window.chaos.screen())).join(' ');
    assert.match(screen, /Firefox, Chrome, Edge or Safari/);
    assert.doesNotMatch(screen, /scripts|SharedArrayBuffer|header/);
    assert.equal(await tab.evaluate(() => window.chaos.running()), false);
    assert.equal(await tab.evaluate(() => document.getElementById('restart').disabled), true);
    await tab.close();
  });
});
