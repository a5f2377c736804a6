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
name_of)."""

import itertools
import re

# Characters a row's name spells out, so that names stay distinct and fit
# a shell and a CTest regular expression.
SPELLED = {"$": "hex", "%": "bin", "-": "minus", "+": "plus", ".": "dot", "\n": "nl", "\r": "cr",
           "\t": "tab", "\x04": "ctrl_d", "\x1a": "ctrl_z"}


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
        self.tables = {key: list(values) for key, values in tables.items()}

    def __call__(self, method):
        self.method = method
        return self

    def __set_name__(self, owner, name):
        delattr(owner, name)
        keys = list(self.tables)
        for row in itertools.product(*self.tables.values()):
            values, parts = {}, []
            for key, value in zip(keys, row):
                if isinstance(value, tuple) and len(value) == 2 and isinstance(value[0], str):
                    label, value = value
                else:
                    label = name_of(value)
                values[key] = value
                parts.append(f"{key}_{label}")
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
