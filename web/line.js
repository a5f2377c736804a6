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
//   Up, Down, Ctrl-P/N     earlier and later lines of this page
//   Ctrl-U, Ctrl-K         erase to the start, to the end
//   Ctrl-W, Alt-Backspace  erase the word before the cursor
//   Ctrl-D                 sends what is typed, without LF; on an empty line
//                          ends the input
//   Ctrl-C                 stops the program
// Every other control character and escape sequence (function keys, Tab,
// Shift+Tab, Alt combinations, any other CSI or SS3 sequence) is dropped
// whole. A paste arrives as the same data: its line breaks send lines, and a
// tab in it becomes a blank.
//
// The echo redraws the line from its start whenever it changes; it counts
// cells itself (wide characters two, combining marks none), so a line longer
// than the terminal's width wraps and is still edited in place. Output of
// the program that comes while a line is half typed is written above it,
// and the line is shown again after it. Nothing here touches the page: the
// owner gives it a terminal to write to and receives the finished lines.

const HISTORY_LIMIT = 200;

// Cells a character takes on the terminal.
function cellWidth(ch) {
  const c = ch.codePointAt(0);
  if (/\p{M}/u.test(ch) || c === 0x200b) return 0;
  if ((c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c !== 0x303f) ||
      (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
      (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
      (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x3fffd)) {
    return 2;
  }
  return 1;
}

function cells(chars, from = 0, to = chars.length) {
  let n = 0;
  for (let i = from; i < to; ++i) n += cellWidth(chars[i]);
  return n;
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

export class LineDiscipline {
  // sink: {write(data), line(text), partial(text), end(), interrupt()}:
  // write puts a string or bytes on the terminal; line hands over a finished
  // line (without its LF), partial what Ctrl-D sent, end the end of input,
  // interrupt a Ctrl-C.
  constructor(sink, columns = 80) {
    this.sink = sink;
    this.columns = columns;
    this.history = [];
    this.clear();
  }

  // Forgets the line being typed (a new run); the history stays.
  clear() {
    this.chars = [];
    this.cursor = 0;
    this.shown = [];       // the line as the terminal shows it
    this.shownCursor = 0;
    this.column = 0;       // the cell on its row where the line starts
    this.recall = this.history.length;
    this.draft = [];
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

  resize(columns) {
    this.columns = Math.max(1, columns);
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
      this.show();
    }
  }

  // Key data from the terminal.
  input(data) {
    for (let i = 0; i < data.length;) {
      if (data[i] === '\x1b') {
        i = this.escape(data, i);
        continue;
      }
      const ch = String.fromCodePoint(data.codePointAt(i));
      i += ch.length;
      if (!this.control(ch)) break;
      if (ch === '\r' && data[i] === '\n') ++i;  // a pasted CR LF is one line break
    }
    this.show();
  }

  // Handles one character; false when it ended the run (Ctrl-C).
  control(ch) {
    const c = ch.codePointAt(0);
    switch (ch) {
      case '\r':
      case '\n': this.enter(); return true;
      case '\x7f':
      case '\b': this.erase(this.cursor - 1, this.cursor); return true;
      case '\x01': this.moveTo(0); return true;
      case '\x05': this.moveTo(this.chars.length); return true;
      case '\x02': this.moveTo(this.cursor - 1); return true;
      case '\x06': this.moveTo(this.cursor + 1); return true;
      case '\x0b': this.erase(this.cursor, this.chars.length); return true;
      case '\x15': this.erase(0, this.cursor); return true;
      case '\x17': this.erase(wordStart(this.chars, this.cursor), this.cursor); return true;
      case '\x10': this.browse(-1); return true;
      case '\x0e': this.browse(1); return true;
      case '\x04': this.endOfFile(); return true;
      case '\x03': this.interrupt(); return false;
      case '\t': this.insert(' '); return true;
    }
    if (c >= 0x20 && !(c >= 0x7f && c < 0xa0)) this.insert(ch);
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
    if (kind === undefined) return i + 1;  // the Escape key alone
    // Alt with a key: only the word keys mean something here.
    const ch = String.fromCodePoint(data.codePointAt(i + 1));
    if (ch === 'b' || ch === 'B') this.moveTo(wordStart(this.chars, this.cursor));
    else if (ch === 'f' || ch === 'F') this.moveTo(wordEnd(this.chars, this.cursor));
    else if (ch === '\x7f' || ch === '\b') this.erase(wordStart(this.chars, this.cursor), this.cursor);
    return i + 1 + ch.length;
  }

  // A cursor key's final character, with the parameters of its CSI sequence
  // ("1;5" for Ctrl, "1;3" for Alt; "3" before "~" is Delete).
  key(final, params) {
    const modifier = params.split(';')[1];
    const byWord = modifier === '3' || modifier === '5';
    switch (final) {
      case 'A': this.browse(-1); break;
      case 'B': this.browse(1); break;
      case 'C': this.moveTo(byWord ? wordEnd(this.chars, this.cursor) : this.cursor + 1); break;
      case 'D': this.moveTo(byWord ? wordStart(this.chars, this.cursor) : this.cursor - 1); break;
      case 'H': this.moveTo(0); break;
      case 'F': this.moveTo(this.chars.length); break;
      case '~': {
        const code = params.split(';')[0];
        if (code === '1' || code === '7') this.moveTo(0);
        else if (code === '4' || code === '8') this.moveTo(this.chars.length);
        else if (code === '3') this.erase(this.cursor, this.cursor + 1);
        break;
      }
    }
  }

  insert(ch) {
    this.chars.splice(this.cursor, 0, ch);
    ++this.cursor;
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
    this.chars = to === this.history.length ? this.draft : Array.from(this.history[to]);
    this.cursor = this.chars.length;
  }

  enter() {
    const text = this.text;
    this.moveTo(this.chars.length);
    this.show();
    const end = this.column + cells(this.shown);
    // A line that filled its last row exactly has the cursor on a new row already.
    if (!(end > 0 && end % this.columns === 0)) this.sink.write('\r\n');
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
    this.moveTo(this.chars.length);
    this.show();
    this.column = (this.column + cells(this.shown)) % this.columns;
    this.restart();
    this.sink.partial(text);
  }

  interrupt() {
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
    this.shown = [];
    this.shownCursor = 0;
    this.recall = this.history.length;
    this.draft = [];
  }

  // Moves the terminal's cursor from where the shown line has it to the
  // line's first cell.
  toStart() {
    const row = Math.floor((this.column + cells(this.shown, 0, this.shownCursor)) / this.columns);
    return (row > 0 ? `\x1b[${row}A` : '') + '\r' + (this.column > 0 ? `\x1b[${this.column}C` : '');
  }

  // Brings the terminal up to the line: rewrites it from its start when its
  // text changed, else only moves the cursor.
  show() {
    const same = this.shown.length === this.chars.length && this.shown.every((c, n) => c === this.chars[n]);
    if (same && this.shownCursor === this.cursor) return;
    const columns = this.columns;
    let out = '';
    let at;  // the cell the terminal's cursor is on, counted from the line's start row
    const appended = !same && this.shownCursor === this.shown.length && this.chars.length > this.shown.length &&
                     this.shown.every((c, n) => c === this.chars[n]);
    if (same) {
      at = this.column + cells(this.shown, 0, this.shownCursor);
    } else if (appended) {
      // Typing at the end writes only what is new, as a terminal's echo does
      // (and a screen reader hears each character once).
      out += this.chars.slice(this.shown.length).join('');
      at = this.column + cells(this.chars);
      if (at % columns === 0) out += '\r\n';
    } else {
      out += this.toStart() + '\x1b[J' + this.chars.join('');
      at = this.column + cells(this.chars);
      // Leave no wrap pending: a full last row puts the cursor on the next one.
      if (this.chars.length && at % columns === 0) out += '\r\n';
    }
    const target = this.column + cells(this.chars, 0, this.cursor);
    if (target !== at) {
      const up = Math.floor(at / columns) - Math.floor(target / columns);
      if (up > 0) out += `\x1b[${up}A`;
      else if (up < 0) out += `\x1b[${-up}B`;
      out += '\r' + (target % columns > 0 ? `\x1b[${target % columns}C` : '');
    }
    this.sink.write(out);
    this.shown = this.chars.slice();
    this.shownCursor = this.cursor;
  }

  // The cell where the next echo starts after `data` is written from the
  // current column: program output is plain text and line ends.
  columnAfter(data) {
    let column = this.column;
    if (typeof data === 'string') {
      for (const ch of data) {
        if (ch === '\r' || ch === '\n') column = 0;
        else if (ch === '\b') column = Math.max(0, column - 1);
        else if (ch >= ' ') column += cellWidth(ch);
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
