// browser.mjs: what the browser tests share: the page served by its own
// servers, the three engines driven the same way, and the steps a person
// takes on the page (typing at the terminal, reading the canvas).
//
// Engines (CHAOS_WEB_ENGINES, comma-separated, picks some; all by default):
//   chromium  Debian's Chromium, through puppeteer-core (DevTools protocol)
//   firefox   Debian's Firefox ESR, through puppeteer-core (WebDriver BiDi)
//   webkit    WebKitGTK's MiniBrowser, through WebKitWebDriver and
//             selenium-webdriver (W3C WebDriver), under an Xvfb of its own
// Each engine's session hands out tabs with one small interface (Tab below),
// so that a table of cases runs in all three unchanged. Nothing reaches the
// network: every browser is told to stay off it, and the page is served on
// 127.0.0.1.

import {execFileSync, spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {Builder, Key} from 'selenium-webdriver';

import {serve} from '../../scripts/serve.mjs';

export const ROOT = new URL('../..', import.meta.url).pathname;
export const SITE = process.env.CHAOS_WEB_SITE || join(ROOT, 'build/web/site');
export const NATIVE = process.env.CHAOS_NATIVE_BUILD || join(ROOT, 'build/release');
export const ENGINES = (process.env.CHAOS_WEB_ENGINES || 'chromium,firefox,webkit')
  .split(',')
  .filter(Boolean);
// An address's query that turns the saturated walk off (CHAOS_SATURATION),
// for tests that need a long walk still running: with it on, a walk of
// 2147483647 jumps is over in well under a second.
export const SLOW = '&saturation=off';
export const WIDTH = 640;
export const HEIGHT = 480;
export const PALETTE = [
  0x000000, 0x0000a8, 0x00a800, 0x00a8a8, 0xa80000, 0xa800a8, 0xa85400, 0xa8a8a8, 0x545454,
  0x5454fc, 0x54fc54, 0x54fcfc, 0xfc5454, 0xfc54fc, 0xfcfc54, 0xfcfcfc,
];
// How long one wait for the page may take before the step fails.
const WAIT = 60000;

// The MiniBrowser that WebKitGTK's library package puts in its own folder.
function miniBrowser() {
  if (process.env.CHAOS_MINIBROWSER) return process.env.CHAOS_MINIBROWSER;
  const files = execFileSync('dpkg', ['-L', 'libwebkit2gtk-4.1-0'], {encoding: 'utf8'}).split('\n');
  const found = files.find((f) => f.endsWith('/MiniBrowser'));
  if (!found) throw new Error('no MiniBrowser in libwebkit2gtk-4.1-0');
  return found;
}

// Keys by name, for press(): puppeteer's names, and WebDriver's codes.
const WEBDRIVER_KEYS = {
  Enter: Key.ENTER,
  Backspace: Key.BACK_SPACE,
  Delete: Key.DELETE,
  Tab: Key.TAB,
  Escape: Key.ESCAPE,
  ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT,
  ArrowUp: Key.ARROW_UP,
  ArrowDown: Key.ARROW_DOWN,
  Home: Key.HOME,
  End: Key.END,
  F1: Key.F1,
  F5: Key.F5,
  PageUp: Key.PAGE_UP,
  PageDown: Key.PAGE_DOWN,
  Insert: Key.INSERT,
};
const WEBDRIVER_MODIFIERS = {Control: Key.CONTROL, Shift: Key.SHIFT, Alt: Key.ALT};

// What every test sees of a tab, whichever engine runs it:
//   goto(url), evaluate(fn, ...args) (fn may return a promise), waitFor(fn,
//   ...args) (until fn returns a true value), type(text) (printable text at
//   the focused element), press(key, ...modifiers) ("ArrowLeft", "Control"),
//   click(selector), focus(selector), close(); `engine` names the engine.
class PuppeteerTab {
  constructor(engine, page) {
    this.engine = engine;
    this.page = page;
  }
  async goto(url) {
    await this.page.goto(url);
  }
  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }
  async waitFor(fn, ...args) {
    await this.page.waitForFunction(fn, {timeout: WAIT, polling: 50}, ...args);
  }
  async type(text) {
    await this.page.keyboard.type(text);
  }
  async press(key, ...modifiers) {
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(key);
    for (const m of modifiers.reverse()) await this.page.keyboard.up(m);
  }
  async click(selector) {
    await this.page.click(selector);
  }
  async focus(selector) {
    await this.page.focus(selector);
  }
  async close() {
    await this.page.close();
  }
}

