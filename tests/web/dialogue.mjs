// dialogue.mjs: answering the programs' prompts on the page as a person
// does, and what the desktop build reads for the same answers.

import assert from 'node:assert/strict';

import {type, waitForOutput} from './browser.mjs';

export const PROMPTS = ['inserire xp', 'inserire yp', 'inserire nmax'];
export const AGAIN = 'ancora? s/n';
export const CTRL_D = '\x04';
// Each test's own limit, so that a page that never answers fails the test.
export const LIMIT = {timeout: 180000};
// The run-time error report: the failing place and its chain of calls,
// every address known (0x00000000 is a frame that could not be read).
export const REPORT =
  /^Runtime error 106 at 0x(?!0{8})[0-9A-F]{8}\r\n(  0x(?!0{8})[0-9A-F]{8}\r\n)+\r\n$/;

// Answers the prompts one by one, each after its prompt has appeared;
// `answers` are whole lines (Ctrl-D stands alone), the first one for the
// prompt `from` (0 "inserire xp" ... 3 the again question).
export async function converse(tab, answers, {from = 0} = {}) {
  const prompts = [...PROMPTS, AGAIN];
  for (let n = 0; n < answers.length; ++n) {
    await waitForOutput(tab, prompts[(from + n) % prompts.length] + '\r\n');
    await type(tab, answers[n] === CTRL_D ? CTRL_D : answers[n] + '\n');
  }
}

// The typed input the desktop program reads for the same answers.
export function typedInput(answers) {
  return answers.map((a) => (a === CTRL_D ? '' : a + '\n')).join('');
}

export function countDifferent(a, b) {
  assert.equal(a.length, b.length);
  let n = 0;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++n;
  return n;
}

// The page's output against the desktop's: byte for byte, but for the
// addresses of an error report, which are each build's own.
export function assertSameOutput(output, desktop) {
  if (desktop.status === 106) {
    const at = desktop.output.indexOf('Runtime error');
    assert.equal(output.slice(0, at), desktop.output.slice(0, at));
    assert.match(output.slice(at), REPORT);
    assert.match(desktop.output.slice(at), REPORT);
  } else {
    assert.equal(output, desktop.output);
  }
}
