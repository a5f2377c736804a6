// line.js: the page's line discipline, between the terminal widget's key data
// and the program's standard input.
//
// The page owns the terminal, so it does what a terminal's line mode and a
// console's line editor do for the program: it echoes what is typed, lets the
// user edit the line, and hands the program the finished line only, as bytes
// (UTF-8) followed by LF. What the program reads is exactly the line the
// user saw, so the program's own readers make every decision about it.
//
// Keys (xterm.js sends them as characters and escape sequences):
//   printable characters   inserted at the cursor
//   Enter                  sends the line and its LF
//   Left, Right            move in the line; with Ctrl or Alt, by words
//   Home, End, Ctrl-A/E    jump to the start or the end
//   Backspace, Delete      erase before or at the cursor
//   Ctrl-Delete, Alt-D     erase the word after the cursor
//   Up, Down, Ctrl-P/N     earlier and later lines of this page
//   Ctrl-U, Ctrl-K         erase to the start, to the end
//   Ctrl-W, Alt-Backspace  erase the word before the cursor
//   Ctrl-D                 sends what is typed, without LF; on an empty line
//                          ends the input
//   Ctrl-C                 stops the program
// Every other control character and escape sequence (function keys, Tab,
// Shift+Tab, Alt combinations, any other CSI or SS3 sequence) is dropped
// whole. Text that comes as text (typeText: a paste, an input method's
// commit, dictation) is only text: its line breaks send lines, a tab in it
// becomes a blank, and no character in it acts as a key. What an input
// method is still composing is shown at the cursor (compose) and is not part
// of the line until it is committed.
//
// The line is a list of grapheme clusters, each moved over and erased
// whole. The echo redraws the line from its start whenever it changes; it
// counts cells as the terminal does (the owner says how wide each code point
// is), and lays them out as the terminal does, a wide character that does not
// fit at a row's end going to the next row, so that a line longer than the
// terminal's width wraps and is still edited in place, and the screen shows
// exactly the line the program gets. Output of the program that comes while
// a line is half typed is written above it, and the line is shown again
// after it. The line discipline itself touches nothing of the page: the
// owner gives it a terminal to write to and receives the finished lines;
// takeText, below, reads the terminal's text field for the owner.

const HISTORY_LIMIT = 200;

// The line is kept as grapheme clusters (a letter with its accents, an emoji
// with its modifiers), so that the cursor keys and the erasing keys move over
// what the eye sees as one character.
const graphemes =
  typeof Intl === 'object' && Intl.Segmenter
    ? new Intl.Segmenter(undefined, {granularity: 'grapheme'})
    : null;

function split(text) {
  if (!graphemes) return Array.from(text);
  const units = [];
  for (const {segment} of graphemes.segment(text)) units.push(segment);
  return units;
}

// Cells a code point takes, for an owner that does not say how its terminal
// counts them: wide East Asian characters and emoji two, combining marks none.
function defaultWidth(c) {
  const ch = String.fromCodePoint(c);
  if (/\p{M}/u.test(ch) || c === 0x200b || c === 0x200d) return 0;
  if (
    (c >= 0x1100 && c <= 0x115f) ||
    (c >= 0x2e80 && c <= 0xa4cf && c !== 0x303f) ||
    (c >= 0xac00 && c <= 0xd7a3) ||
    (c >= 0xf900 && c <= 0xfaff) ||
    (c >= 0xfe30 && c <= 0xfe4f) ||
    (c >= 0xff00 && c <= 0xff60) ||
    (c >= 0xffe0 && c <= 0xffe6) ||
    (c >= 0x1f300 && c <= 0x1f64f) ||
    (c >= 0x1f900 && c <= 0x1f9ff) ||
    (c >= 0x20000 && c <= 0x3fffd)
  ) {
    return 2;
  }
  return 1;
}

function isBlank(ch) {
  return ch === ' ' || ch === '\t';
}

// The index where the word before `at` starts (blank-separated words).
function wordStart(chars, at) {
  let i = at;
  while (i > 0 && isBlank(chars[i - 1])) --i;
  while (i > 0 && !isBlank(chars[i - 1])) --i;
  return i;
}

