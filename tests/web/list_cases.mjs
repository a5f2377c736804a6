// list_cases.mjs: lists the browser cases for CMake to register one CTest
// test each. Usage: node --import ./list_cases.mjs FILE... (as a module of
// its own, before the files: see the end).
//
// Each FILE is imported with node:test replaced by a recorder: describe()
// runs its body at once and test() notes its name, and no hook runs, so no
// browser starts. One line a case, tab-separated:
//
//   FILE_STEM  ENGINE  NAME  PATTERN
//
// ENGINE is the outermost suite's name when that is an engine of
// browser.mjs (the case then runs with CHAOS_WEB_ENGINES naming it alone),
// else "-". NAME is the suites' and the case's names joined by " / ",
// without the engine and without characters a CTest name cannot carry.
// PATTERN is the case's own name for --test-name-pattern, anchored, every
// character but letters, digits, blanks and underscores written as \uXXXX so that it passes
// through CMake and the shell as it is.
import {register} from 'node:module';
import {basename} from 'node:path';
import {pathToFileURL} from 'node:url';

const ENGINE_NAMES = ['chromium', 'firefox', 'webkit'];

const recorder = `
const suites = [];
export function describe(name, options, body) {
  suites.push(name);
  try { (typeof options === 'function' ? options : body)?.(); } finally { suites.pop(); }
}
export function test(name) { globalThis.chaosCases.push([...suites, name]); }
const nothing = () => {};
export {describe as suite, test as it, nothing as before, nothing as after, nothing as beforeEach,
  nothing as afterEach, nothing as mock};
export default test;
`;
const hooks = `
export async function resolve(specifier, context, next) {
  if (specifier === 'node:test') return {url: 'data:text/javascript,' + encodeURIComponent(${JSON.stringify(
    recorder,
  )}), shortCircuit: true};
  return next(specifier, context);
}
`;
register('data:text/javascript,' + encodeURIComponent(hooks));

const escape = (text) =>
  [...text]
    .map((c) =>
      /[A-Za-z0-9 _]/.test(c)
        ? c
        : [...c].map((u) => '\\u' + u.charCodeAt(0).toString(16).padStart(4, '0')).join(''),
    )
    .join('');
const printable = (text) =>
  text
    .replace(/\[/g, '(')
    .replace(/\]/g, ')')
    .replace(/["\\;#]/g, '')
    .replace(/\$(?=[<{])/g, '')
    .replace(/[^ -~]/g, '_')
    .replace(/ +/g, ' ');

const files = process.argv.slice(2);
const lines = [];
for (const file of files) {
  globalThis.chaosCases = [];
  await import(pathToFileURL(file).href);
  const stem = basename(file).replace(/\.test\.mjs$/, '');
  const seen = new Set();
  for (const path of globalThis.chaosCases) {
    const engine = path.length > 1 && ENGINE_NAMES.includes(path[0]) ? path[0] : '-';
    const names = engine === '-' ? path : path.slice(1);
    const name = printable(names.join(' / '));
    const key = `${engine}\t${name}`;
    if (seen.has(key)) {
      console.error(`${file}: two cases named ${JSON.stringify(names)}`);
      process.exit(1);
    }
    seen.add(key);
    lines.push(`${stem}\t${engine}\t${name}\t^${escape(path.at(-1))}$`);
  }
}
console.log(lines.join('\n'));
