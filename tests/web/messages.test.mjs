// messages.test.mjs: the messages web/worker.js's header says the program's
// worker posts to the page are the ones the code posts (worker.js,
// web/console.js, graph/window_web.cpp), each with the fields it lists, and
// the ones page.js takes; and the message the page posts to the worker has
// the fields the header lists. Reads the sources alone, no browser.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

const ROOT = new URL('../..', import.meta.url);
const read = (file) => readFileSync(new URL(file, ROOT), 'utf8');

// The fields of an object literal's text (between its braces), as a sorted
// list: "key: value" and shorthand "key" alike, nested braces skipped.
function fieldsOf(body) {
  const fields = [];
  let depth = 0,
    start = 0;
  const parts = [];
  for (let i = 0; i <= body.length; ++i) {
    const c = body[i];
    if (c === '{' || c === '(' || c === '[') ++depth;
    else if (c === '}' || c === ')' || c === ']') --depth;
    else if ((c === ',' && depth === 0) || i === body.length) {
      parts.push(body.slice(start, i));
      start = i + 1;
    }
  }
  for (const part of parts) {
    const match = /^\s*([A-Za-z_$][\w$]*)\s*(:|$)/.exec(part);
    if (match) fields.push(match[1]);
  }
  return fields.sort();
}

// The text between the brace at `open` and the one that closes it.
function braced(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; ++i) {
    if (text[i] === '{') ++depth;
    else if (text[i] === '}' && --depth === 0) return text.slice(open + 1, i);
  }
  throw new Error(`no closing brace after ${text.slice(open, open + 40)}`);
}

// Every object literal posted in `text` through one of `calls` (post,
// postMessage): {type -> fields but type}, the type's value resolved by
// `types` where it is not a string.
function posted(text, calls, types = () => []) {
  const found = new Map();
  const pattern = new RegExp(`\\b(?:${calls.join('|')})\\(\\s*\\{`, 'g');
  for (const match of text.matchAll(pattern)) {
    const body = braced(text, match.index + match[0].length - 1);
    const type = /\btype\s*:\s*('([^']*)'|[\w$.]+)/.exec(body);
    assert.ok(type, `a message without a type: {${body}}`);
    const fields = fieldsOf(body).filter((f) => f !== 'type');
    for (const name of type[2] !== undefined ? [type[2]] : types(type[1])) found.set(name, fields);
  }
  return found;
}

// What the header lists: {type -> fields} for every "{type: 'a' | 'b', ...}"
// in its Out item, and the fields of the In item's message.
function header() {
  const text = read('web/worker.js');
  const comment = text
    .slice(0, text.indexOf('\n\n'))
    .split('\n')
    .map((line) => line.replace(/^\/\/ ?/, ''))
    .join(' ')
    .replace(/\s+/g, ' ');
  const out = comment.slice(comment.indexOf('- Out'), comment.indexOf('- The page ends'));
  const listed = new Map();
  for (const [, body] of out.matchAll(/\{(type: [^}]*)\}/g)) {
    const [, types] = /^type: ((?:'[^']*'(?: \| )?)+)/.exec(body);
    const fields = fieldsOf(body.replace(/^type: [^,]*,?/, ''));
    for (const [, name] of types.matchAll(/'([^']*)'/g)) listed.set(name, fields);
  }
  const into = comment.slice(comment.indexOf('- In'), comment.indexOf('- Out'));
  return {listed, into: fieldsOf(/\{([^}]*)\}/.exec(into)[1])};
}

const sorted = (map) => Object.fromEntries([...map].sort(([a], [b]) => a.localeCompare(b)));

test("the worker's messages to the page are the header's, field for field", () => {
  const console = read('web/console.js');
  // console.js posts its streams as {type: name, ...}, name each device's.
  const devices = (value) =>
    value === 'name' ? [...console.matchAll(/\.device\('(\w+)'\)/g)].map((m) => m[1]) : [];
  const code = new Map([
    ...posted(read('web/worker.js'), ['postMessage']),
    ...posted(console, ['post'], devices),
    ...posted(read('graph/window_web.cpp'), ['ChaosLink\\.post']),
  ]);
  assert.ok(code.size >= 10, JSON.stringify(sorted(code)));
  assert.deepEqual(sorted(code), sorted(header().listed));
});

test('the page takes every message the header lists', () => {
  const page = read('web/page.js');
  const handler = page.slice(page.indexOf('function onMessage'));
  const taken = new Set(
    [...braced(handler, handler.indexOf('{')).matchAll(/case '(\w+)':/g)].map((m) => m[1]),
  );
  assert.deepEqual([...taken].sort(), [...header().listed.keys()].sort());
});

test("the page's message to the worker has the header's fields", () => {
  const page = read('web/page.js');
  const [, body] = /worker\.postMessage\(\{([^}]*)\}/.exec(page);
  const worker = read('web/worker.js');
  const [, taken] = /const \{([^}]*)\} = event\.data/.exec(worker);
  assert.deepEqual(fieldsOf(body), header().into);
  assert.deepEqual(fieldsOf(taken), header().into);
});