function wordEnd(chars, at) {
  let i = at;
  while (i < chars.length && isBlank(chars[i])) ++i;
  while (i < chars.length && !isBlank(chars[i])) ++i;
  return i;
}

function sameUnits(a, b, length = b.length) {
  if (a.length < length || b.length < length) return false;
  for (let n = 0; n < length; ++n) if (a[n] !== b[n]) return false;
  return true;
}

export class LineDiscipline {
  // sink: {write(data), line(text), partial(text), end(), interrupt()}:
  // write puts a string or bytes on the terminal; line hands over a finished
  // line (without its LF), partial what Ctrl-D sent, end the end of input,
  // interrupt a Ctrl-C. width(codePoint) is how many cells the terminal
  // gives a code point (0, 1 or 2): the echo must count as the terminal does.
  constructor(sink, columns = 80, width = defaultWidth) {
    this.sink = sink;
    this.columns = columns;
    this.rows = Infinity;
    this.width = width;
    this.widths = new Map();
    this.history = [];
    this.clear();
  }

  // Forgets the line being typed (a new run); the history stays.
  clear() {
    this.column = 0; // the cell on its row where the line starts
    this.restart();
  }

  // Drops the line being typed from the terminal and from memory (the
  // program ended: nobody will read it).
  discard() {
    if (this.shown.length) this.sink.write(this.toStart() + '\x1b[J');
    this.restart();
  }

  // The line being typed, as text (the test reads it).
  get text() {
    return this.chars.join('');
  }

  // The terminal's size: its width lays the line out, its height says how
  // far up the cursor can go (not into the lines scrolled off).
  resize(columns, rows = Infinity) {
    this.columns = Math.max(1, columns);
    this.rows = Math.max(1, rows);
    this.column %= this.columns;
  }

  // Program output (a string or UTF-8 bytes), written above a half-typed line.
  output(data) {
    const typed = this.shown.length > 0;
    if (typed) this.sink.write(this.toStart() + '\x1b[J');
    this.sink.write(data);
    this.column = this.columnAfter(data);
    if (typed) {
      this.shown = [];
      this.shownCursor = 0;
      this.shownAt = this.column;
      this.show();
    }
  }

  // Key data from the terminal: characters and escape sequences.
  input(data) {
    let text = ''; // printable characters in a row, inserted at once
    for (let i = 0; i < data.length;) {
      const c = data.codePointAt(i);
      if (c >= 0x20 && c !== 0x7f && !(c > 0x7f && c < 0xa0)) {
        const ch = String.fromCodePoint(c);
        text += ch;
        i += ch.length;
        continue;
      }
      this.insert(text);
      text = '';
      if (data[i] === '\x1b') {
        i = this.escape(data, i);
        continue;
      }
      const ch = data[i++];
      if (!this.control(ch)) return;
      if (ch === '\r' && data[i] === '\n') ++i; // a pasted CR LF is one line break
    }
    this.insert(text);
    this.show();
  }

  // Text that came as text, not as keys (a paste, an input method, the
  // emoji picker, dictation): each line break in it sends a line, a tab is
  // a blank, and other control characters are dropped, so that nothing in
  // it acts as a key.
  typeText(text) {
    const parts = String(text).split(/\r\n|\r|\n/);
    for (let n = 0; n < parts.length; ++n) {
      if (n > 0) this.enter();
      this.insert(parts[n].replace(/\t/g, ' ').replace(/[\x00-\x1f\x7f-\x9f]/g, ''));
    }
    this.show();
  }

  // The text an input method is composing, shown at the cursor until it is
  // committed or given up (compose('')); the program gets none of it.
  compose(text) {
    this.preedit = text ? split(text) : [];
    this.show();
  }

  // The composition's end: its text takes the place of what was shown, in
  // one change, so that a commit of what was composed redraws nothing.
  commit(text) {
    this.preedit = [];
    this.typeText(text);
  }

