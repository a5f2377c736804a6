// link.js: the answers a link carries, ?program=chaos_points&answers=100,100,5000:
// which of the lines typed in a run go into one (linkAnswers), and whether
// an address's list may be typed (askedAnswers). Plain functions of text,
// with no page around them, so that node tests them as they are.
//
// The dialogue asks in turns of four: three numbers, then "ancora? s/n".
// A link holds one answer per question, in that order:
// - at a number, the number as the program reads it: an optional sign, then
//   decimal digits, "$" and hexadecimal digits, or "%" and binary digits,
//   whose value the reader takes (decimal within 32 signed bits, the others
//   within 32 bits); so that a link never stops a program with an error;
// - at the again question, a reply of letters only (none is another pass);
//   one that begins with "n" ends the program, and no answer may follow it.
// Anything else (blanks, commas inside an answer, control characters,
// markup, a list longer than MOST_ANSWERS or MOST_CHARACTERS) refuses the
// whole list: the page then types none of it and says why in a line.

export const MOST_ANSWERS = 100;
export const MOST_CHARACTERS = 2000;
const MOST_REPLY = 16; // letters in a reply to the again question
const MOST_NUMBER = 40; // characters in a number, leading zeros included
const QUESTIONS = 4; // three numbers and the again question
const AGAIN = 3; // the again question's place in a turn

// Whether `text` is a number the console reader takes whole.
export function isNumber(text) {
  const match = /^([+-]?)(?:(\d+)|\$([0-9A-Fa-f]+)|%([01]+))$/.exec(text);
  if (!match || text.length > MOST_NUMBER) return false;
  const [, sign, decimal, hex, binary] = match;
  if (decimal !== undefined) {
    const digits = decimal.replace(/^0+(?=.)/, '');
    const limit = sign === '-' ? '2147483648' : '2147483647';
    return digits.length < limit.length || (digits.length === limit.length && digits <= limit);
  }
  if (hex !== undefined) return hex.replace(/^0+/, '').length <= 8;
  return binary.replace(/^0+/, '').length <= 32;
}

function isReply(text) {
  return text.length <= MOST_REPLY && /^[A-Za-z]*$/.test(text);
}

// An answer as the page may show it in a sentence: control characters
// written as \u{...}, cut at 20 characters. (The page sets it as text.)
export function quoted(text) {
  const chars = [...text];
  const shown = chars
    .slice(0, 20)
    .map((c) =>
      /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/u.test(c) ? `\\u{${c.codePointAt(0).toString(16)}}` : c,
    )
    .join('');
  return `"${shown}${chars.length > 20 ? '…' : ''}"`;
}

// The answers to put in a link for `lines`, the lines typed in a run in the
// order they were sent, followed as the program reads them: a blank line at a
// number is skipped (the program goes on waiting), a number line gives its
// first word, a reply is kept when it is letters alone and otherwise stands
// as "n" (it begins with "n") or "s". Returns {answers, left}: `left` says
// in words why the answers stop short of the lines, or is ''.
export function linkAnswers(lines) {
  const answers = [];
  let asked = 0;
  for (const line of lines) {
    if (answers.length === MOST_ANSWERS) {
      return {answers, left: `a link holds the first ${MOST_ANSWERS} answers`};
    }
    if (asked % QUESTIONS === AGAIN) {
      answers.push(isReply(line) ? line : line.startsWith('n') ? 'n' : 's');
      ++asked;
      if (line.startsWith('n')) break;
      continue;
    }
    const word = /^[ \t]*([^ \t]*)/.exec(line)[1];
    if (!word) continue;
    if (!isNumber(word)) {
      return {answers, left: `${quoted(word)} is not a number the program reads`};
    }
    answers.push(word);
    ++asked;
  }
  return {answers, left: ''};
}

// The link's address for `program` and `answers` on the page at `page` (its
// address without the query): each answer written with
// encodeURIComponent, so that "+", "$" and "%" pass as they are.
export function linkAddress(page, program, answers) {
  const query = `program=${encodeURIComponent(program)}`;
  if (!answers.length) return `${page}?${query}`;
  return `${page}?${query}&answers=${answers.map(encodeURIComponent).join(',')}`;
}

// The raw value of the query's `answers`, or null: read from the query as
// written, since URLSearchParams would turn a "+" into a blank.
function rawAnswers(search) {
  for (const part of search.replace(/^\?/, '').split('&')) {
    if (part === 'answers' || part.startsWith('answers=')) return part.slice(8);
  }
  return null;
}

// The answers an address's query (`search`, as location.search) asks to be
// typed, for a page whose programs are `programs`: {answers} with the list
// to type (empty when the query asks for none), or {refused} with the
// sentence that says why none of them will be.
export function askedAnswers(search, programs) {
  const raw = rawAnswers(search);
  if (raw === null) return {answers: []};
  const refuse = (why) => ({refused: `The link's answers were not typed: ${why}.`});
  // Decoding could make a long text shorter: its length is judged as written.
  if (raw.length > 3 * MOST_CHARACTERS) {
    return refuse(`the list is longer than ${MOST_CHARACTERS} characters`);
  }
  let text;
  try {
    text = decodeURIComponent(raw);
  } catch {
    return refuse('the list is not written as an address writes text');
  }
  if (text.length > MOST_CHARACTERS) {
    return refuse(`the list is longer than ${MOST_CHARACTERS} characters`);
  }
  const program = new URLSearchParams(search).get('program');
  if (!programs.includes(program)) {
    return refuse(`the link names none of this page's programs (${programs.join(', ')})`);
  }
  if (text === '') return refuse('the list is empty');
  const answers = text.split(',');
  if (answers.length > MOST_ANSWERS) {
    return refuse(`there are ${answers.length}, and a link holds ${MOST_ANSWERS} at most`);
  }
  for (let n = 0; n < answers.length; ++n) {
    const answer = answers[n];
    const which = `answer ${n + 1}, ${quoted(answer)},`;
    if (n % QUESTIONS === AGAIN) {
      if (!isReply(answer)) {
        return refuse(
          `${which} is no reply to "ancora? s/n" (letters only, at most ${MOST_REPLY})`,
        );
      }
      if (answer.startsWith('n') && n + 1 < answers.length) {
        return refuse(`answer ${n + 2} comes after ${quoted(answer)}, which ends the program`);
      }
    } else if (!isNumber(answer)) {
      return refuse(`${which} is not a number the program reads`);
    }
  }
  return {answers};
}
