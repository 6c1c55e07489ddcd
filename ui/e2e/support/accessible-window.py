"""Prints, as JSON, what the window titled exactly argv[1] shows on the accessibility bus: the rows
of its file list in display order (name, selected), the text of its entries and its labels.
{"found": false} while no application shows such a window. Desktop tests read it to wait for
what a native dialog shows before they type into it, instead of guessing how long it takes."""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def find_window(title):
    """The window named `title`. A message dialog is named after its kind ("Information",
    "Error"...) rather than its title: without a window of that name, the one alert shown."""
    windows = [w for app in children(Atspi.get_desktop(0)) for w in children(app)]
    named = [w for w in windows if w.get_name() == title]
    if named:
        return named[0]
    alerts = [w for w in windows if w.get_role() == Atspi.Role.ALERT]
    return alerts[0] if len(alerts) == 1 else None


def first_name(cell):
    """A file row's name cell holds an icon cell and a text cell: the first name found."""
    if cell is None:
        return ''
    if cell.get_name():
        return cell.get_name()
    return next((c.get_name() for c in descendants(cell) if c.get_name()), '')


def file_rows(nodes):
    for node in nodes:
        if node.get_role() == Atspi.Role.TABLE and node.get_name() == 'Files':
            return [
                {
                    'name': first_name(Atspi.Table.get_accessible_at(node, row, 0)),
                    'selected': bool(Atspi.Table.is_row_selected(node, row)),
                }
                for row in range(Atspi.Table.get_n_rows(node))
            ]
    return []


def entry_texts(nodes):
    texts = []
    for node in nodes:
        if node.get_role() == Atspi.Role.TEXT and node.get_state_set().contains(Atspi.StateType.SHOWING):
            texts.append(Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)))
    return texts


def main():
    window = find_window(sys.argv[1])
    if window is None:
        print(json.dumps({'found': False}))
        return
    nodes = list(descendants(window))
    print(json.dumps({
        'found': True,
        'rows': file_rows(nodes),
        'entries': entry_texts(nodes),
        'labels': [n.get_name() for n in nodes if n.get_role() == Atspi.Role.LABEL and n.get_name()],
    }))


main()
