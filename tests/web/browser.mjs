// browser.mjs: what the browser tests share: the page served by its own
// server, Debian's Chromium driven by puppeteer-core, and the steps a person
// takes on the page (typing at the terminal, reading the canvas).

import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

import {serve} from '../../scripts/serve.mjs';

export const ROOT = new URL('../..', import.meta.url).pathname;
export const SITE = process.env.CHAOS_WEB_SITE || join(ROOT, 'build/web/site');
export const NATIVE = process.env.CHAOS_NATIVE_BUILD || join(ROOT, 'build/release');
export const WIDTH = 640;
export const HEIGHT = 480;
export const PALETTE = [
  0x000000, 0x0000a8, 0x00a800, 0x00a8a8, 0xa80000, 0xa800a8, 0xa85400, 0xa8a8a8,
  0x545454, 0x5454fc, 0x54fc54, 0x54fcfc, 0xfc5454, 0xfc54fc, 0xfcfc54, 0xfcfcfc,
];

// Starts a fresh Chromium and two servers for the page: `url` sends the
// isolation headers, `plainUrl` none, as a static host. close() ends all.
export async function openBrowser() {
  const isolated = await serve(SITE, {isolationHeaders: true});
  const plain = await serve(SITE, {isolationHeaders: false});
  const profile = mkdtempSync(join(tmpdir(), 'chaos-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHAOS_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: [
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--force-device-scale-factor=1',
    ],
  });
  return {
    browser,
    url: isolated.url,
    plainUrl: plain.url,
    async close() {
      await browser.close();
      for (const {server} of [isolated, plain]) {
        server.close();
        server.closeAllConnections();
      }
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page for `program` in a new tab of `width` x `height`, and
// waits until the program's first prompt is in the terminal.
export async function openPage(session, program, {url = session.url, waitFor = 'inserire xp\r\n'} = {}) {
  const page = await session.browser.newPage();
  await page.setViewport({width: 1400, height: 1300, deviceScaleFactor: 1});
  await page.goto(`${url}?program=${program}`);
  if (waitFor !== null) await waitForOutput(page, waitFor);
  return page;
}

// Waits until the program's output so far ends with (or, with `anywhere`,
// contains) `text`; returns the output.
export async function waitForOutput(page, text, {anywhere = false} = {}) {
  await page.waitForFunction(
    (t, anywhere) => {
      const out = window.chaos && window.chaos.output();
      return out && (anywhere ? out.includes(t) : out.endsWith(t));
    },
    {timeout: 60000},
    text,
    anywhere,
  );
  return page.evaluate(() => window.chaos.output());
}

// Types `text` into the terminal with real key presses; "\n" is Enter,
// "\x04" is Ctrl-D.
export async function type(page, text) {
  await page.focus('#terminal textarea');
  for (const ch of text) {
    if (ch === '\n') {
      await page.keyboard.press('Enter');
    } else if (ch === '\x04') {
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyD');
      await page.keyboard.up('Control');
    } else {
      await page.keyboard.type(ch);
    }
  }
}

// Waits for the program to end; returns its exit status.
export async function waitForExit(page) {
  await page.waitForFunction(() => window.chaos.status() !== null, {timeout: 60000});
  return page.evaluate(() => window.chaos.status());
}

// The canvas's pixels as 0xRRGGBB values, row by row.
export async function canvasColours(page) {
  const data = await page.evaluate(() => {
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

// What the desktop build does with the same typed input: the program's
// output, and its surface at the end as 0xRRGGBB values. The program is the
// native one on the window-less backend (tests/web/surface_dump.cpp).
export function desktopRun(program, input) {
  const helper = join(NATIVE, `tests/web/${program}_surface`);
  const dir = mkdtempSync(join(tmpdir(), 'chaos-surface-'));
  const dump = join(dir, 'surface');
  let output, status = 0;
  try {
    output = execFileSync(helper, {input, env: {...process.env, CHAOS_SURFACE_DUMP: dump}});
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
