// input.test.mjs: every way text reaches the program's line, in every engine
// that can do it (CHAOS_WEB_ENGINES picks some): key presses, text inserted
// without a key press (what phone keyboards' suggestions, dictation and the
// emoji picker send), a composition committed with Enter in the same task, a
// paste, each with the screen reader mode on and off, against the desktop
// build reading the same answers; wide characters edited in the line; copy
// with and without a selection; the word keys; typing after the end.
// Chromium adds what only its DevTools protocol can send: real input method
// compositions (Input.imeSetComposition), Input.insertText, and a phone
// keyboard's key 229 with text. Needs the page (./scripts/web --build) and
// the native reference programs (build/release/tests/web/*_surface).

import assert from 'node:assert/strict';
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';

import {
  ENGINES,
  desktopRun,
  openBrowser,
  openPage,
  type,
  waitForExit,
  waitForOutput,
} from './browser.mjs';
import {AGAIN, LIMIT, PROMPTS, assertSameOutput, converse, typedInput} from './dialogue.mjs';

// A line longer than the page's input ring (64 KiB): blanks, then xp.
const LONG = ' '.repeat(99999) + '5';
const FIELD = '#terminal textarea';

// Text dispatched to the terminal's field in one task: a composition that
// grows, is committed, and an Enter key at once (as a phone keyboard sends
// its Enter right after the word it composed).
function composeAndEnter(text) {
  const field = document.querySelector('#terminal textarea');
  const compose = (type, data) =>
    field.dispatchEvent(new CompositionEvent(type, {data, bubbles: true, cancelable: true}));
  compose('compositionstart', '');
  compose('compositionupdate', Array.from(text)[0]);
  compose('compositionupdate', text);
  compose('compositionend', text);
  const enter = new KeyboardEvent('keydown', {
    key: 'Enter',
    code: 'Enter',
    bubbles: true,
    cancelable: true,
  });
  // keyCode is not settable through the constructor in every engine.
  Object.defineProperty(enter, 'keyCode', {get: () => 13});
  Object.defineProperty(enter, 'which', {get: () => 13});
  field.dispatchEvent(enter);
}

// A text field of its own, holding `text` selected, so that Ctrl-C puts it
// on the browser's clipboard (Firefox gives a paste event made by a script
// no data).
function toClipboard(text) {
  const source = document.createElement('textarea');
  source.id = 'clipboard-source';
  source.value = text;
  document.body.append(source);
  source.focus();
  source.select();
}

async function cdp(tab) {
  if (!tab.cdp) tab.cdp = await tab.page.createCDPSession();
  return tab.cdp;
}