  // Handles one control character; false when it ended the run (Ctrl-C).
  control(ch) {
    switch (ch) {
      case '\r':
      case '\n':
        this.enter();
        return true;
      case '\x7f':
      case '\b':
        this.erase(this.cursor - 1, this.cursor);
        return true;
      case '\x01':
        this.moveTo(0);
        return true;
      case '\x05':
        this.moveTo(this.chars.length);
        return true;
      case '\x02':
        this.moveTo(this.cursor - 1);
        return true;
      case '\x06':
        this.moveTo(this.cursor + 1);
        return true;
      case '\x0b':
        this.erase(this.cursor, this.chars.length);
        return true;
      case '\x15':
        this.erase(0, this.cursor);
        return true;
      case '\x17':
        this.erase(wordStart(this.chars, this.cursor), this.cursor);
        return true;
      case '\x10':
        this.browse(-1);
        return true;
      case '\x0e':
        this.browse(1);
        return true;
      case '\x04':
        this.endOfFile();
        return true;
      case '\x03':
        this.interrupt();
        return false;
      case '\t':
        this.insert(' ');
        return true;
    }
    return true;
  }

  // One escape sequence starting at data[i]; returns the index after it.
  escape(data, i) {
    const kind = data[i + 1];
    if (kind === '[') {
      let j = i + 2;
      while (j < data.length && data.charCodeAt(j) >= 0x30 && data.charCodeAt(j) <= 0x3f) ++j;
      const params = data.slice(i + 2, j);
      while (j < data.length && data.charCodeAt(j) >= 0x20 && data.charCodeAt(j) <= 0x2f) ++j;
      if (j < data.length) this.key(data[j], params);
      return j + 1;
    }
    if (kind === 'O') {
      if (i + 2 < data.length) this.key(data[i + 2], '');
      return i + 3;
    }
    if (kind === undefined) return i + 1; // the Escape key alone
    // Alt with a key: only the word keys mean something here.
    const ch = String.fromCodePoint(data.codePointAt(i + 1));
    if (ch === 'b' || ch === 'B') this.moveTo(wordStart(this.chars, this.cursor));
    else if (ch === 'f' || ch === 'F') this.moveTo(wordEnd(this.chars, this.cursor));
    else if (ch === 'd' || ch === 'D') this.erase(this.cursor, wordEnd(this.chars, this.cursor));
    else if (ch === '\x7f' || ch === '\b')
      this.erase(wordStart(this.chars, this.cursor), this.cursor);
    return i + 1 + ch.length;
  }

  // A cursor key's final character, with the parameters of its CSI sequence
  // ("1;5" for Ctrl, "1;3" for Alt; "3" before "~" is Delete).
  key(final, params) {
    const modifier = params.split(';')[1];
    const byWord = modifier === '3' || modifier === '5';
    switch (final) {
      case 'A':
        this.browse(-1);
        break;
      case 'B':
        this.browse(1);
        break;
      case 'C':
        this.moveTo(byWord ? wordEnd(this.chars, this.cursor) : this.cursor + 1);
        break;
      case 'D':
        this.moveTo(byWord ? wordStart(this.chars, this.cursor) : this.cursor - 1);
        break;
      case 'H':
        this.moveTo(0);
        break;
      case 'F':
        this.moveTo(this.chars.length);
        break;
      case '~': {
        const code = params.split(';')[0];
        if (code === '1' || code === '7') this.moveTo(0);
        else if (code === '4' || code === '8') this.moveTo(this.chars.length);
        else if (code === '3')
          this.erase(this.cursor, byWord ? wordEnd(this.chars, this.cursor) : this.cursor + 1);
        break;
      }
    }
  }

  // Inserts text at the cursor. The line is split into graphemes again, as
  // a combining mark typed after its letter joins it.
  insert(text) {
    if (!text) return;
    const before = this.chars.slice(0, this.cursor).join('') + text;
    this.chars = split(before + this.chars.slice(this.cursor).join(''));
    let k = 0;
    for (let length = 0; k < this.chars.length && length < before.length;)
      length += this.chars[k++].length;
    this.cursor = k;
  }

  erase(from, to) {
    from = Math.max(0, from);
    to = Math.min(this.chars.length, to);
    if (from >= to) return;
    this.chars.splice(from, to - from);
    this.cursor = from;
  }