class WebDriverTab {
  constructor(driver) {
    this.engine = 'webkit';
    this.driver = driver;
  }
  async goto(url) {
    await this.driver.get(url);
  }
  // Runs fn in the page with its arguments, waiting for a promise it returns.
  async evaluate(fn, ...args) {
    const result = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))
         .then((value) => done({value}), (error) => done({error: String(error && error.stack || error)}));`,
      ...args,
    );
    if (result.error) throw new Error(result.error);
    return result.value;
  }
  async waitFor(fn, ...args) {
    const deadline = Date.now() + WAIT;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
      await this.driver.sleep(50);
    }
  }
  async type(text) {
    await this.driver.actions().sendKeys(text).perform();
  }
  async press(key, ...modifiers) {
    let actions = this.driver.actions();
    for (const m of modifiers) actions = actions.keyDown(WEBDRIVER_MODIFIERS[m]);
    actions = actions.sendKeys(WEBDRIVER_KEYS[key] || key.replace(/^Key/, '').toLowerCase());
    for (const m of modifiers.reverse()) actions = actions.keyUp(WEBDRIVER_MODIFIERS[m]);
    await actions.perform();
  }
  async click(selector) {
    await this.driver.findElement({css: selector}).click();
  }
  async focus(selector) {
    await this.evaluate((s) => document.querySelector(s).focus(), selector);
  }
  async close() {
    await this.driver.get('about:blank');
  }
}

// A free TCP port on the loopback address, for a driver to listen on.
function freePort() {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once('error', failed);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => done(port));
    });
  });
}

// Starts Xvfb on a display of its choosing; resolves to {display, process}.
function startXvfb() {
  return new Promise((done, failed) => {
    const xvfb = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1600x1400x24', '-nolisten', 'tcp'],
      {stdio: ['ignore', 'ignore', 'ignore', 'pipe']},
    );
    let text = '';
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) done({display: `:${text.trim()}`, process: xvfb});
    });
    xvfb.once('error', failed);
    xvfb.once('exit', (code) => failed(new Error(`Xvfb ended with status ${code}`)));
  });
}

async function waitForDriver(port) {
  const deadline = Date.now() + WAIT;
  for (;;) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((done) => setTimeout(done, 100));
  }
}

const CHROMIUM_ARGS = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--force-device-scale-factor=1',
];

// Starts one engine and two servers for the page: `url` sends the isolation
// headers, `plainUrl` none, as a static host. Saved pictures land in
// `downloads`. close() ends all.
export async function openBrowser(engine = 'chromium') {
  const isolated = await serve(SITE, {isolationHeaders: true});
  const plain = await serve(SITE, {isolationHeaders: false});
  const profile = mkdtempSync(join(tmpdir(), `chaos-${engine}-`));
  // MiniBrowser saves into its home folder (a profile of its own here).
  const downloads = engine === 'webkit' ? profile : join(profile, 'downloads');
  const ends = [];
  // Starts the engine; resolves to {browser, newTab}.
  const start = async () => {
    let newTab;
    let browser = null;
    if (engine === 'chromium' || engine === 'firefox') {
      browser =
        engine === 'chromium'
          ? await puppeteer.launch({
              executablePath: process.env.CHAOS_CHROMIUM || '/usr/bin/chromium',
              headless: true,
              userDataDir: join(profile, 'profile'),
              args: [
                ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
                ...CHROMIUM_ARGS,
              ],
            })
          : await puppeteer.launch({
              browser: 'firefox',
              executablePath: process.env.CHAOS_FIREFOX || '/usr/bin/firefox-esr',
              headless: true,
              userDataDir: join(profile, 'profile'),
              extraPrefsFirefox: {
                'browser.download.dir': downloads,
                'browser.download.folderList': 2,
                'browser.download.useDownloadDir': true,
                'browser.download.always_ask_before_handling_new_types': false,
                'browser.download.panel.shown': true,
                'network.dns.disableIPv6': true,
              },
            });
      if (engine === 'chromium') {
        const cdp = await browser.target().createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      }
      ends.push(() => browser.close());
      newTab = async () => {
        const page = await browser.newPage();
        await page.setViewport({width: 1400, height: 1300, deviceScaleFactor: 1});
        return new PuppeteerTab(engine, page);
      };
    } else if (engine === 'webkit') {
      const xvfb = await startXvfb();
      ends.push(() => xvfb.process.kill());
      const port = await freePort();
      // WebKitGTK hides SharedArrayBuffer even from isolated pages unless told
      // otherwise; Safari offers it to them by default.
      const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
        env: {
          ...process.env,
          DISPLAY: xvfb.display,
          JSC_useSharedArrayBuffer: '1',
          HOME: profile,
          XDG_CONFIG_HOME: join(profile, 'config'),
          XDG_CACHE_HOME: join(profile, 'cache'),
          XDG_DATA_HOME: join(profile, 'data'),
        },
        stdio: 'ignore',
      });
      ends.push(() => driverProcess.kill());
      await waitForDriver(port);
      const driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': {binary: miniBrowser(), args: ['--automation']},
        })
        .build();
      await driver.manage().setTimeouts({script: WAIT});
      await driver.manage().window().setRect({width: 1400, height: 1300});
      ends.unshift(() => driver.quit());
      const tab = new WebDriverTab(driver);
      newTab = async () => tab;
    } else {
      throw new Error(`unknown engine ${engine}`);
    }
    return {browser, newTab};
  };
  // Ends everything, even past a step that fails; then reports the first failure.
  const closeAll = async () => {
    const failures = [];
    for (const end of ends)
      await Promise.resolve()
        .then(end)
        .catch((error) => failures.push(error));
    for (const {server} of [isolated, plain]) {
      server.close();
      server.closeAllConnections();
    }
    // WebKitGTK may start a session bus whose document portal mounts itself
    // in the profile's cache (no XDG_RUNTIME_DIR here); it must be let go
    // of before the profile can be removed.
    if (engine === 'webkit') {
      try {
        execFileSync('fusermount3', ['-u', '-z', join(profile, 'cache/doc')], {stdio: 'ignore'});
      } catch {
        // not mounted
      }
    }
    // WebKit's document portal may hold a mount in the profile a moment longer.
    rmSync(profile, {recursive: true, force: true, maxRetries: 50, retryDelay: 200});
    if (failures.length) throw failures[0];
  };
  let started;
  try {
    started = await start();
  } catch (error) {
    // Nothing may stay running behind a browser that failed to start.
    await closeAll().catch(() => {});
    throw error;
  }
  const session = {
    engine,
    browser: started.browser,
    url: isolated.url,
    plainUrl: plain.url,
    downloads,
    newTab: () => started.newTab(),
    close: closeAll,
    restarts: 0,
    // Ends the browser and starts it again, with the same profile, servers
    // and downloads folder.
    restart: async () => {
      const end = ends.pop();
      await end();
      started = await start();
      session.browser = started.browser;
      session.restarts += 1;
    },
  };
  return session;
}

// How long a program may take to write its first words once its page has
// loaded (a start takes a second or two), and how many times one session's
// Firefox may be started again for a program that never began.
const START_WAIT = 20000;
const MOST_RESTARTS = 6;

// Whether the page's program writes something within START_WAIT.
async function programBegins(tab) {
  const deadline = Date.now() + START_WAIT;
  for (;;) {
    if (await tab.evaluate(() => Boolean(window.chaos && window.chaos.output()))) return true;
    if (Date.now() > deadline) return false;
    await new Promise((done) => setTimeout(done, 50));
  }
}

// Opens the page for `program` in a tab (its walks on `threads` threads,
// when given; `query` is put after the program's name, as it is) and waits
// until the program's first prompt is in the terminal.
export async function openPage(
  session,
  program,
  {url = session.url, waitFor = 'inserire xp\r\n', threads = null, query = ''} = {},
) {
  const address = `${url}?program=${program}${threads === null ? '' : `&threads=${threads}`}${query}`;
  let tab = await session.newTab();
  await tab.goto(address);
  // Firefox driven through WebDriver BiDi now and then never finishes
  // making a worker inside a worker (the program's walk threads), and then
  // no page of that browser starts its program again; the same pages in a
  // Firefox that nothing drives always start (docs/testing.md). Such a
  // browser is started again, at most MOST_RESTARTS times a session, each
  // said on the test's output.
  while (waitFor !== null && session.engine === 'firefox' && !(await programBegins(tab))) {
    if (session.restarts >= MOST_RESTARTS) {
      throw new Error(
        `${program} did not begin in Firefox, started again ${session.restarts} times`,
      );
    }
    await session.restart();
    console.log(`Firefox started again: ${program} had not begun in ${START_WAIT / 1000} s`);
    tab = await session.newTab();
    await tab.goto(address);
  }
  if (waitFor !== null) await waitForOutput(tab, waitFor);
  return tab;
}

// Waits until the program's output so far ends with (or, with `anywhere`,
// contains) `text`; returns the output.
export async function waitForOutput(tab, text, {anywhere = false} = {}) {
  await tab.waitFor(
    (t, anywhere) => {
      const out = window.chaos && window.chaos.output();
      return Boolean(out && (anywhere ? out.includes(t) : out.endsWith(t)));
    },
    text,
    anywhere,
  );
  return tab.evaluate(() => window.chaos.output());
}

// Types `text` into the terminal with real key presses; "\n" is Enter,
// "\x04" Ctrl-D, "\x03" Ctrl-C.
export async function type(tab, text) {
  await tab.focus('#terminal textarea');
  for (const part of text.split(/([\n\x04\x03])/)) {
    if (part === '\n') await tab.press('Enter');
    else if (part === '\x04') await tab.press('KeyD', 'Control');
    else if (part === '\x03') await tab.press('KeyC', 'Control');
    else if (part) await tab.type(part);
  }
}

// Waits for the program to end; returns its exit status.
export async function waitForExit(tab) {
  await tab.waitFor(() => window.chaos.status() !== null);
  return tab.evaluate(() => window.chaos.status());
}

// Waits until the program memory `name` (a SharedArrayBuffer the test put
// into window[name], from window.chaos.memory()) stays the same for a second:
// no thread of that program runs any more.
export async function waitForStillMemory(tab, name) {
  await tab.waitFor(async (name) => {
    const words = new Int32Array(window[name]);
    const hash = () => {
      let h = 0;
      for (let i = 0; i < words.length; ++i) h = (Math.imul(h, 31) + words[i]) | 0;
      return h;
    };
    const before = hash();
    await new Promise((done) => setTimeout(done, 1000));
    return hash() === before;
  }, name);
}

// Waits until the page paints no more (the program waits for input or has
// ended, and the last paint is done).
export async function waitForStill(tab) {
  await tab.waitFor(() => !window.chaos.painting());
}

// The canvas's pixels as 0xRRGGBB values, row by row.
export async function canvasColours(tab) {
  const data = await tab.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let s = '';
    for (let i = 0; i < pixels.length; i += 4) {
      s += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
    }
    return btoa(s);
  });
  const bytes = Buffer.from(data, 'base64');
  const colours = new Uint32Array(bytes.length / 3);
  for (let i = 0; i < colours.length; ++i) {
    colours[i] = (bytes[3 * i] << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
  }
  return colours;
}

// Waits for a file named `name` in the session's download folder, complete;
// returns its bytes.
export async function downloaded(session, name) {
  const file = join(session.downloads, name);
  const deadline = Date.now() + WAIT;
  for (;;) {
    let names = [];
    try {
      names = readdirSync(session.downloads);
    } catch {
      // not made yet
    }
    // Browsers write into a part file first and rename it when done.
    if (names.includes(name) && !names.some((n) => n.startsWith(name) && n !== name)) {
      const bytes = readFileSync(file);
      if (bytes.length > 0) return bytes;
    }
    if (Date.now() > deadline)
      throw new Error(`no ${name} in ${session.downloads}: ${names.join(', ')}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

// What the desktop build does with the same typed input: the program's
// output, and its surface at the end as 0xRRGGBB values. The program is the
// native one on the window-less backend (tests/web/surface_dump.cpp), its
// walks on `threads` threads when given.
export function desktopRun(program, input, {threads = null} = {}) {
  const helper = join(NATIVE, `tests/web/${program}_surface`);
  const dir = mkdtempSync(join(tmpdir(), 'chaos-surface-'));
  const dump = join(dir, 'surface');
  let output,
    status = 0;
  try {
    const env = {...process.env, CHAOS_SURFACE_DUMP: dump};
    if (threads !== null) env.CHAOS_THREADS = String(threads);
    output = execFileSync(helper, {input, env});
  } catch (error) {
    if (error.status === null) throw error;
    output = error.stdout;
    status = error.status;
  }
  const indices = readFileSync(dump);
  rmSync(dir, {recursive: true, force: true});
  const colours = Uint32Array.from(indices, (v) => PALETTE[v & 15]);
  return {output: output.toString('latin1'), status, colours};
}