// Ways of entering one answer and sending it. `bulk`: whether a line of
// 100,000 characters can go that way in reasonable time: not one key press
// per character, and not Chromium's own input method composition, whose
// time grows with the square of its length (8,000 characters take 20 s in a
// plain textarea).
const WAYS = [
  {
    name: 'key presses',
    bulk: false,
    send: async (tab, text) => {
      await tab.type(text);
      await tab.press('Enter');
    },
  },
  {
    name: 'text inserted without a key press',
    bulk: true,
    send: async (tab, text) => {
      await tab.evaluate((text) => document.execCommand('insertText', false, text), text);
      await tab.press('Enter');
    },
  },
  {
    name: 'a composition and Enter in the same task',
    bulk: true,
    send: (tab, text) => tab.evaluate(composeAndEnter, text),
  },
  {
    name: 'a paste (Ctrl-V)',
    bulk: true,
    send: async (tab, text) => {
      await tab.evaluate(toClipboard, text);
      await tab.press('KeyC', 'Control');
      await tab.evaluate(() => document.getElementById('clipboard-source').remove());
      await tab.focus(FIELD);
      await tab.press('KeyV', 'Control');
      await tab.press('Enter');
    },
  },
  {
    name: 'DevTools Input.insertText',
    engines: ['chromium'],
    bulk: true,
    send: async (tab, text) => {
      await (await cdp(tab)).send('Input.insertText', {text});
      await tab.press('Enter');
    },
  },
  {
    name: 'an input method composition, committed, then Enter',
    engines: ['chromium'],
    bulk: false,
    send: async (tab, text) => {
      const session = await cdp(tab);
      const length = text.length;
      await session.send('Input.imeSetComposition', {
        text,
        selectionStart: length,
        selectionEnd: length,
      });
      await session.send('Input.insertText', {text});
      await tab.press('Enter');
    },
  },
  {
    name: 'an input method composition still open at Enter',
    engines: ['chromium'],
    bulk: false,
    send: async (tab, text) => {
      const length = text.length;
      await (
        await cdp(tab)
      ).send('Input.imeSetComposition', {text, selectionStart: length, selectionEnd: length});
      await tab.press('Enter');
    },
  },
  {
    name: 'key 229 with text, a character at a time',
    engines: ['chromium'],
    bulk: false,
    send: async (tab, text) => {
      const session = await cdp(tab);
      for (const ch of text) {
        await session.send('Input.dispatchKeyEvent', {
          type: 'rawKeyDown',
          windowsVirtualKeyCode: 229,
          key: 'Unidentified',
        });
        await session.send('Input.insertText', {text: ch});
        await session.send('Input.dispatchKeyEvent', {
          type: 'keyUp',
          windowsVirtualKeyCode: 229,
          key: 'Unidentified',
        });
      }
      await tab.press('Enter');
    },
  },
];

// Each run's answers, all sent the way under test; the first run's xp is
// the long line where the way can carry it.
const RUNS = [
  {answers: (way) => [way.bulk ? LONG : '   5', '100', '10', 'n'], status: 0},
  {answers: () => ['è'], status: 106},
  {answers: () => ['😀'], status: 106},
];

async function setReaderMode(tab, on) {
  await tab.evaluate((on) => {
    const toggle = document.getElementById('reader');
    if (toggle.checked !== on) {
      toggle.checked = on;
      toggle.dispatchEvent(new Event('change'));
    }
  }, on);
  await tab.waitFor(
    (on) => (document.querySelector('.xterm-accessibility-tree') !== null) === on,
    on,
  );
}

// The line the terminal shows after each prompt, in order.
function answersShown(lines) {
  const prompts = [...PROMPTS, AGAIN];
  const shown = [];
  for (let n = 0; n + 1 < lines.length; ++n)
    if (prompts.includes(lines[n])) shown.push(lines[n + 1]);
  return shown;
}

// Records the text of every copy event on the page.
function recordCopies() {
  window.copied = [];
  document.addEventListener('copy', (event) =>
    window.copied.push(event.clipboardData.getData('text/plain')),
  );
}