  moveTo(at) {
    this.cursor = Math.max(0, Math.min(this.chars.length, at));
  }

  // Steps through the earlier lines: -1 one back, +1 one forward; past the
  // newest comes the line that was being typed before.
  browse(step) {
    const to = this.recall + step;
    if (to < 0 || to > this.history.length) return;
    if (this.recall === this.history.length) this.draft = this.chars;
    this.recall = to;
    this.chars = to === this.history.length ? this.draft : split(this.history[to]);
    this.cursor = this.chars.length;
  }

  enter() {
    const text = this.text;
    this.preedit = [];
    this.moveTo(this.chars.length);
    this.show();
    const end = this.cellAt(this.shown, this.shown.length);
    // A line that filled its last row exactly has the cursor on a new row already.
    if (!(this.shown.length && end % this.columns === 0)) this.sink.write('\r\n');
    if (text && this.history[this.history.length - 1] !== text) {
      this.history.push(text);
      if (this.history.length > HISTORY_LIMIT) this.history.shift();
    }
    this.column = 0;
    this.restart();
    this.sink.line(text);
  }

  endOfFile() {
    if (!this.chars.length) {
      this.sink.end();
      return;
    }
    const text = this.text;
    this.preedit = [];
    this.moveTo(this.chars.length);
    this.show();
    this.column = this.cellAt(this.shown, this.shown.length) % this.columns;
    this.restart();
    this.sink.partial(text);
  }

  interrupt() {
    this.preedit = [];
    this.moveTo(this.chars.length);
    this.show();
    this.sink.write('^C\r\n');
    this.column = 0;
    this.restart();
    this.sink.interrupt();
  }

  // A new, empty line after the one that was sent.
  restart() {
    this.chars = [];
    this.cursor = 0;
    this.preedit = [];
    this.shown = []; // the line as the terminal shows it
    this.shownCursor = 0;
    this.shownAt = this.column; // the cell the terminal's cursor is on
    this.recall = this.history.length;
    this.draft = [];
  }

  // Cells the terminal gives one grapheme.
  cellsOf(unit) {
    const c = unit.charCodeAt(0);
    if (unit.length === 1 && c >= 0x20 && c < 0x7f) return 1;
    let n = this.widths.get(unit);
    if (n === undefined) {
      n = 0;
      for (const ch of unit) n += this.width(ch.codePointAt(0));
      if (this.widths.size > 10000) this.widths.clear();
      this.widths.set(unit, n);
    }
    return n;
  }

  // The cell where units[k] starts (or, for k at the end, where the next one
  // would), counted from the first cell of the line's first row, laid out as
  // the terminal lays them out: from this.column, a row after another, and a
  // wide character that does not fit at a row's end put on the next row.
  cellAt(units, k) {
    const columns = this.columns;
    let at = this.column;
    for (let n = 0; n <= k && n < units.length; ++n) {
      const w = this.cellsOf(units[n]);
      if (w === 2 && columns > 1 && at % columns === columns - 1) ++at;
      if (n < k) at += w;
    }
    return at;
  }

  // The line as the terminal is to show it: the composed text at the cursor.
  view() {
    if (!this.preedit.length) return this.chars;
    return [...this.chars.slice(0, this.cursor), ...this.preedit, ...this.chars.slice(this.cursor)];
  }

  // Moves the terminal's cursor from where the shown line has it to the
  // line's first cell.
  toStart() {
    const row = Math.floor(this.shownAt / this.columns);
    return (row > 0 ? `\x1b[${row}A` : '') + '\r' + (this.column > 0 ? `\x1b[${this.column}C` : '');
  }

