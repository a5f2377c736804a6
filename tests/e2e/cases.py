"""Tables of cases as test methods of their own: each row of a table is a
method, with an id unittest and CTest can name it by, so that one row runs
alone (`ctest -R`, or the file's unittest.main with the id) and a failure
names the row.

    class Replies(unittest.TestCase):
        @cases.each(reply=(b"-7", b"$1F"), prompt=range(3))
        def test_a_reply_is_accepted(self, reply, prompt):
            ...

makes test_a_reply_is_accepted__reply_minus7__prompt_0 and the five
others, one for every combination, each calling the method with that row's
values as keyword arguments. A value that is a pair (name, value) is named
by its first item; any other value is named after what it shows (see
name_of). cases.rows("answers status", ((b"", 106), (b"1\\n", 0))) takes a
table of several columns instead."""

import itertools
import re

# Characters a row's name spells out, so that names stay distinct and fit
# a shell and a CTest regular expression.
SPELLED = {
    "$": "hex",
    "%": "bin",
    "-": "minus",
    "+": "plus",
    ".": "dot",
    "\n": "nl",
    "\r": "cr",
    "\t": "tab",
    "\x04": "ctrl_d",
    "\x1a": "ctrl_z",
}


def name_of(value):
    """A short name for `value`, made of letters, digits and underscores."""
    if callable(value) and hasattr(value, "__name__"):
        text = value.__name__
    elif isinstance(value, bytes):
        text = value.decode("latin-1")
    elif isinstance(value, (tuple, list)):
        return "_".join(name_of(v) for v in value) or "none"
    else:
        text = str(value)
    if not text:
        return "empty"
    if len(text) > 24 and len(set(text)) == 1:
        return f"{len(text)}x{name_of(text[0])}"
    text = "".join(SPELLED.get(c, c) for c in text)
    return re.sub(r"[^A-Za-z0-9]+", "_", text).strip("_") or "blank"


class each:
    """A test method run once for every row of the product of the tables
    it is given by keyword; see the module's text."""

    def __init__(self, **tables):
        self.tables = [((key,), [(v,) for v in values], True) for key, values in tables.items()]

    def __call__(self, method):
        self.method = method
        return self

    def __set_name__(self, owner, name):
        delattr(owner, name)
        for row in itertools.product(*(rows for _, rows, _ in self.tables)):
            values, parts = {}, []
            for (keys, _, keyed), entry in zip(self.tables, row):
                if len(entry) == len(keys) + 1 and isinstance(entry[0], str):
                    label, entry = name_of(entry[0]), entry[1:]
                elif (
                    len(keys) == 1
                    and isinstance(entry[0], tuple)
                    and len(entry[0]) == 2
                    and isinstance(entry[0][0], str)
                ):
                    label, entry = name_of(entry[0][0]), (entry[0][1],)
                else:
                    label = name_of(entry)
                values.update(zip(keys, entry))
                parts.append(f"{keys[0]}_{label}" if keyed else label)
            row_name = f"{name}__{'__'.join(parts)}"
            if hasattr(owner, row_name):
                raise TypeError(f"{owner.__name__}.{row_name}: two rows of one name")
            setattr(owner, row_name, self.row(values, row_name))

    def row(self, values, row_name):
        method = self.method

        def run(test):
            return method(test, **values)

        run.__name__ = run.__qualname__ = row_name
        run.__doc__ = method.__doc__
        # Decorators such as unittest.skipIf put their mark on the method.
        run.__dict__.update(method.__dict__)
        return run


class rows(each):
    """A test method run once for every row of a table whose columns are
    `names` (separated by spaces): each row a tuple of their values, or of a
    name for the row and the values. A row is named by its values."""

    def __init__(self, names, table):
        self.tables = [(tuple(names.split()), [tuple(r) for r in table], False)]
