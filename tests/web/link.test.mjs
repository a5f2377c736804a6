// link.test.mjs: which answers a link carries and which lists the page
// refuses (web/link.js), without a browser: the lines typed in a run as the
// program reads them, the numbers the reader takes, and hostile lists.

import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {askedAnswers, isNumber, linkAddress, linkAnswers} from '../../web/link.js';

const PROGRAMS = ['chaos_points', 'chaos_lines'];

describe('the numbers a link may hold', () => {
  const NUMBERS = [
    {text: '0', taken: true},
    {text: '-2147483648', taken: true},
    {text: '2147483647', taken: true},
    {text: '+0002147483647', taken: true},
    {text: '2147483648', taken: false},
    {text: '-2147483649', taken: false},
    {text: '$FFFFFFFF', taken: true},
    {text: '$00000000fF', taken: true},
    {text: '$100000000', taken: false},
    {text: `%${'1'.repeat(32)}`, taken: true},
    {text: `%1${'0'.repeat(32)}`, taken: false},
    {text: '%102', taken: false},
    {text: '0x10', taken: false},
    {text: '1.5', taken: false},
    {text: '+', taken: false},
    {text: '$', taken: false},
    {text: ' 1', taken: false},
    {text: '', taken: false},
  ];
  for (const {text, taken} of NUMBERS) {
    test(`${JSON.stringify(text)} ${taken ? 'is' : 'is not'} taken`, () => {
      assert.equal(isNumber(text), taken);
    });
  }
});

describe('the answers Copy link puts in a link', () => {
  const RUNS = [
    {name: 'one pass', lines: ['100', '100', '5000'], answers: ['100', '100', '5000']},
    {
      name: 'a blank line at a number is skipped, a line gives its first word',
      lines: ['', '  \t', '  12 abc', '$1F\trest', '%101', 'si', '7'],
      answers: ['12', '$1F', '%101', 'si', '7'],
    },
    {
      name: 'a reply that is no word stands for what it does',
      lines: ['1', '2', '3', '', '1', '2', '3', ' n', '1', '2', '3', 'n!', '9'],
      answers: ['1', '2', '3', '', '1', '2', '3', 's', '1', '2', '3', 'n'],
    },
    {
      name: 'the answers end where the program ended',
      lines: ['1', '2', '3', 'no', '4'],
      answers: ['1', '2', '3', 'no'],
    },
  ];
  for (const {name, lines, answers} of RUNS) {
    test(name, () => {
      assert.deepEqual(linkAnswers(lines), {answers, left: ''});
    });
  }

  test('a number the program could not read ends the answers, and says so', () => {
    const {answers, left} = linkAnswers(['100', '12abc', '5']);
    assert.deepEqual(answers, ['100']);
    assert.match(left, /"12abc" is not a number the program reads/);
  });

  test('a link holds the first 100 answers', () => {
    const lines = Array(120).fill('5');
    for (let n = 3; n < lines.length; n += 4) lines[n] = 's';
    const {answers, left} = linkAnswers(lines);
    assert.deepEqual(answers, lines.slice(0, 100));
    assert.match(left, /first 100/);
  });

  test('every answer a run gives is one the link is taken with', () => {
    const {answers} = linkAnswers(['+5', '-$1f', '%1', '', '007', '1', '2', 'N', '3', '4', '5']);
    const address = linkAddress('http://host/page/', 'chaos_lines', answers);
    assert.equal(
      address,
      'http://host/page/?program=chaos_lines&answers=%2B5,-%241f,%251,,007,1,2,N,3,4,5',
    );
    assert.deepEqual(askedAnswers(new URL(address).search, PROGRAMS), {answers});
  });
});

describe('the lists an address may ask to be typed', () => {
  const REFUSED = [
    {name: 'a word at a number', search: '?program=chaos_points&answers=1,x', why: /answer 2, "x"/},
    {name: 'a blank at a number', search: '?program=chaos_points&answers=1,%202', why: /answer 2/},
    {
      name: 'control characters, shown as codes',
      search: '?program=chaos_points&answers=1%1B%5B2J,2',
      why: /answer 1, "1\\u\{1b\}\[2J"/,
    },
    {
      name: 'markup, as text',
      search: `?program=chaos_points&answers=${encodeURIComponent('<script>x</script>')}`,
      why: /answer 1, "<script>x<\/script>"/,
    },
    {name: 'a broken escape', search: '?program=chaos_points&answers=1%E0%A4%A', why: /written/},
    {name: 'no program', search: '?answers=1,2,3', why: /names none of this page's programs/},
    {name: 'another program', search: '?program=chaos&answers=1', why: /names none/},
    {name: 'an empty list', search: '?program=chaos_points&answers=', why: /empty/},
    {
      name: 'a reply of digits',
      search: '?program=chaos_points&answers=1,2,3,4',
      why: /answer 4, "4", is no reply/,
    },
    {
      name: 'a reply longer than a word',
      search: `?program=chaos_points&answers=1,2,3,${'s'.repeat(17)}`,
      why: /answer 4/,
    },
    {
      name: 'answers after the end',
      search: '?program=chaos_points&answers=1,2,3,nein,5',
      why: /answer 5 comes after "nein"/,
    },
    {
      name: 'more than 100 answers',
      search: `?program=chaos_points&answers=${Array(101).fill('s').join(',')}`,
      why: /there are 101/,
    },
    {
      name: 'a megabyte',
      search: `?program=chaos_points&answers=${'1,'.repeat(500000)}1`,
      why: /longer than 2000 characters/,
    },
    {
      name: 'a megabyte of escapes',
      search: `?program=chaos_points&answers=${'%31'.repeat(350000)}`,
      why: /longer than 2000 characters/,
    },
  ];
  for (const {name, search, why} of REFUSED) {
    test(`${name} is refused whole`, () => {
      const asked = askedAnswers(search, PROGRAMS);
      assert.deepEqual(Object.keys(asked), ['refused']);
      assert.match(asked.refused, /^The link's answers were not typed: /);
      assert.match(asked.refused, why);
    });
  }

  const TAKEN = [
    {search: '?program=chaos_points', answers: []},
    {search: '?program=chaos_points&threads=2', answers: []},
    {search: '?program=chaos_lines&answers=1,2,3', answers: ['1', '2', '3']},
    // A "+" written as it is stays a sign, as the reader takes it.
    {search: '?program=chaos_lines&answers=+1', answers: ['+1']},
    {search: '?answers=%2B1,-$3,%251&program=chaos_lines', answers: ['+1', '-$3', '%1']},
    {search: '?program=chaos_points&answers=1,2,3,,4,5,6,n', answers: '1,2,3,,4,5,6,n'.split(',')},
  ];
  for (const {search, answers} of TAKEN) {
    test(`${search} is typed`, () => {
      assert.deepEqual(askedAnswers(search, PROGRAMS), {answers});
    });
  }
});