for (const engine of ENGINES) {
  describe(engine, () => {
    // Firefox gets a browser of its own for each test: one that never
    // starts a program's walk threads is started again at most twice a
    // session (docs/testing.md), and these tests open many pages.
    const each = engine === 'firefox';
    let session;
    const open = async () => {
      session = await openBrowser(engine);
    };
    const close = async () => {
      if (session) await session.close();
      session = null;
    };
    before(async () => {
      if (!each) await open();
    });
    after(close);
    beforeEach(async () => {
      if (each) await open();
    });
    afterEach(async () => {
      if (each) await close();
    });

    for (const way of WAYS.filter((w) => !w.engines || w.engines.includes(engine))) {
      for (const reader of [true, false]) {
        test(`${way.name}, screen reader mode ${reader ? 'on' : 'off'}`, LIMIT, async () => {
          // A page for each run, as Firefox now and then never starts a
          // program's walk threads in a page that started one before
          // (docs/testing.md), which openPage recovers from; in Firefox a
          // browser for each, with restarts of its own.
          for (const run of RUNS) {
            if (each && run !== RUNS[0]) {
              await close();
              await open();
            }
            const tab = await openPage(session, 'chaos_points');
            await setReaderMode(tab, reader);
            const answers = run.answers(way);
            for (let n = 0; n < answers.length; ++n) {
              await waitForOutput(tab, [...PROMPTS, AGAIN][n] + '\r\n');
              await tab.focus(FIELD);
              await way.send(tab, answers[n]);
            }
            assert.equal(await waitForExit(tab), run.status);
            const desktop = desktopRun('chaos_points', typedInput(answers));
            assertSameOutput(await tab.evaluate(() => window.chaos.output()), desktop);
            // The screen shows exactly the lines the program read.
            assert.deepEqual(answersShown(await tab.evaluate(() => window.chaos.lines())), answers);
            await tab.close();
          }
        });
      }
    }

    test('wide characters: 25 emoji, Home, x, End, y', LIMIT, async () => {
      const tab = await openPage(session, 'chaos_points');
      await tab.focus(FIELD);
      await tab.evaluate(() => document.execCommand('insertText', false, '😀'.repeat(25)));
      await tab.press('Home');
      await tab.type('x');
      await tab.press('End');
      await tab.type('y');
      const line = 'x' + '😀'.repeat(25) + 'y';
      assert.equal(await tab.evaluate(() => window.chaos.line()), line);
      assert.deepEqual(await tab.evaluate(() => window.chaos.lines()), ['inserire xp', line]);
      // The cursor is after the y, on the cell the terminal gave it.
      const cursor = await tab.evaluate(() => window.chaos.cursor());
      assert.equal(cursor.row, line);
      await tab.press('Enter');
      assert.equal(await waitForExit(tab), 106);
      assertSameOutput(
        await tab.evaluate(() => window.chaos.output()),
        desktopRun('chaos_points', line + '\n'),
      );
      await tab.close();
    });

    // Keys that erase a word, at the first prompt, and the line left.
    const WORD_KEYS = [
      {
        name: 'Ctrl-Backspace erases the word before the cursor',
        steps: ['12 34', ['Backspace', 'Control']],
        line: '12 ',
      },
      {
        name: 'Ctrl-Delete erases the word after the cursor',
        steps: ['12 34', ['Home'], ['Delete', 'Control']],
        line: ' 34',
      },
    ];
    for (const {name, steps, line} of WORD_KEYS) {
      test(name, LIMIT, async () => {
        const tab = await openPage(session, 'chaos_points');
        await tab.focus(FIELD);
        for (const step of steps) {
          if (typeof step === 'string') await tab.type(step);
          else await tab.press(...step);
        }
        assert.equal(await tab.evaluate(() => window.chaos.line()), line);
        await tab.press('Enter');
        await converse(tab, ['100', '10', 'n'], {from: 1});
        assert.equal(await waitForExit(tab), 0);
        assertSameOutput(
          await tab.evaluate(() => window.chaos.output()),
          desktopRun('chaos_points', typedInput([line, '100', '10', 'n'])),
        );
        await tab.close();
      });
    }

    // Copying: the keys, whether text is selected, and whether the program
    // goes on; the selection is the prompt "inserire xp" (row 0).
    const COPIES = [
      {
        name: 'Ctrl-C with a selection copies and does not stop',
        select: true,
        keys: ['KeyC', 'Control'],
        copied: 'inserire xp',
        runs: true,
      },
      // WebKitGTK takes a key press sent through WebDriver for no user's
      // gesture, so the page's own copy event never comes, and its keys have
      // no copy of their own for Ctrl-Shift-C (Ctrl-C falls back on the
      // browser's).
      {
        name: 'Ctrl-Shift-C copies',
        select: true,
        keys: ['KeyC', 'Control', 'Shift'],
        copied: 'inserire xp',
        runs: true,
        engines: ['chromium', 'firefox'],
      },
      {
        name: 'Ctrl-Shift-C without a selection copies nothing and does not stop',
        select: false,
        keys: ['KeyC', 'Control', 'Shift'],
        copied: '',
        runs: true,
      },
      {
        name: 'Ctrl-C without a selection stops',
        select: false,
        keys: ['KeyC', 'Control'],
        copied: null,
        runs: false,
      },
    ];
    for (const {name, select, keys, copied, runs} of COPIES.filter(
      (c) => !c.engines || c.engines.includes(engine),
    )) {
      test(name, LIMIT, async () => {
        const tab = await openPage(session, 'chaos_points');
        await tab.evaluate(recordCopies);
        await tab.focus(FIELD);
        if (select) await tab.evaluate(() => window.chaos.select(0, 0, 11));
        await tab.press(...keys);
        if (copied === null) {
          await tab.waitFor(() => !window.chaos.running());
          assert.deepEqual(await tab.evaluate(() => window.copied), []);
          await tab.close();
          return;
        }
        if (copied === '') {
          // The next answer is taken after the key: by then the key did
          // what it does.
          await type(tab, '100\n');
          await waitForOutput(tab, 'inserire yp\r\n');
          assert.deepEqual(await tab.evaluate(() => window.copied), []);
          assert.equal(await tab.evaluate(() => window.chaos.running()), runs);
          await tab.close();
          return;
        }
        await tab.waitFor(() => window.copied.length > 0);
        assert.deepEqual(await tab.evaluate(() => window.copied), [copied]);
        if (engine === 'chromium') {
          await session.browser
            .defaultBrowserContext()
            .overridePermissions(session.url, ['clipboard-read']);
          assert.equal(await tab.evaluate(() => navigator.clipboard.readText()), copied);
        }
        assert.equal(await tab.evaluate(() => window.chaos.running()), runs);
        // The dialogue goes on from where it was.
        await tab.focus(FIELD);
        await converse(tab, ['100', '100', '10', 'n']);
        assert.equal(await waitForExit(tab), 0);
        // After the end, a selection still copies. The page's last words can
        // reach the terminal just after the exit and clear a selection made
        // before them (the key then copies nothing), so the selection is
        // made again until one holds.
        const deadline = Date.now() + 30000;
        while (!(await tab.evaluate(() => window.copied.length > 1))) {
          assert.ok(Date.now() < deadline, 'a selection made after the end copies');
          await tab.evaluate(() => window.chaos.select(0, 0, 8));
          await tab.focus(FIELD);
          await tab.press(...keys);
          const pressed = Date.now();
          while (
            Date.now() - pressed < 1000 &&
            !(await tab.evaluate(() => window.copied.length > 1))
          )
            await new Promise((done) => setTimeout(done, 50));
        }
        assert.equal(await tab.evaluate(() => window.copied[1]), 'inserire');
        await tab.close();
      });
    }

    test('Copy transcript copies the whole dialogue as the screen shows it', LIMIT, async () => {
      const tab = await openPage(session, 'chaos_lines');
      await tab.evaluate(recordCopies);
      const answers = ['100', '100', '30', 's', '-5', '7', '20'];
      await converse(tab, answers);
      await waitForOutput(tab, AGAIN + '\r\n');
      await tab.click('#copy');
      await tab.waitFor(() => window.copied.length > 0);
      const lines = await tab.evaluate(() => window.chaos.lines());
      assert.equal(await tab.evaluate(() => window.copied[0]), lines.join('\n') + '\n');
      assert.deepEqual(answersShown(lines), answers);
      await tab.waitFor(
        () => document.activeElement === document.querySelector('#terminal textarea'),
      );
      await tab.close();
    });

    test('typing after the end says to press Run again, once', LIMIT, async () => {
      const tab = await openPage(session, 'chaos_points');
      await converse(tab, ['abc']);
      assert.equal(await waitForExit(tab), 106);
      await type(tab, '12\n');
      await tab.evaluate((text) => document.execCommand('insertText', false, text), '3');
      const hint = 'chaos_points has ended: press Run again to start it anew';
      const lines = await tab.evaluate(() => window.chaos.lines());
      assert.equal(lines[lines.length - 1], hint);
      assert.equal(lines.filter((l) => l === hint).length, 1);
      await tab.close();
    });
  });
}