  // Brings the terminal up to the line: rewrites it from its start when its
  // text changed, else only moves the cursor.
  show() {
    const view = this.view();
    const cursor = this.cursor + this.preedit.length;
    const shown = this.shown;
    const same = shown.length === view.length && sameUnits(shown, view);
    if (same && this.shownCursor === cursor) return;
    const columns = this.columns;
    let out = '';
    let at; // the cell the terminal's cursor is on, counted from the line's start row
    if (same) {
      at = this.shownAt;
    } else if (
      this.shownCursor === shown.length &&
      view.length > shown.length &&
      sameUnits(view, shown)
    ) {
      // Typing at the end writes only what is new, as a terminal's echo does
      // (and a screen reader hears each character once).
      out += view.slice(shown.length).join('');
      at = this.cellAt(view, view.length);
      if (at % columns === 0) out += '\r\n';
    } else {
      const last = Math.floor(this.cellAt(shown, shown.length) / columns);
      if (last >= this.rows) {
        // The line's first row has scrolled off, where no cursor movement
        // reaches: the line is written again, whole, from a new row below
        // its last one, which is the screen's last.
        out += `\x1b[${this.rows}B\r\n`;
        this.column = 0;
      } else {
        out += this.toStart() + '\x1b[J';
      }
      out += view.join('');
      at = this.cellAt(view, view.length);
      // Leave no wrap pending: a full last row puts the cursor on the next one.
      if (view.length && at % columns === 0) out += '\r\n';
    }
    let target = this.cellAt(view, cursor);
    // The cursor goes no higher than the screen's first row (of a line
    // taller than the screen).
    const top = Math.floor(this.cellAt(view, view.length) / columns) - (this.rows - 1);
    if (Math.floor(target / columns) < top) target = top * columns + (target % columns);
    if (target !== at) {
      const up = Math.floor(at / columns) - Math.floor(target / columns);
      if (up > 0) out += `\x1b[${up}A`;
      else if (up < 0) out += `\x1b[${-up}B`;
      out += '\r' + (target % columns > 0 ? `\x1b[${target % columns}C` : '');
    }
    this.sink.write(out);
    this.shown = view.slice();
    this.shownCursor = cursor;
    this.shownAt = target;
  }

  // The cell where the next echo starts after `data` is written from the
  // current column: program output is plain text and line ends.
  columnAfter(data) {
    let column = this.column;
    if (typeof data === 'string') {
      for (const ch of data) {
        if (ch === '\r' || ch === '\n') column = 0;
        else if (ch === '\b') column = Math.max(0, column - 1);
        else if (ch >= ' ') column += this.width(ch.codePointAt(0));
      }
    } else {
      for (const b of data) {
        if (b === 13 || b === 10) column = 0;
        else if (b === 8) column = Math.max(0, column - 1);
        else if (b >= 0x20 && (b & 0xc0) !== 0x80) column += 1;
      }
    }
    return column % this.columns;
  }
}

// The inputTypes of text that arrives in the field as text, and the key
// data the others stand for (keys of phone keyboards that send no key codes).
const TEXT_INPUTS = new Set([
  'insertText',
  'insertReplacementText',
  'insertFromPaste',
  'insertFromDrop',
  'insertFromYank',
  'insertFromPasteAsQuotation',
  'insertTranspose',
]);
const KEY_INPUTS = {
  insertLineBreak: '\r',
  insertParagraph: '\r',
  deleteContentBackward: '\x7f',
  deleteContentForward: '\x1b[3~',
  deleteWordBackward: '\x17',
  deleteWordForward: '\x1bd',
  deleteSoftLineBackward: '\x15',
  deleteHardLineBackward: '\x15',
  deleteSoftLineForward: '\x0b',
  deleteHardLineForward: '\x0b',
};
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'Fn']);
const MAC = typeof navigator === 'object' && /Mac|iPhone|iPad/.test(navigator.platform || '');

// Whether a key press types a character (the browser then puts it into the
// field): one character, no Ctrl or Cmd but with Alt for AltGr (Ctrl and Alt
// together) and for the Option key of a Mac.
function typesText(event) {
  const key = event.key || '';
  if (key.length === 0 || key.length > 2 || Array.from(key).length !== 1 || event.metaKey)
    return false;
  if (event.ctrlKey !== event.altKey) return event.altKey && MAC;
  return true;
}

// Takes every event that brings text into the terminal's text field (the
// widget's hidden textarea, `field`) before the widget sees it, and hands the
// text to `to`: {text(text), compose(text), commit(text), keys(data), key(event)}.
//
// The widget turns key presses into key data well, but text that comes
// without a key press (an input method's commit, a phone keyboard's
// suggestion, dictation, the emoji picker) it drops in its screen reader
// mode, and a composition it reads from the field a task later, after an
// Enter that came at once. So here text is read from the events that carry
// it, when they come: a key press that types a character is left to the
// browser, whose `beforeinput` brings the character; a composition is shown
// as it grows and committed at its end; a paste is text. Listeners on an
// ancestor (`box`) in the capture phase run before the field's own, and stop
// the event there. Everything else (Enter, the cursor and erasing keys,
// Ctrl with a letter) goes on to the widget, which turns it into key data.
// to.key(event) sees those keys first and returns true when it took one.
export function takeText(field, box, to) {
  let composing = false;
  let preedit = '';
  let ended = false; // the open composition was committed here, before its end came
  let taken = false; // the last beforeinput's text was taken: the field keeps none of it
  const mine = (event) => event.target === field;
  box.addEventListener(
    'keydown',
    (event) => {
      if (!mine(event)) return;
      // The input method has the key (229); its text comes as composition or
      // input events.
      if (event.keyCode === 229) {
        event.stopPropagation();
        return;
      }
      // A key of its own while a composition is open (Enter on a phone's
      // keyboard) comes after what was composed. The browser is then made to
      // end the composition (leaving the field), and what it says of it
      // after is dropped. A modifier alone changes nothing.
      if (composing && preedit && !ended && !MODIFIERS.has(event.key)) {
        to.commit(preedit);
        ended = true;
        field.value = '';
        field.blur();
        field.focus();
      }
      if (to.key(event)) {
        event.stopPropagation();
        return;
      }
      if (typesText(event) || event.key === 'Dead' || event.key === 'AltGraph') {
        event.stopPropagation();
        return;
      }
      // The widget sends these keys' data; their own effect on the field
      // (a line break, an erased character) would come back as input.
      if (event.key === 'Enter' || event.key === 'Backspace' || event.key === 'Delete')
        event.preventDefault();
    },
    true,
  );
  box.addEventListener(
    'keypress',
    (event) => {
      if (mine(event)) event.stopPropagation();
    },
    true,
  );
  box.addEventListener(
    'compositionstart',
    (event) => {
      if (!mine(event)) return;
      event.stopPropagation();
      composing = true;
      ended = false;
      preedit = '';
    },
    true,
  );
  box.addEventListener(
    'compositionupdate',
    (event) => {
      if (!mine(event)) return;
      event.stopPropagation();
      if (ended) return;
      preedit = event.data || '';
      to.compose(preedit);
    },
    true,
  );
  box.addEventListener(
    'compositionend',
    (event) => {
      if (!mine(event)) return;
      event.stopPropagation();
      if (!ended) to.commit(event.data || '');
      composing = false;
      ended = false;
      preedit = '';
      taken = true;
      field.value = '';
    },
    true,
  );
  box.addEventListener(
    'beforeinput',
    (event) => {
      if (!mine(event)) return;
      event.stopPropagation();
      taken = false;
      if (composing || event.isComposing) return;
      const type = event.inputType;
      if (TEXT_INPUTS.has(type)) {
        const text =
          event.data !== null && event.data !== undefined
            ? event.data
            : event.dataTransfer
              ? event.dataTransfer.getData('text/plain')
              : '';
        to.text(text);
      } else if (KEY_INPUTS[type]) {
        to.keys(KEY_INPUTS[type]);
      } else {
        return;
      }
      taken = true;
      event.preventDefault();
    },
    true,
  );
  box.addEventListener(
    'input',
    (event) => {
      if (!mine(event)) return;
      event.stopPropagation();
      if (composing || event.isComposing) return;
      // Text the browser put into the field all the same (an input it would
      // not let the page cancel) is taken from the field.
      if (!taken && field.value) to.text(field.value);
      taken = false;
      field.value = '';
    },
    true,
  );
  // A paste anywhere on the terminal is text at the cursor.
  box.addEventListener(
    'paste',
    (event) => {
      event.stopPropagation();
      event.preventDefault();
      const data = event.clipboardData;
      if (data) to.text(data.getData('text/plain'));
      field.value = '';
    },
    true,
  );
}
